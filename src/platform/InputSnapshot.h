#pragma once
// The keys the game polls, read once per frame right after the event poll, so that everything
// in one frame (the physics update, the round rules) sees the same keys. Switches that act once
// per press (ESC, the render toggles, F5) come through the key callback instead.
struct GLFWwindow;

struct InputSnapshot {
    bool forward = false;  // W held
    bool back = false;     // S held
    bool left = false;     // A held
    bool right = false;    // D held
    bool sprint = false;   // left SHIFT held
    bool jump = false;     // SPACE held; the physics world acts on the press
    bool pick = false;     // E held; the physics world acts on the press
    bool restart = false;  // R held; the round rules act on the press
    // The game pad's left stick past its dead zone, 0..1 each way: walking at that share of the
    // speed when no movement key is held.
    float stickRight = 0.0f;
    float stickForward = 0.0f;
};

// Reads every polled key through the key-state seam (seams::isKeyDown).
InputSnapshot readInputSnapshot(GLFWwindow* window);
