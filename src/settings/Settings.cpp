#include "settings/Settings.h"

#include "settings/PathUtils.h"
#include "settings/SettingRanges.h"

#include <INIReader.h>

#include <cmath>
#include <filesystem>
#include <iostream>
#include <limits>
#include <sstream>
#include <system_error>
#include <utility>

namespace {

// inih opens whatever name it gets; a directory would open and parse as an empty file without
// complaint, so only a regular file is handed over. An empty name makes the parse fail with -1.
std::string readablePath(const std::string& resolvedPath)
{
    std::error_code error;
    if (resolvedPath.empty() || !std::filesystem::is_regular_file(resolvedPath, error) || error) return {};
    return resolvedPath;
}

// An INI file found and parsed at construction; a file that cannot be loaded is reported once
// and reads back the defaults. Syntax errors stay silent: the valid lines are still used.
class SettingsFile : public INIReader {
public:
    SettingsFile(const std::string& resolvedPath, const std::string& displayPath, std::string title = {},
                 std::span<const SettingRange> table = {})
        : INIReader(readablePath(resolvedPath)), source{std::move(title), displayPath}, ranges(table)
    {
        if (ParseError() < 0)
            std::cout << "ERROR: Failed to load '" << displayPath << "'. Using default values instead." << std::endl;
    }

    float checkedFloat(const std::string& section, const std::string& key, float fallback) const
    {
        return checkedSetting(source, rangeOf(ranges, key), getFloat(section, key, fallback), fallback);
    }

    float getFloat(const std::string& section, const std::string& key, float fallback) const
    {
        return static_cast<float>(GetReal(section, key, fallback));
    }

    SettingsSource source;                 // what the warnings call this file
    std::span<const SettingRange> ranges;  // the rows of its numbers
};

// The three animal counts share one cap: each may have what the ones before it left, the warning
// saying how many there may be in all. A count the file leaves out is its default, checked alike.
void keepTheCrowdStartable(WindowSettings& settings, const SettingsFile& file)
{
    const WindowSettings defaults;
    const std::pair<const char*, int WindowSettings::*> counts[] = {
        {"static_chickens", &WindowSettings::staticChickens},
        {"animated_chickens", &WindowSettings::animatedChickens},
        {"squirrels", &WindowSettings::squirrels},
    };
    long left = kMostAnimals;
    for (const auto& [key, field] : counts) {
        std::ostringstream wanted;
        wanted << "between 0 and " << left << " (" << kMostAnimals << " animals in all)";
        const std::string text = wanted.str();
        SettingRange row = rangeOf(kWindowRanges, key).wanting(text);
        row.high = static_cast<double>(left);
        const long value = file.GetInteger("window", key, defaults.*field);
        settings.*field = static_cast<int>(checkedSetting<long>(file.source, row, value, defaults.*field));
        left -= settings.*field;
    }
}

// "far" is usable only beyond "near", and "near" only before "far": rows made from the other
// key's value. A pair that leaves nothing between them falls back, one warning per key that does.
void keepTheViewVolume(CameraSettings& settings, const SettingsSource& source)
{
    const CameraSettings defaults;
    const auto relativeTo = [](const char* relation, float other) {
        std::ostringstream wanted;
        wanted << "a distance " << relation << " (" << other << ")";
        return wanted.str();
    };
    const std::string beyondNear = relativeTo("beyond near", settings.nearPlane);
    const SettingRange farRow = SettingRange("far", settings.nearPlane, std::numeric_limits<float>::max())
                                    .above()
                                    .orTheDefault()
                                    .wanting(beyondNear);
    settings.farPlane = checkedSetting(source, farRow, settings.farPlane, defaults.farPlane);
    // A near plane at or past the default far one leaves nothing between them either.
    const std::string beforeFar = relativeTo("before far", settings.farPlane);
    const SettingRange nearRow = SettingRange("near", -std::numeric_limits<double>::infinity(), settings.farPlane)
                                     .below()
                                     .orTheDefault()
                                     .wanting(beforeFar);
    settings.nearPlane = checkedSetting(source, nearRow, settings.nearPlane, defaults.nearPlane);
}

}  // namespace

WindowSettings loadWindowSettingsFrom(const std::string& resolvedPath, const std::string& displayPath)
{
    const SettingsFile file(resolvedPath, displayPath, "Window", kWindowRanges);
    const WindowSettings defaults;
    WindowSettings settings;
    // The window's sides wait for the device (checkWindowSize).
    settings.width = file.GetInteger("window", "width", defaults.width);
    settings.height = file.GetInteger("window", "height", defaults.height);
    settings.fullscreen = file.GetBoolean("window", "fullscreen", defaults.fullscreen);
    settings.title = file.Get("window", "title", defaults.title);
    keepTheCrowdStartable(settings, file);
    settings.time = file.checkedFloat("window", "time", defaults.time);
    settings.volume = file.checkedFloat("window", "volume", defaults.volume);
    settings.hud = file.GetBoolean("window", "hud", defaults.hud);
    return settings;
}

void checkWindowSize(WindowSettings& settings, uint32_t largestImageSide, const std::string& displayPath)
{
    const WindowSettings defaults;
    const SettingsSource source{"Window", displayPath};
    settings.width = checkedSetting(source, windowSideRange("width", largestImageSide), settings.width, defaults.width);
    settings.height =
        checkedSetting(source, windowSideRange("height", largestImageSide), settings.height, defaults.height);
}

CameraSettings loadCameraSettingsFrom(const std::string& resolvedPath, const std::string& displayPath)
{
    const SettingsFile file(resolvedPath, displayPath, "Camera", kCameraRanges);
    const CameraSettings defaults;
    CameraSettings settings;
    settings.fov = file.checkedFloat("camera", "fov", defaults.fov);
    settings.nearPlane = file.checkedFloat("camera", "near", defaults.nearPlane);
    settings.farPlane = file.getFloat("camera", "far", defaults.farPlane);
    keepTheViewVolume(settings, file.source);
    settings.yaw = file.checkedFloat("camera", "yaw", defaults.yaw);
    settings.pitch = file.checkedFloat("camera", "pitch", defaults.pitch);
    settings.sensitivity = file.checkedFloat("camera", "sensitivity", defaults.sensitivity);
    settings.invertY = file.GetBoolean("camera", "invert_y", defaults.invertY);
    settings.padLookSpeed = file.checkedFloat("camera", "pad_look_speed", defaults.padLookSpeed);
    return settings;
}

RendererSettings loadRendererSettingsFrom(const std::string& resolvedPath, const std::string& displayPath)
{
    const SettingsFile file(resolvedPath, displayPath);
    const RendererSettings defaults;
    RendererSettings settings;
    settings.wireframe = file.GetBoolean("renderer", "wireframe", defaults.wireframe);
    settings.backfaceCulling = file.GetBoolean("renderer", "backface_culling", defaults.backfaceCulling);
    settings.normals = file.GetBoolean("renderer", "normals", defaults.normals);
    settings.texcoords = file.GetBoolean("renderer", "texcoords", defaults.texcoords);
    settings.depthtest = file.GetBoolean("renderer", "depthtest", defaults.depthtest);
    return settings;
}

WindowSettings loadWindowSettings(const std::string& path) { return loadWindowSettingsFrom(findAsset(path), path); }

CameraSettings loadCameraSettings(const std::string& path) { return loadCameraSettingsFrom(findAsset(path), path); }

RendererSettings loadRendererSettings(const std::string& path)
{
    return loadRendererSettingsFrom(findAsset(path), path);
}
