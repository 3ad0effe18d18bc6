#pragma once
// The small menu of a paused game: Resume, the mouse settings, Quit.

// What the menu edits in place: the camera's mouse look.
struct PauseMenuValues {
    float sensitivity = 0.1f;  // degrees per pixel
    bool invertY = false;
};

enum class PauseMenuChoice { None, Resume, Quit };

// Inside an ImGui frame (HudSetup.h); centred, above the HUD and the help panel.
PauseMenuChoice drawPauseMenu(PauseMenuValues& values);
