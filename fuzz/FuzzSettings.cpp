// libFuzzer target: every input is written as a settings file and read the way the game reads its
// three files (window, camera, renderer), through inih's INIReader and our typed records. Any
// crash, leak, out-of-bounds access or undefined behaviour fails the run; so does a camera the
// reader lets through that would make no picture.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "FuzzSupport.h"
#include "settings/Settings.h"

namespace fs = std::filesystem;

namespace {

fs::path workFile() { return fuzzsupport::scratchFolder() / "settings.ini"; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::silenceReportsUnlessVerbose();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        std::ofstream out(workFile(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const std::string path = workFile().string();
    const WindowSettings window = loadWindowSettingsFrom(path, "window.ini");
    const CameraSettings camera = loadCameraSettingsFrom(path, "camera.ini");
    const RendererSettings renderer = loadRendererSettingsFrom(path, "renderer.ini");
    (void)renderer;

    if (!(window.volume >= 0.0f && window.volume <= 1.0f)) std::abort();
    if (!(camera.fov > 0.0f && camera.fov < 180.0f) || !(camera.nearPlane > 0.0f) ||
        !(camera.farPlane > camera.nearPlane) || !std::isfinite(camera.yaw) || !std::isfinite(camera.pitch) ||
        !(camera.sensitivity > 0.0f) || !std::isfinite(camera.sensitivity))
        std::abort();
    return 0;
}
