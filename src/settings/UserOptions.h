#pragma once
// The player's own choices from the pause menu, kept in options.ini in the user's config folder.
// Read at start over the shipped settings files (which are never written), written back when the
// menu closes. The file is the player's to damage: every value is checked, and a bad one gives a
// WARNING and the shipped or nearest allowed value, never a stop.
#include <string>
#include <vector>

struct WindowSettings;
struct CameraSettings;

struct UserOptions {
    float volume = 0.8f;       // master volume, 0 to 1
    float fov = 60.0f;         // vertical field of view, degrees
    float sensitivity = 0.1f;  // mouse look, degrees per pixel
    bool invertY = false;      // moving the mouse (or the right stick) down looks up
    bool fullscreen = false;   // the window covers the primary monitor

    bool operator==(const UserOptions&) const = default;
};

// What the menu may set each number to, and what a file's value is clamped into.
struct OptionRange {
    const char* key;
    float low;
    float high;
};
const std::vector<OptionRange>& userOptionRanges();
const OptionRange& userOptionRange(const char* key);

UserOptions userOptionsFrom(const WindowSettings& window, const CameraSettings& camera);
void applyUserOptions(const UserOptions& options, WindowSettings& window, CameraSettings& camera);

// The file in a folder; empty for an empty folder.
std::string userOptionsPath(const std::string& folder);
// Reads the file over `shipped`. A missing file is no problem and says nothing; one that cannot
// be read, a line that does not parse, a value that is not a number or a yes/no, and a number out
// of range each give one WARNING line.
UserOptions readUserOptions(const std::string& path, const UserOptions& shipped);
std::string formatUserOptions(const UserOptions& options);
// Writes the file through a temporary one in the same folder, renamed over it, so an interrupted
// write leaves the last good file. False, with one WARNING line, when that fails.
bool writeUserOptions(const std::string& folder, const UserOptions& options);
