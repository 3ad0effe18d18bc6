#include "settings/Settings.h"

#include "TempTree.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>

namespace {

using AnySettings = std::variant<WindowSettings, CameraSettings, RendererSettings>;

AnySettings loadLike(const AnySettings& kind, const std::string& path)
{
    switch (kind.index()) {
    case 0: return loadWindowSettingsFrom(path, path);
    case 1: return loadCameraSettingsFrom(path, path);
    default: return loadRendererSettingsFrom(path, path);
    }
}

std::string describe(const AnySettings& any)
{
    if (const auto* w = std::get_if<WindowSettings>(&any))
        return "window " + std::to_string(w->width) + "x" + std::to_string(w->height) +
               " fullscreen=" + std::to_string(w->fullscreen) + " title='" + w->title +
               "' chickens=" + std::to_string(w->staticChickens) + "+" + std::to_string(w->animatedChickens) +
               " squirrels=" + std::to_string(w->squirrels) + " time=" + std::to_string(w->time) +
               " volume=" + std::to_string(w->volume) + " hud=" + std::to_string(w->hud);
    if (const auto* c = std::get_if<CameraSettings>(&any))
        return "camera fov=" + std::to_string(c->fov) + " near=" + std::to_string(c->nearPlane) +
               " far=" + std::to_string(c->farPlane) + " yaw=" + std::to_string(c->yaw) +
               " pitch=" + std::to_string(c->pitch) + " sensitivity=" + std::to_string(c->sensitivity) +
               " invert_y=" + std::to_string(c->invertY);
    const auto& r = std::get<RendererSettings>(any);
    return "renderer wireframe=" + std::to_string(r.wireframe) + " culling=" + std::to_string(r.backfaceCulling) +
           " normals=" + std::to_string(r.normals) + " texcoords=" + std::to_string(r.texcoords) +
           " depthtest=" + std::to_string(r.depthtest);
}

template <typename Settings, typename Change>
AnySettings with(Change change)
{
    Settings settings;
    change(settings);
    return settings;
}

}  // namespace

