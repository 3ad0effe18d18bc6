/*
 * Tests how window, camera and renderer settings are read from ini files: conversion of values,
 * defaults, range checks with their warnings, and the search for the shipped files. AnySettings
 * holds any of the three types, so one table can mix them, and the type of a case's expected value
 * picks the loader. The table tests write a temporary file where they need one, load it with the
 * output captured, and compare both the settings and the exact text printed. checkWindowSize is
 * tested apart, since it needs the device's limit. describe serves only the failure messages.
 */
#include "settings/Settings.h"

#include "settings/SettingRanges.h"

#include "TempTree.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <utility>
#include <variant>

namespace {

using AnySettings = std::variant<WindowSettings, CameraSettings, RendererSettings>;

// Only the type held by kind counts, not its values. The numbers follow the order of the types in
// AnySettings, so a change to that order must be carried over to this switch and to the other uses
// of index() below. The one path serves both as the file to read and as the name shown in
// messages.
AnySettings loadLike(const AnySettings& kind, const std::string& path)
{
    switch (kind.index()) {
    case 0: return loadWindowSettingsFrom(path, path);
    case 1: return loadCameraSettingsFrom(path, path);
    default: return loadRendererSettingsFrom(path, path);
    }
}

// to_string writes a float with six decimals, so two values that differ by less look the same here
// although the comparison tells them apart. A new setting has to be added by hand, or a failure
// may show two equal lines.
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
    // Nothing but RendererSettings is left at this point, so the get cannot throw.
    const auto& r = std::get<RendererSettings>(any);
    return "renderer wireframe=" + std::to_string(r.wireframe) + " culling=" + std::to_string(r.backfaceCulling) +
           " normals=" + std::to_string(r.normals) + " texcoords=" + std::to_string(r.texcoords) +
           " depthtest=" + std::to_string(r.depthtest);
}

// Makes default settings, lets the lambda edit them and wraps the result, so an expected value
// names only what differs from the defaults. The settings type must be written out at the call,
// because the lambda's auto& parameter gives nothing to deduce it from.
template <typename Settings, typename Change>
AnySettings with(Change change)
{
    Settings settings;
    change(settings);
    return settings;
}

}  // namespace

