#pragma once
// Where the game keeps what is worth keeping between runs: the user's cache folder for programs
// (compiled shaders, the pipeline cache) and the user's config folder (the player's options),
// each with a folder of the game's own in it.
#include <string>

// %LOCALAPPDATA%\Henwarden on Windows (capitalised, as Windows programs name their folders);
// elsewhere $XDG_CACHE_HOME/henwarden, or ~/.cache/henwarden
// when that is unset. Empty when neither names a place: then nothing is kept.
std::string userCacheFolder();
// The rule on its own, for the values of XDG_CACHE_HOME and HOME (null: unset). A relative
// XDG_CACHE_HOME is ignored, as the XDG base directory rules ask.
std::string userCacheFolderFrom(const char* xdgCacheHome, const char* home);

// %APPDATA%\Henwarden on Windows; elsewhere $XDG_CONFIG_HOME/henwarden, or ~/.config/henwarden
// when that is unset. Empty when neither names a place: then nothing is kept.
std::string userConfigFolder();
// The same rule for XDG_CONFIG_HOME and HOME.
std::string userConfigFolderFrom(const char* xdgConfigHome, const char* home);