TEST(Settings, ValuesConvertOrFallBackToDefaults)
{
    struct Case {
        const char* ini;
        AnySettings expected;
    };
    const Case cases[] = {
        {"[window]\nwidth = 0x400\n", with<WindowSettings>([](auto& s) { s.width = 1024; })},
        {"[window]\nwidth = 1024px\n", with<WindowSettings>([](auto& s) { s.width = 1024; })},
        {"[window]\nwidth = px\n", WindowSettings{}},
        {"[window]\nwidth = 99999999999\n", WindowSettings{}},
        {"[window]\nfullscreen = YES\n", with<WindowSettings>([](auto& s) { s.fullscreen = true; })},
        {"[window]\nfullscreen = 2\n", WindowSettings{}},
        {"[Window]\nWidth = 1024\n", with<WindowSettings>([](auto& s) { s.width = 1024; })},
        {"[window]\ntime = 90.5\n", with<WindowSettings>([](auto& s) { s.time = 90.5f; })},
        // The volume is clamped into [0, 1]; what is no number keeps the default.
        {"[window]\nvolume = 0.25\n", with<WindowSettings>([](auto& s) { s.volume = 0.25f; })},
        {"[window]\nvolume = 0\n", with<WindowSettings>([](auto& s) { s.volume = 0.0f; })},
        {"[window]\nvolume = 3\n", with<WindowSettings>([](auto& s) { s.volume = 1.0f; })},
        {"[window]\nvolume = -0.5\n", with<WindowSettings>([](auto& s) { s.volume = 0.0f; })},
        {"[window]\nvolume = loud\n", WindowSettings{}},
        {"[window]\nvolume = nan\n", WindowSettings{}},
        // A key in another section belongs to that section only.
        {"[camera]\nwidth = 1024\n", WindowSettings{}},
        // Bad lines are skipped silently; the lines around them still count.
        {"[window]\nwidth = 640\nthis line is not a setting\nheight = 480 ; trailing comment\n",
         with<WindowSettings>([](auto& s) {
             s.width = 640;
             s.height = 480;
         })},
        {"; everything else left out\n[window]\ntitle =   Henwarden farm  \nstatic_chickens=7\nanimated_chickens: "
         "2\nsquirrels = 0\n",
         with<WindowSettings>([](auto& s) {
             s.title = "Henwarden farm";
             s.staticChickens = 7;
             s.animatedChickens = 2;
             s.squirrels = 0;
         })},
        {"", WindowSettings{}},
        // The pitch is kept as written; only mouse input clamps it.
        {"[camera]\nfov = 75\nnear = 0.5\nfar = 2.5e2\nyaw = -45\npitch = 100\n", with<CameraSettings>([](auto& s) {
             s.fov = 75.0f;
             s.nearPlane = 0.5f;
             s.farPlane = 250.0f;
             s.yaw = -45.0f;
             s.pitch = 100.0f;
         })},
        {"[camera]\nfov = wide\nnear = 0.1\n", CameraSettings{}},
        {"[camera]\nsensitivity = 0.25\ninvert_y = yes\n", with<CameraSettings>([](auto& s) {
             s.sensitivity = 0.25f;
             s.invertY = true;
         })},
        {"[camera]\nsensitivity = fast\ninvert_y = upside down\n", CameraSettings{}},
        {"[window]\nhud = off\n", with<WindowSettings>([](auto& s) { s.hud = false; })},
        {"[window]\nhud = none\n", WindowSettings{}},
        {"[renderer]\nwireframe = on\nbackface_culling = yes\nnormals = 1\ntexcoords = TRUE\ndepthtest = off\n",
         with<RendererSettings>([](auto& s) {
             s.wireframe = s.backfaceCulling = s.normals = s.texcoords = true;
             s.depthtest = false;
         })},
        {"[renderer]\ndepthtest = maybe\nwireframe = 0\n", RendererSettings{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini);
        TempTree tree;
        const std::string path = tree.write("settings.ini", c.ini).string();
        testing::internal::CaptureStdout();
        const AnySettings loaded = loadLike(c.expected, path);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_TRUE(loaded == c.expected) << "loaded  " << describe(loaded) << "\nexpected " << describe(c.expected);
    }
}

TEST(Settings, CameraValuesThatMakeNoPictureFallBackToTheirDefaultsWithAWarning)
{
    const auto warning = [](const std::string& key, const std::string& value, const std::string& why,
                            const std::string& fallback) {
        return "WARNING: Camera setting '" + key + "' = " + value + " in 'cam.ini' " + why + "; using the default " +
               fallback + " instead.\n";
    };
    const auto camera = [](auto change) {
        CameraSettings settings;
        change(settings);
        return settings;
    };
    struct Case {
        std::string ini;
        CameraSettings expected;
        std::string output;
    };
    const Case cases[] = {
        {"fov = 0", CameraSettings{}, warning("fov", "0", "is not between 0 and 180 degrees", "60")},
        {"fov = 180\nnear = 2", camera([](auto& s) { s.nearPlane = 2.0f; }),
         warning("fov", "180", "is not between 0 and 180 degrees", "60")},
        {"fov = nan", CameraSettings{}, warning("fov", "nan", "is not between 0 and 180 degrees", "60")},
        {"near = 0", CameraSettings{}, warning("near", "0", "is not a positive distance", "0.1")},
        {"near = -1\nfar = 50", camera([](auto& s) { s.farPlane = 50.0f; }),
         warning("near", "-1", "is not a positive distance", "0.1")},
        {"near = 5\nfar = 5", camera([](auto& s) { s.nearPlane = 5.0f; }),
         warning("far", "5", "is not a distance beyond near (5)", "100")},
        {"far = inf", CameraSettings{}, warning("far", "inf", "is not a distance beyond near (0.1)", "100")},
        // A near plane past the default far one: both fall back.
        {"near = 500\nfar = 20", CameraSettings{},
         warning("far", "20", "is not a distance beyond near (500)", "100") +
             warning("near", "500", "is not a distance before far (100)", "0.1")},
        {"yaw = inf\npitch = -nan", CameraSettings{},
         warning("yaw", "inf", "is not a finite angle", "0") + warning("pitch", "-nan", "is not a finite angle", "0")},
        {"sensitivity = 0", CameraSettings{},
         warning("sensitivity", "0", "is not a positive number of degrees per pixel", "0.1")},
        {"sensitivity = nan", CameraSettings{},
         warning("sensitivity", "nan", "is not a positive number of degrees per pixel", "0.1")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini);
        TempTree tree;
        const std::string path = tree.write("cam.ini", "[camera]\n" + c.ini + "\n").string();
        testing::internal::CaptureStdout();
        const CameraSettings loaded = loadCameraSettingsFrom(path, "cam.ini");
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.output);
        EXPECT_TRUE(loaded == c.expected) << describe(loaded);
    }
}