// These cases must stay silent, even where a value cannot be converted and the default is kept.
// Warnings are for numbers that were read but lie outside their range, which the next test covers.
TEST(Settings, ValuesConvertOrFallBackToDefaults)
{
    // expected also chooses the loader. That is how a [camera] section paired with WindowSettings
    // shows that the window's loader does not look there.
    struct Case {
        const char* ini;
        AnySettings expected;
    };
    // 0x400 is read as hexadecimal, 4 * 256 = 1024. "1024px" counts as its leading number, while
    // "px" has none and keeps the default. Section and key names match in any case. For an on/off
    // setting a 2 is no valid value, so it changes nothing.
    const Case cases[] = {
        {"[window]\nwidth = 0x400\n", with<WindowSettings>([](auto& s) { s.width = 1024; })},
        {"[window]\nwidth = 1024px\n", with<WindowSettings>([](auto& s) { s.width = 1024; })},
        {"[window]\nwidth = px\n", WindowSettings{}},
        // The window's sides are checked once the device is known (checkWindowSize).
        {"[window]\nwidth = 70000\nheight = -5\n", with<WindowSettings>([](auto& s) {
             s.width = 70000;
             s.height = -5;
         })},
        {"[window]\nfullscreen = YES\n", with<WindowSettings>([](auto& s) { s.fullscreen = true; })},
        {"[window]\nfullscreen = 2\n", WindowSettings{}},
        {"[Window]\nWidth = 1024\n", with<WindowSettings>([](auto& s) { s.width = 1024; })},
        {"[window]\ntime = 90.5\n", with<WindowSettings>([](auto& s) { s.time = 90.5f; })},
        // The ends of a range are usable; what is no number keeps the default without a word.
        {"[window]\nvolume = 0\ntime = 3600\nsquirrels = 400\n", with<WindowSettings>([](auto& s) {
             s.volume = 0.0f;
             s.time = 3600.0f;
             // The 500 animals are shared with both kinds of chickens, so 400 squirrels pass only
             // as long as the default chickens come to 100 or fewer. Higher defaults would bring a
             // warning into this case.
             s.squirrels = 400;
         })},
        {"[window]\nvolume = 0.25\ntime = 0\nstatic_chickens = 0\n", with<WindowSettings>([](auto& s) {
             s.volume = 0.25f;
             s.time = 0.0f;
             s.staticChickens = 0;
         })},
        {"[window]\nvolume = loud\nsquirrels = inf\nanimated_chickens = nan\n", WindowSettings{}},
        // A key in another section belongs to that section only.
        {"[camera]\nwidth = 1024\n", WindowSettings{}},
        // Bad lines are skipped silently; the lines around them still count.
        {"[window]\nwidth = 640\nthis line is not a setting\nheight = 480 ; trailing comment\n",
         with<WindowSettings>([](auto& s) {
             s.width = 640;
             // The text after the semicolon is cut off before the number is read.
             s.height = 480;
         })},
        {"; everything else left out\n[window]\ntitle =   Henwarden farm  \nstatic_chickens=7\nanimated_chickens: "
         "2\nsquirrels = 0\n",
         with<WindowSettings>([](auto& s) {
             // Blanks around the title are dropped and the one inside it stays. The other lines
             // show that "=" needs no blanks and that ":" separates a key from its value as well.
             s.title = "Henwarden farm";
             s.staticChickens = 7;
             s.animatedChickens = 2;
             s.squirrels = 0;
         })},
        {"", WindowSettings{}},
        {"[camera]\nfov = 75\nnear = 0.5\nfar = 2.5e2\nyaw = -360\npitch = 89\nsensitivity = 10\n",
         with<CameraSettings>([](auto& s) {
             s.fov = 75.0f;
             s.nearPlane = 0.5f;
             // Exponents are understood: 2.5e2 is 2.5 * 100 = 250.
             s.farPlane = 250.0f;
             // This yaw, the pitch and the sensitivity are the last values their ranges allow; the
             // next test has a pitch of 90, which is refused.
             s.yaw = -360.0f;
             s.pitch = 89.0f;
             s.sensitivity = 10.0f;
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
             // Covers different spellings of true in one go: on, yes, 1 and TRUE.
             s.wireframe = s.backfaceCulling = s.normals = s.texcoords = true;
             s.depthtest = false;
         })},
        {"[renderer]\ndepthtest = maybe\nwireframe = 0\n", RendererSettings{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini);
        TempTree tree;
        const std::string path = tree.write("settings.ini", c.ini).string();
        // The capture starts after the file is written and ends right after the load, so it holds
        // only what the loader prints.
        testing::internal::CaptureStdout();
        const AnySettings loaded = loadLike(c.expected, path);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_TRUE(loaded == c.expected) << "loaded  " << describe(loaded) << "\nexpected " << describe(c.expected);
    }
}

TEST(Settings, NumbersOutsideTheirRangeAreReplacedWithOneWarningEach)
{
    // The window's numbers take the nearest usable value, the camera's their defaults (a NaN,
    // which has no nearest value, always takes the default).
    const auto warning = [](const std::string& title, const std::string& key, const std::string& value,
                            const std::string& why, const std::string& used) {
        // Builds the whole expected line, so the wording of the warnings is written down once for
        // this test. 'x.ini' is the name handed to the loader for display, not the temporary path
        // it reads.
        return "WARNING: " + title + " setting '" + key + "' = " + value + " in 'x.ini' is not " + why + "; using " +
               used + " instead.\n";
    };
    const auto window = [&](const std::string& key, const std::string& value, const std::string& why,
                            const std::string& used) { return warning("Window", key, value, why, used); };
    // The camera replaces a bad number by its default in each of these cases, so the words "the
    // default" are added here. The window's cases pass them only for a NaN and otherwise give the
    // end of the range.
    const auto camera = [&](const std::string& key, const std::string& value, const std::string& why,
                            const std::string& fallback) {
        return warning("Camera", key, value, why, "the default " + fallback);
    };
    struct Case {
        std::string ini;
        AnySettings expected;
        std::string output;
    };
    // The limits depend on each other, so the order of the checks shows in the output. With near =
    // 500 and far = 20, far is checked first: 20 is not beyond 500 and becomes 100. Now near is
    // not before far, as 500 is more than 100, and becomes 0.1. Without the second check the near
    // plane would lie behind the far one. The ends of a range differ as well: 0 and 180 are
    // refused for fov, and 0 is refused for the sensitivity.
    const Case cases[] = {
        // The animals share one cap, in the order of the file's keys.
        {"[window]\nstatic_chickens = -3\nanimated_chickens = 2000000000\nsquirrels = 99999999\n",
         with<WindowSettings>([](auto& s) {
             // The -3 becomes 0 and leaves all 500 to the animated chickens. They are cut to 500
             // and use up the cap, so the squirrels' range shrinks to 0 to 0.
             s.staticChickens = s.squirrels = 0;
             s.animatedChickens = kMostAnimals;
         }),
         window("static_chickens", "-3", "between 0 and 500 (500 animals in all)", "0") +
             window("animated_chickens", "2000000000", "between 0 and 500 (500 animals in all)", "500") +
             window("squirrels", "99999999", "between 0 and 0 (500 animals in all)", "0")},
        {"[window]\nstatic_chickens = 300\nanimated_chickens = 300\nsquirrels = 0\n", with<WindowSettings>([](auto& s) {
             // 300 static chickens leave 500 - 300 = 200 animated ones. Nothing is left for
             // squirrels, but the 0 asked for still lies in the range 0 to 0, so there is no
             // second warning.
             s.staticChickens = 300;
             s.animatedChickens = 200;
             s.squirrels = 0;
         }),
         window("animated_chickens", "300", "between 0 and 200 (500 animals in all)", "200")},
        {"[window]\ntime = inf\nvolume = -inf\n", with<WindowSettings>([](auto& s) {
             // An infinity does have a nearest end, unlike a NaN: inf goes to 3600 and -inf to 0.
             s.time = 3600.0f;
             s.volume = 0.0f;
         }),
         window("time", "inf", "between 0 and 3600 seconds", "3600") +
             window("volume", "-inf", "between 0 and 1", "0")},
        {"[window]\ntime = -1e30\nvolume = 7\n", with<WindowSettings>([](auto& s) {
             // The file says -1e30 and the warning -1e+30, because the message prints the number
             // as it was read and not the file's text.
             s.time = 0.0f;
             s.volume = 1.0f;
         }),
         window("time", "-1e+30", "between 0 and 3600 seconds", "0") + window("volume", "7", "between 0 and 1", "1")},
        {"[window]\ntime = nan\nvolume = nan\n", WindowSettings{},
         window("time", "nan", "between 0 and 3600 seconds", "the default 120") +
             window("volume", "nan", "between 0 and 1", "the default 0.8")},
        {"[camera]\nfov = 0", CameraSettings{}, camera("fov", "0", "between 0 and 180 degrees", "60")},
        {"[camera]\nfov = 180\nnear = 2", with<CameraSettings>([](auto& s) { s.nearPlane = 2.0f; }),
         camera("fov", "180", "between 0 and 180 degrees", "60")},
        {"[camera]\nfov = nan", CameraSettings{}, camera("fov", "nan", "between 0 and 180 degrees", "60")},
        {"[camera]\nnear = 0", CameraSettings{}, camera("near", "0", "a positive distance", "0.1")},
        {"[camera]\nnear = -1\nfar = 50", with<CameraSettings>([](auto& s) { s.farPlane = 50.0f; }),
         camera("near", "-1", "a positive distance", "0.1")},
        {"[camera]\nnear = 5\nfar = 5", with<CameraSettings>([](auto& s) { s.nearPlane = 5.0f; }),
         camera("far", "5", "a distance beyond near (5)", "100")},
        {"[camera]\nfar = inf", CameraSettings{}, camera("far", "inf", "a distance beyond near (0.1)", "100")},
        // A near plane past the default far one: both fall back.
        {"[camera]\nnear = 500\nfar = 20", CameraSettings{},
         camera("far", "20", "a distance beyond near (500)", "100") +
             camera("near", "500", "a distance before far (100)", "0.1")},
        {"[camera]\nyaw = inf\npitch = -nan", CameraSettings{},
         camera("yaw", "inf", "between -360 and 360 degrees", "0") +
             camera("pitch", "-nan", "between -89 and 89 degrees", "0")},
        {"[camera]\nyaw = 1e9\npitch = 90", CameraSettings{},
         camera("yaw", "1e+09", "between -360 and 360 degrees", "0") +
             camera("pitch", "90", "between -89 and 89 degrees", "0")},
        {"[camera]\nsensitivity = 0", CameraSettings{},
         camera("sensitivity", "0", "between 0 and 10 degrees per pixel", "0.1")},
        {"[camera]\nsensitivity = 1e30", CameraSettings{},
         camera("sensitivity", "1e+30", "between 0 and 10 degrees per pixel", "0.1")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini);
        TempTree tree;
        const std::string path = tree.write("x.ini", c.ini + "\n").string();
        testing::internal::CaptureStdout();
        // The table holds window and camera cases only. A renderer case would need a branch of its
        // own here, since whatever is not a window goes to the camera's loader.
        const AnySettings loaded = c.expected.index() == 0 ? AnySettings(loadWindowSettingsFrom(path, "x.ini"))
                                                           : AnySettings(loadCameraSettingsFrom(path, "x.ini"));
        // Comparing the full text also fixes the number of warnings and their order; a value
        // replaced in silence would fail here.
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.output);
        EXPECT_TRUE(loaded == c.expected) << describe(loaded);
    }
}

