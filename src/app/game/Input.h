#pragma once
// The game's input: the key callback for the once-per-press switches (ESC, the render toggles,
// H and P), the focus callback, and the once-per-frame mouse look. Movement, E, SPACE and R are
// polled elsewhere.
#include "app/game/Pause.h"

struct GLFWwindow;
struct RenderToggles;

// The screen's switches, process-wide like the render toggles: the key and focus callbacks set
// them, the update step reads them and turns the pause requests into a pause or a resume.
struct ScreenSwitches {
    bool helpVisible = false;       // H shows and hides the help panel
    bool frameOverlay = false;      // F3 shows and hides the frame's times and draws
    bool paused = false;            // written by the update step only
    PauseRequests pauseRequests;    // since the update step last looked
    bool fullScreenToggle = false;  // F11 since the update step last looked
    bool padInUse = false;          // the game pad was used last, not the keyboard or the mouse
};
extern ScreenSwitches screenSwitches;

// Where the mouse was last frame; the first frame only takes the position, so it never turns.
struct MouseLook {
    double previousX = 0.0;
    double previousY = 0.0;
    bool firstFrame = true;
};

// Applies one key event to the toggles. Returns true when the event asks the game to close.
// Only presses act: holding a key (repeat) or letting it go changes nothing.
bool applyKeyToToggles(RenderToggles& toggles, int key, int action);
// Applies one key event to the screen's switches: H toggles the help, F3 the frame overlay, P asks
// for a pause or a resume, F11 for full screen or back. Presses only, like the toggles.
void applyKeyToScreen(ScreenSwitches& screen, int key, int action);
// GLFW key callback of the game: refuses to act until the camera is set up. While the game is
// paused only ESC, H, F3 and P act.
void gameKeyCallback(GLFWwindow* window, int key, int scancode, int action, int mods);
// GLFW focus callback of the game: losing the focus asks for a pause; gaining it changes nothing.
void gameFocusCallback(GLFWwindow* window, int focused);
// The game's callbacks first, then the framework's F5 watcher, which forwards every key event to
// the game's.
void installKeyCallbacks(GLFWwindow* window);

// Cursor offset since last frame, in window coordinates (y grows downward).
void takeMouseOffset(MouseLook& look, double x, double y, float& dx, float& dy);
// Reads the cursor through its seam and turns the camera; runs every frame, moved or not.
void applyMouseLook(MouseLook& look, GLFWwindow* window);
