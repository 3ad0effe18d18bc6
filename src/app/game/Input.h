#pragma once
// The game's input: the key callback for the once-per-press switches (ESC and the render
// toggles) and the once-per-frame mouse look. Movement, E, SPACE and R are polled elsewhere.
struct GLFWwindow;
struct RenderToggles;

// Where the mouse was last frame; the first frame only takes the position, so it never turns.
struct MouseLook {
    double previousX = 0.0;
    double previousY = 0.0;
    bool firstFrame = true;
};

// Applies one key event to the toggles. Returns true when the event asks the game to close.
// Only presses act: holding a key (repeat) or letting it go changes nothing.
bool applyKeyToToggles(RenderToggles& toggles, int key, int action);
// GLFW key callback of the game: refuses to act until the camera is set up.
void gameKeyCallback(GLFWwindow* window, int key, int scancode, int action, int mods);
// The game's callback first, then the framework's F5 watcher, which forwards every event to it.
void installKeyCallbacks(GLFWwindow* window);

// Cursor offset since last frame, in window coordinates (y grows downward).
void takeMouseOffset(MouseLook& look, double x, double y, float& dx, float& dy);
// Reads the cursor through its seam and turns the camera; runs every frame, moved or not.
void applyMouseLook(MouseLook& look, GLFWwindow* window);