// checkWindowSize works on settings that are already loaded, and replaces a side outside the range
// by the nearer end.
TEST(Settings, WindowSidesRunFromTheSmallestDrawnToTheDevicesLargestImage)
{
    // The function is given no path, so its message always names the shipped window file, wherever
    // the settings came from.
    const auto warning = [](const std::string& key, const std::string& value, const std::string& used) {
        return "WARNING: Window setting '" + key + "' = " + value +
               " in 'assets/settings/window.ini' is not between 128 and 4096 pixels; using " + used + " instead.\n";
    };
    struct Case {
        long width, height;
        long usedWidth, usedHeight;
        std::string output;
    };
    // The first case takes both ends of the range, which pass in silence. 127 is one short and
    // becomes 128. LONG_MAX must be compared as a long: where a long has 64 bits, its low 32 bits
    // alone would read as -1 and give 128 instead of 4096.
    const Case cases[] = {
        {128, 4096, 128, 4096, ""},
        {-5, 0, 128, 128, warning("width", "-5", "128") + warning("height", "0", "128")},
        {127, LONG_MAX, 128, 4096,
         warning("width", "127", "128") + warning("height", std::to_string(LONG_MAX), "4096")},
    };
    for (const Case& c : cases) {
        WindowSettings settings;
        settings.width = c.width;
        settings.height = c.height;
        testing::internal::CaptureStdout();
        // The 4096 plays the part of the device's largest image side. The settings are changed in
        // place.
        checkWindowSize(settings, 4096);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.output);
        EXPECT_EQ(std::make_pair(settings.width, settings.height), std::make_pair(c.usedWidth, c.usedHeight));
    }
}

