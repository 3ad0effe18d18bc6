/*
 * Carries the player's own choices between an options.ini and the game's window and camera
 * settings. The shipped settings come first: userOptionsFrom picks the five values out of them,
 * readUserOptions lays the file's values over those, and applyUserOptions puts the result back.
 * writeUserOptions goes the other way, saving the text of formatUserOptions, so the section and
 * key names there must stay the ones the reader asks for. A bad value or a failed save ends in a
 * warning and a normal return.
 */
#include "settings/UserOptions.h"

#include <INIReader.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "settings/Settings.h"
#include "tavrin/Report.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kSection = "options";

void warn(const std::string& message) { tvrReport(kPrefixWarning, message); }

// A number for `key`, or the shipped value with a warning when the text is not one; numbers
// outside the key's range are clamped into it, also with a warning.
float readNumber(const INIReader& file, const std::string& path, const char* key, float shipped)
{
    const std::string text = file.Get(kSection, key, "");
    // A missing key and a key without a value look alike here; both take the shipped value
    // silently, and without clamping it.
    if (text.empty()) return shipped;
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(text.c_str(), &end);
    // Rejects text with no number at its start, text with something left over ("0.5x"), and "nan",
    // "inf" or an overflow such as "1e999", which strtod returns as infinity.
    if (end == text.c_str() || *end != '\0' || !std::isfinite(value)) {
        warn("Option '" + std::string(key) + "' = '" + text + "' in '" + path + "' is not a number; using " +
             std::to_string(shipped) + " instead.");
        return shipped;
    }
    const OptionRange& range = userOptionRange(key);
    const float clamped = std::clamp(static_cast<float>(value), range.low, range.high);
    // Compared as floats: "0.02" read as a double differs slightly from 0.02f, and would otherwise
    // warn at the very end of its range. A fov of 150 becomes 110 and does warn.
    if (clamped != static_cast<float>(value)) {
        std::ostringstream message;
        message << "Option '" << key << "' = " << text << " in '" << path << "' is outside " << range.low << " to "
                << range.high << "; using " << clamped << " instead.";
        warn(message.str());
    }
    return clamped;
}

bool readSwitch(const INIReader& file, const std::string& path, const char* key, bool shipped)
{
    const std::string text = file.Get(kSection, key, "");
    if (text.empty()) return shipped;
    // Only these exact lowercase words count; "1", "yes" or "True" give the warning and the
    // shipped value.
    if (text == "true") return true;
    if (text == "false") return false;
    warn("Option '" + std::string(key) + "' = '" + text + "' in '" + path + "' is neither true nor false; using " +
         (shipped ? "true" : "false") + " instead.");
    return shipped;
}

}  // namespace

const std::vector<OptionRange>& userOptionRanges()
{
    // The menu's sliders span the same ranges: a value the menu cannot show is not kept.
    static const std::vector<OptionRange> ranges = {
        {"volume", 0.0f, 1.0f},
        {"fov", 40.0f, 110.0f},
        {"sensitivity", 0.02f, 0.5f},
    };
    return ranges;
}

const OptionRange& userOptionRange(const char* key)
{
    for (const OptionRange& range : userOptionRanges())
        if (std::string(range.key) == key) return range;
    // Clamping to infinite ends changes nothing, so a key without a row passes through as read.
    // Static because a reference to it is returned.
    static const OptionRange unbounded{"", -INFINITY, INFINITY};
    return unbounded;
}

UserOptions userOptionsFrom(const WindowSettings& window, const CameraSettings& camera)
{
    // Filled by position: the order must follow the fields of UserOptions, and two swapped floats
    // would still compile.
    return UserOptions{window.volume, camera.fov, camera.sensitivity, camera.invertY, window.fullscreen};
}

void applyUserOptions(const UserOptions& options, WindowSettings& window, CameraSettings& camera)
{
    window.volume = options.volume;
    window.fullscreen = options.fullscreen;
    camera.fov = options.fov;
    camera.sensitivity = options.sensitivity;
    camera.invertY = options.invertY;
}

std::string userOptionsPath(const std::string& folder)
{
    // No folder gives no path, which readUserOptions takes as no file; joining would name an
    // options.ini in the working directory.
    return folder.empty() ? std::string() : (fs::path(folder) / "options.ini").string();
}

UserOptions readUserOptions(const std::string& path, const UserOptions& shipped)
{
    std::error_code error;
    // Having no options file yet is normal, so nothing is printed.
    if (path.empty() || !fs::exists(path, error)) return shipped;
    if (!fs::is_regular_file(path, error)) {
        warn("The options file '" + path + "' is not a file; using the shipped settings.");
        return shipped;
    }
    const INIReader file(path);
    if (file.ParseError() < 0) {
        warn("The options file '" + path + "' cannot be read; using the shipped settings.");
        return shipped;
    }
    // inih keeps the lines it could read; the first one it could not is named.
    if (file.ParseError() > 0)
        warn("The options file '" + path + "' has a damaged line " + std::to_string(file.ParseError()) +
             "; the other lines are used.");
    UserOptions options;
    options.volume = readNumber(file, path, "volume", shipped.volume);
    options.fov = readNumber(file, path, "fov", shipped.fov);
    options.sensitivity = readNumber(file, path, "sensitivity", shipped.sensitivity);
    options.invertY = readSwitch(file, path, "invert_y", shipped.invertY);
    options.fullscreen = readSwitch(file, path, "fullscreen", shipped.fullscreen);
    return options;
}

std::string formatUserOptions(const UserOptions& options)
{
    std::ostringstream text;
    // Floats are written with the stream's default six significant digits, so a longer value comes
    // back rounded.
    text << "; The player's choices from the pause menu, written by the game when the menu closes.\n"
         << "; Read after the shipped settings files, over their values.\n\n"
         << "[" << kSection << "]\n"
         << "volume = " << options.volume << "\n"
         << "fov = " << options.fov << "\n"
         << "sensitivity = " << options.sensitivity << "\n"
         << "invert_y = " << (options.invertY ? "true" : "false") << "\n"
         << "fullscreen = " << (options.fullscreen ? "true" : "false") << "\n";
    return text.str();
}

bool writeUserOptions(const std::string& folder, const UserOptions& options)
{
    const std::string path = userOptionsPath(folder);
    const auto fail = [&](const std::string& why) {
        warn("Could not save the options to '" + path + "' (" + why + "); they last for this session only.");
        return false;
    };
    if (folder.empty()) return fail("no config folder: neither XDG_CONFIG_HOME nor HOME is set");
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) return fail(error.message());
    // The text goes to a second file in the same folder, and the rename puts it in place only once
    // complete, so a failed write leaves the earlier options as they were.
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) return fail("cannot create '" + temporary + "'");
        out << formatUserOptions(options);
        // Pushes the buffered text out now, so that a full disk shows in the stream's state before
        // the rename.
        out.flush();
        if (!out) {
            // Windows does not delete a file that is still open; the enclosing block likewise
            // closes the stream before the rename.
            out.close();
            fs::remove(temporary, error);
            return fail("cannot write '" + temporary + "'");
        }
    }
    fs::rename(temporary, path, error);
    if (error) {
        // A separate code, so that the removal does not overwrite the rename's error, which the
        // warning reports.
        std::error_code ignored;
        fs::remove(temporary, ignored);
        return fail(error.message());
    }
    return true;
}
