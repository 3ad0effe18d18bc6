#pragma once
// The player's options while the game runs: what the pause menu and F11 change, applied to the
// camera, the sound and the window at once, and written to the player's options file when the
// menu closes (and at the end, for an F11 press outside it). Without a folder nothing is written.
#include <string>

#include "settings/UserOptions.h"

struct GLFWwindow;

// `started` is what the game started with (shipped files, then the player's file); `folder` is
// where the player's file goes, empty for a run that must not touch it.
void startPlayerOptions(GLFWwindow* window, const UserOptions& started, const std::string& folder, int windowedWidth,
                        int windowedHeight);
const UserOptions& currentPlayerOptions();
// The pause menu's edits: each change takes effect at once (fov, sensitivity and invert Y on the
// camera, the volume on the sound, full screen on the window).
void changePlayerOptions(const UserOptions& changed);
// F11: full screen on the primary monitor, or back to a window at the settings' size.
void toggleFullScreen();
// Writes the options when they differ from what the file holds. A folder that cannot be written
// warns once; the options last for the session.
void savePlayerOptions();
