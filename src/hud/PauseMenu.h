#pragma once
// The small menu of a paused game: Resume, the player's options, Quit.

// What the menu edits in place; the caller applies each change and keeps it for the next start.
struct PauseMenuValues {
    float sensitivity = 0.1f;  // degrees per pixel
    bool invertY = false;
    float volume = 0.8f;  // master volume, 0..1
    float fov = 60.0f;    // vertical field of view, degrees
    bool fullscreen = false;
};

// The sliders' ends: what the menu can set.
struct PauseMenuRange {
    float low;
    float high;
};
struct PauseMenuRanges {
    PauseMenuRange sensitivity{0.02f, 0.5f};
    PauseMenuRange volume{0.0f, 1.0f};
    PauseMenuRange fov{40.0f, 110.0f};
};

enum class PauseMenuChoice { None, Resume, Quit };

// Inside an ImGui frame (HudSetup.h); centred, above the HUD and the help panel. A value outside
// its slider's range (from a settings file) stays until the slider is moved.
PauseMenuChoice drawPauseMenu(PauseMenuValues& values, const PauseMenuRanges& ranges = {});
