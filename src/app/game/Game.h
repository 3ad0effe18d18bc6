#pragma once
// The game's four fixed points in the entry point's life: assembly after the framework is up,
// the three per-frame steps around the framework's frame calls, and teardown before the
// framework goes down. The entry point (Main.cpp) owns Vulkan bring-up and the frame loop; the
// game (Game.cpp) owns everything these calls do.
#include <cstdint>
#include <string>

#include <vulkan/vulkan_core.h>

#include <tavrin/Tavrin.h>

#include "hud/FrameHistory.h"
#include "settings/Settings.h"
#include "settings/UserOptions.h"

struct GLFWwindow;

// What the entry point brought up and read, handed to the game once.
struct GameContext {
    GLFWwindow* window = nullptr;
    TvrDeviceHandles gpu;
    VkExtent2D extent = {0, 0};  // the swapchain's, which a full-screen window takes from the screen
    WindowSettings windowSettings;
    CameraSettings cameraSettings;
    UserOptions options;        // the player's options as the game starts (already in the two records above)
    std::string optionsFolder;  // where they are written; empty: never written (--no_user_options)
};

void assembleGame(const GameContext& context);
// Returns true when the round ended in this frame: then nothing is drawn in it.
bool updateGame();
// The pre-recording step, in its two halves (the frame loop times each): the uniform fill, then
// the wait for the shadow map the assembly started (the first frame only).
void fillGameFrame();
// True when the shadow map was drawn or waited for in this frame.
bool submitGameShadowPass();
void recordGame();
void teardownGame();

// After a drawn frame: its parts as the frame loop timed them, for the frame overlay (F3). Kept
// only while the overlay is on.
void noteGameFrameParts(const FrameParts& parts);

// The swapchain was renewed at another size: the camera's aspect follows it.
void resizeGame(VkExtent2D extent);
// For a frame in which the game does not run (paused, or a minimised window): the time that passes
// is not the game's, so neither the next frame's dt nor the game's own time sees it.
void holdGameClock();
