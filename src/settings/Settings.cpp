#include "settings/Settings.h"

#include "settings/PathUtils.h"

#include <INIReader.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <system_error>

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
    SettingsFile(const std::string& resolvedPath, const std::string& displayPath)
        : INIReader(readablePath(resolvedPath))
    {
        if (ParseError() < 0)
            std::cout << "ERROR: Failed to load '" << displayPath << "'. Using default values instead." << std::endl;
    }

    // inih reads a long; a value that does not fit an int is as unusable as text.
    int getInt(const std::string& section, const std::string& key, int fallback) const
    {
        const long value = GetInteger(section, key, fallback);
        return (value < INT_MIN || value > INT_MAX) ? fallback : static_cast<int>(value);
    }

    float getFloat(const std::string& section, const std::string& key, float fallback) const
    {
        return static_cast<float>(GetReal(section, key, fallback));
    }
};

// Out-of-range volumes are clamped; "nan" converts as a number but means nothing as a loudness.
float clampVolume(float volume, float fallback)
{
    if (std::isnan(volume)) return fallback;
    return std::clamp(volume, 0.0f, 1.0f);
}

// A camera value that gives no picture (an empty or inverted view volume, a NaN in the view)
// falls back to its default, with one warning line naming the key.
void replaceCameraValuesThatMakeNoPicture(CameraSettings& settings, const std::string& displayPath)
{
    const CameraSettings defaults;
    const auto fallBack = [&](const char* key, float& value, float fallback, const std::string& why) {
        std::cout << "WARNING: Camera setting '" << key << "' = " << value << " in '" << displayPath << "' " << why
                  << "; using the default " << fallback << " instead." << std::endl;
        value = fallback;
    };
    if (!(settings.fov > 0.0f && settings.fov < 180.0f))
        fallBack("fov", settings.fov, defaults.fov, "is not between 0 and 180 degrees");
    if (!(settings.nearPlane > 0.0f && std::isfinite(settings.nearPlane)))
        fallBack("near", settings.nearPlane, defaults.nearPlane, "is not a positive distance");
    if (!(settings.farPlane > settings.nearPlane && std::isfinite(settings.farPlane))) {
        std::ostringstream why;
        why << "is not a distance beyond near (" << settings.nearPlane << ")";
        fallBack("far", settings.farPlane, defaults.farPlane, why.str());
    }
    // A near plane at or past the default far one leaves nothing between them either.
    if (!(settings.farPlane > settings.nearPlane)) {
        std::ostringstream why;
        why << "is not a distance before far (" << settings.farPlane << ")";
        fallBack("near", settings.nearPlane, defaults.nearPlane, why.str());
    }
    if (!std::isfinite(settings.yaw)) fallBack("yaw", settings.yaw, defaults.yaw, "is not a finite angle");
    if (!std::isfinite(settings.pitch)) fallBack("pitch", settings.pitch, defaults.pitch, "is not a finite angle");
    // A mouse that turns nothing, or turns the view into NaN, makes the game unplayable.
    if (!(settings.padLookSpeed > 0.0f && std::isfinite(settings.padLookSpeed)))
        fallBack("pad_look_speed", settings.padLookSpeed, defaults.padLookSpeed, "is not a positive turning speed");
    if (!(settings.sensitivity > 0.0f && std::isfinite(settings.sensitivity)))
        fallBack("sensitivity", settings.sensitivity, defaults.sensitivity,
                 "is not a positive number of degrees per pixel");
}

}  // namespace

WindowSettings loadWindowSettingsFrom(const std::string& resolvedPath, const std::string& displayPath)
{
    const SettingsFile file(resolvedPath, displayPath);
    const WindowSettings defaults;
    WindowSettings settings;
    settings.width = file.getInt("window", "width", defaults.width);
    settings.height = file.getInt("window", "height", defaults.height);
    settings.fullscreen = file.GetBoolean("window", "fullscreen", defaults.fullscreen);
    settings.title = file.Get("window", "title", defaults.title);
    settings.staticChickens = file.getInt("window", "static_chickens", defaults.staticChickens);
    settings.animatedChickens = file.getInt("window", "animated_chickens", defaults.animatedChickens);
    settings.squirrels = file.getInt("window", "squirrels", defaults.squirrels);
    settings.time = file.getFloat("window", "time", defaults.time);
    settings.volume = clampVolume(file.getFloat("window", "volume", defaults.volume), defaults.volume);
    settings.hud = file.GetBoolean("window", "hud", defaults.hud);
    return settings;
}

CameraSettings loadCameraSettingsFrom(const std::string& resolvedPath, const std::string& displayPath)
{
    const SettingsFile file(resolvedPath, displayPath);
    const CameraSettings defaults;
    CameraSettings settings;
    settings.fov = file.getFloat("camera", "fov", defaults.fov);
    settings.nearPlane = file.getFloat("camera", "near", defaults.nearPlane);
    settings.farPlane = file.getFloat("camera", "far", defaults.farPlane);
    settings.yaw = file.getFloat("camera", "yaw", defaults.yaw);
    settings.pitch = file.getFloat("camera", "pitch", defaults.pitch);
    settings.sensitivity = file.getFloat("camera", "sensitivity", defaults.sensitivity);
    settings.invertY = file.GetBoolean("camera", "invert_y", defaults.invertY);
    settings.padLookSpeed = file.getFloat("camera", "pad_look_speed", defaults.padLookSpeed);
    replaceCameraValuesThatMakeNoPicture(settings, displayPath);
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
