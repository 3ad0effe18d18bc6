#pragma once
// What a recording says about the build that made it: the game's version and a fingerprint of its
// run-time files, so a replay can tell the player when it runs on something else.
#include <string>

// The game's version (the project's, set in CMake).
std::string gameVersion();

// A 64-bit FNV-1a hash, in hex, of every file below assets/models, assets/shaders, assets/sounds
// and assets/settings as the asset search finds them: names relative to their folder, sizes and
// bytes, in name order. A folder that is missing counts as empty.
std::string assetsFingerprint();
