#pragma once
// The game's three settings files and their typed records. Every field has a built-in default,
// so a missing file or key never stops the game: the default takes its place.
#include <cstdint>
#include <string>

// assets/settings/window.ini, section [window].
struct WindowSettings {
    // Window and swapchain size, pixels; also the camera's viewport. As read (a long, like inih's
    // integers) until checkWindowSize has seen the device; an int's worth after that.
    long width = 800;
    long height = 800;
    bool fullscreen = false;           // true: the window opens full screen on the primary monitor
    std::string title = "Zanth 2024";  // window title
    int staticChickens = 4;            // chickens that stand until picked up
    int animatedChickens = 1;          // chickens that play the walk cycle
    int squirrels = 1;                 // squirrels walking towards the pen
    float time = 120.0f;               // length of a round, seconds
    float volume = 0.8f;               // master volume, 0 (no sound device opened) to 1
    bool hud = true;                   // false: nothing drawn over the scene (screenshots, tests)

    bool operator==(const WindowSettings&) const = default;
};

// assets/settings/camera_front.ini (or --init_camera), section [camera].
struct CameraSettings {
    float fov = 60.0f;            // vertical field of view, degrees
    float nearPlane = 0.1f;       // near clipping distance, world units ("near")
    float farPlane = 100.0f;      // far clipping distance, world units ("far")
    float yaw = 0.0f;             // heading, degrees; 0 looks along +x
    float pitch = 0.0f;           // elevation, degrees; positive looks down (+y is down)
    float sensitivity = 0.1f;     // mouse look, degrees per pixel of cursor motion
    bool invertY = false;         // true: moving the mouse down looks up ("invert_y"); the pad's right stick too
    float padLookSpeed = 120.0f;  // game pad look, degrees per second at full deflection ("pad_look_speed")

    bool operator==(const CameraSettings&) const = default;
};

// assets/settings/renderer_standard.ini (or --init_renderer), section [renderer].
struct RendererSettings {
    bool wireframe = false;        // start in line polygon mode
    bool backfaceCulling = false;  // start with back faces culled ("backface_culling")
    bool normals = false;          // start with the normals view
    bool texcoords = false;        // start with the texture-coordinate view
    bool depthtest = true;         // give the swapchain framebuffers a depth attachment

    bool operator==(const RendererSettings&) const = default;
};

// Load through the asset search. A file that cannot be found or read prints
// "ERROR: Failed to load '<path>'. Using default values instead." and yields the defaults.
// Every number is checked against its row in SettingRanges.h: one outside is replaced, with one
// "WARNING: " line naming the file, the key, the value read and the value used.
WindowSettings loadWindowSettings(const std::string& path = "assets/settings/window.ini");
CameraSettings loadCameraSettings(const std::string& path = "assets/settings/camera_front.ini");
RendererSettings loadRendererSettings(const std::string& path = "assets/settings/renderer_standard.ini");

// The window's width and height against the device: from the smallest side drawn on to the
// largest image side the device makes, with the same warnings. Called before the window exists.
void checkWindowSize(WindowSettings& settings, uint32_t largestImageSide,
                     const std::string& displayPath = "assets/settings/window.ini");

// The same on a path already resolved (empty: not found); displayPath is the one a failure names.
WindowSettings loadWindowSettingsFrom(const std::string& resolvedPath, const std::string& displayPath);
CameraSettings loadCameraSettingsFrom(const std::string& resolvedPath, const std::string& displayPath);
RendererSettings loadRendererSettingsFrom(const std::string& resolvedPath, const std::string& displayPath);