TEST(Settings, UnloadableFilesReportThePathAsPassedAndUseDefaults)
{
    TempTree tree;
    // A directory that bears a settings file's name: it exists, so a loader that only checked for
    // existence would accept it.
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
        // loadLike cannot be used here, because it passes one path for both purposes, and this
        // test needs the path that is read and the path that is shown to differ.
        switch (c.expected.index()) {
        case 0: loaded = loadWindowSettingsFrom(c.resolved, "assets/settings/window.ini"); break;
        case 1: loaded = loadCameraSettingsFrom(c.resolved, "assets/settings/camera_front.ini"); break;
        default: loaded = loadRendererSettingsFrom(c.resolved, "my renderer.ini"); break;
        }
        // Looked up by the same index as the switch above, so each name must match the one passed
        // there.
        const char* shown[] = {"assets/settings/window.ini", "assets/settings/camera_front.ini", "my renderer.ini"};
        // The message has to give the path as the caller wrote it. For the missing "gone.ini" it
        // names assets/settings/window.ini and not the temporary path.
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
    // Holds only while the shipped ini files and the built-in defaults agree. Whoever changes a
    // default must change the file in assets/settings too, or add the difference to the expected
    // values above.
    EXPECT_TRUE(AnySettings(loadWindowSettings()) == shippedWindow) << describe(loadWindowSettings());
    EXPECT_TRUE(AnySettings(loadCameraSettings()) == shippedCamera) << describe(loadCameraSettings());
    EXPECT_TRUE(loadRendererSettings() == RendererSettings{});
    // Silence shows that the three files were found and that none of their values was out of
    // range; a failed search would also give defaults, but with an error line.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    // A path from --init_camera may be absolute.
    TempTree tree;
    const std::string camera = tree.write("cam.ini", "[camera]\nfov = 90\n").string();
    // 90 has an exact float value, so a plain equality test will do.
    EXPECT_EQ(loadCameraSettings(camera).fov, 90.0f);

    testing::internal::CaptureStdout();
    // A path given by the caller goes through the same search, and a miss ends in defaults with an
    // error line, not in an exception as it does for shaders.
    EXPECT_TRUE(loadRendererSettings("assets/settings/no_such_renderer.ini") == RendererSettings{});
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "ERROR: Failed to load 'assets/settings/no_such_renderer.ini'. Using default values instead.\n");

    // "--init_camera ''" or "--init_camera ." names no file: not found, rather than found everywhere.
    for (const std::string path : {"", "."}) {
        // Both paths must go through the public loader, since refusing them is the search's task.
        // Joined to a directory of the climb, "." names that directory, which does exist.
        testing::internal::CaptureStdout();
        EXPECT_TRUE(loadCameraSettings(path) == CameraSettings{});
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "ERROR: Failed to load '" + path + "'. Using default values instead.\n");
    }
}