TEST(Settings, UnloadableFilesReportThePathAsPassedAndUseDefaults)
{
    TempTree tree;
    const std::string directory = tree.mkdir("camera.ini").string();
    struct Case {
        std::string resolved;
        AnySettings expected;
    };
    const Case cases[] = {
        {"", CameraSettings{}},         // not found by the search
        {directory, CameraSettings{}},  // found, but a directory cannot be read as settings
        {(tree / "gone.ini").string(), WindowSettings{}},
        {"", RendererSettings{}},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        AnySettings loaded;
        switch (c.expected.index()) {
        case 0: loaded = loadWindowSettingsFrom(c.resolved, "assets/settings/window.ini"); break;
        case 1: loaded = loadCameraSettingsFrom(c.resolved, "assets/settings/camera_front.ini"); break;
        default: loaded = loadRendererSettingsFrom(c.resolved, "my renderer.ini"); break;
        }
        const char* shown[] = {"assets/settings/window.ini", "assets/settings/camera_front.ini", "my renderer.ini"};
        EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string("ERROR: Failed to load '") +
                                                              shown[c.expected.index()] +
                                                              "'. Using default values instead.\n");
        EXPECT_TRUE(loaded == c.expected) << describe(loaded);
    }
}

TEST(Settings, PublicLoadersSearchFromTheExecutable)
{
    // The shipped files spell out the built-in defaults, but for the title and a start facing
    // the pen and the barn.
    testing::internal::CaptureStdout();
    const AnySettings shippedWindow = with<WindowSettings>([](auto& s) { s.title = "Henwarden"; });
    const AnySettings shippedCamera = with<CameraSettings>([](auto& s) { s.yaw = 90.0f; });
    EXPECT_TRUE(AnySettings(loadWindowSettings()) == shippedWindow) << describe(loadWindowSettings());
    EXPECT_TRUE(AnySettings(loadCameraSettings()) == shippedCamera) << describe(loadCameraSettings());
    EXPECT_TRUE(loadRendererSettings() == RendererSettings{});
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    // A path from --init_camera may be absolute.
    TempTree tree;
    const std::string camera = tree.write("cam.ini", "[camera]\nfov = 90\n").string();
    EXPECT_EQ(loadCameraSettings(camera).fov, 90.0f);

    testing::internal::CaptureStdout();
    EXPECT_TRUE(loadRendererSettings("assets/settings/no_such_renderer.ini") == RendererSettings{});
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "ERROR: Failed to load 'assets/settings/no_such_renderer.ini'. Using default values instead.\n");

    // "--init_camera ''" or "--init_camera ." names no file: not found, rather than found everywhere.
    for (const std::string path : {"", "."}) {
        testing::internal::CaptureStdout();
        EXPECT_TRUE(loadCameraSettings(path) == CameraSettings{});
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "ERROR: Failed to load '" + path + "'. Using default values instead.\n");
    }
}
