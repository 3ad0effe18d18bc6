// Settings the game cannot use, through the real game: every run starts, plays a few frames and
// ends cleanly, says once for each replaced value what it used instead, and then uses it.
#include "GameRunner.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// lavapipe's largest image side, the most a window may have here.
constexpr int kLargestSide = 16384;

std::string replaced(const std::string& title, const std::string& file, const std::string& key,
                     const std::string& value, const std::string& why, const std::string& used)
{
    return "WARNING: " + title + " setting '" + key + "' = " + value + " in '" + file + "' is not " + why + "; using " +
           used + " instead.";
}

// The window file's numbers take the nearest usable value; the camera file's their defaults.
// `left`: the animals a count may still have after the counts before it.
std::string window(const std::string& key, const std::string& value, const std::string& used, int left = 500)
{
    const std::string side = "between 128 and " + std::to_string(kLargestSide) + " pixels";
    const std::string why = key == "width" || key == "height" ? side
                            : key == "time"                   ? std::string("between 0 and 3600 seconds")
                            : key == "volume"                 ? std::string("between 0 and 1")
                                              : "between 0 and " + std::to_string(left) + " (500 animals in all)";
    return replaced("Window", "assets/settings/window.ini", key, value, why, used);
}

std::string camera(const std::string& key, const std::string& value, const std::string& fallback,
                   const std::string& why = {})
{
    static const std::vector<std::pair<std::string, std::string>> reasons = {
        {"fov", "between 0 and 180 degrees"},
        {"near", "a positive distance"},
        {"yaw", "between -360 and 360 degrees"},
        {"pitch", "between -89 and 89 degrees"},
        {"sensitivity", "between 0 and 10 degrees per pixel"},
    };
    std::string reason = why;
    for (const auto& [name, text] : reasons)
        if (reason.empty() && name == key) reason = text;
    return replaced("Camera", "assets/settings/camera_front.ini", key, value, reason, "the default " + fallback);
}

std::string option(const std::string& name, const std::string& value, const std::string& expects)
{
    return "WARNING: Command-line option '" + name + "' expects " + expects + ", got '" + value + "'; ignored.";
}

// The warnings about settings values in the game's output, without the location suffix the
// command line's carry.
std::vector<std::string> settingsWarnings(const std::string& output)
{
    static const std::regex suffix(R"( \(in \w+ at line #\d+\)$)");
    std::vector<std::string> warnings;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("WARNING: ", 0) != 0) continue;
        if (line.find(" setting '") == std::string::npos && line.find("Command-line option") == std::string::npos)
            continue;
        warnings.push_back(std::regex_replace(line, suffix, ""));
    }
    return warnings;
}

int countLines(const std::string& output, const std::string& wanted)
{
    int count = 0;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) count += line == wanted ? 1 : 0;
    return count;
}

// Every camera key set to `value`, none of which it may have, and the warnings that follow.
std::string everyCameraKey(const std::string& value)
{
    std::string ini;
    for (const char* key : {"fov", "near", "far", "yaw", "pitch", "sensitivity"}) ini += key + (" = " + value) + "\n";
    return ini;
}

std::vector<std::string> everyCameraKeyReplaced(const std::string& value)
{
    return {camera("fov", value, "60"),
            camera("near", value, "0.1"),
            camera("far", value, "100", "a distance beyond near (0.1)"),
            camera("yaw", value, "0"),
            camera("pitch", value, "0"),
            camera("sensitivity", value, "0.1")};
}

std::vector<std::string> joined(std::vector<std::string> first, const std::vector<std::string>& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

}  // namespace

TEST(BadSettings, EveryValueTheGameCannotUseIsReplacedOnceAndTheGameGoesOn)
{
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (source scripts/display.sh)";
    // Each run gives every key one bad value: one that converts, so it is no typo the default
    // silently replaces. The valid options before the bad ones stay in force (a bad value is
    // ignored, not taken), so every run is three frames on the fixed clock. A run whose round
    // ends in every frame draws nothing; the others save their last frame.
    struct Case {
        const char* what;
        std::string window;                              // [window] lines
        std::string camera;                              // [camera] lines
        std::vector<std::string> arguments;              // after the run's own
        std::vector<std::string> warnings;               // exactly these, in this order
        std::pair<int, int> frame;                       // size of the saved frame; (0, 0): nothing is drawn
        std::vector<std::pair<std::string, int>> lines;  // lines the values used print, and how often
    };
    const Case cases[] = {
        {"negative",
         "width = 128\nheight = 128\nstatic_chickens = -3\nanimated_chickens = -1\nsquirrels = -2\ntime = -10\n"
         "volume = -1\n",
         "fov = -30\nnear = -1\nfar = -1\nyaw = -1e9\npitch = -100\nsensitivity = -1\n",
         {"--frames", "-3", "--fixed_dt", "-0.5", "--seed", "-1"},
         {option("--frames", "-3", "a frame count (0 or more)"),
          option("--fixed_dt", "-0.5", "a time step in seconds (0 to 3600)"),
          option("--seed", "-1", "an unsigned 32-bit seed"), window("static_chickens", "-3", "0"),
          window("animated_chickens", "-1", "0"), window("squirrels", "-2", "0"), window("time", "-10", "0"),
          window("volume", "-1", "0"), camera("fov", "-30", "60"), camera("near", "-1", "0.1"),
          camera("far", "-1", "100", "a distance beyond near (0.1)"), camera("yaw", "-1e+09", "0"),
          camera("pitch", "-100", "0"), camera("sensitivity", "-1", "0.1")},
         {0, 0},
         // No chickens: every frame is won before the round's no time at all is up.
         {{"*** You WIN! ***", 3}, {"*** You LOOSE! ***", 0}}},
        {"zero, and squirrels without chickens",
         "width = 128\nheight = 128\nstatic_chickens = 0\nanimated_chickens = 0\nsquirrels = 3\ntime = 0\nvolume = 0\n",
         "fov = 0\nnear = 0\nfar = 0\nyaw = 0\npitch = 0\nsensitivity = 0\n",
         {"--fixed_dt", "0", "--seed", "0"},
         {camera("fov", "0", "60"), camera("near", "0", "0.1"),
          camera("far", "0", "100", "a distance beyond near (0.1)"), camera("sensitivity", "0", "0.1")},
         {0, 0},
         {{"*** You WIN! ***", 3}}},
        {"huge",
         "width = 70000\nheight = -5\nstatic_chickens = 2000000000\nanimated_chickens = 99999999\n"
         "squirrels = 99999999999\ntime = 1e30\nvolume = 7\n",
         "fov = 1e9\nnear = 1e30\nyaw = 1e9\npitch = 1e9\nsensitivity = 1e30\n",
         {"--frames", "99999999999", "--fixed_dt", "1e30", "--seed", "99999999999"},
         {option("--frames", "99999999999", "a frame count (0 or more)"),
          option("--fixed_dt", "1e30", "a time step in seconds (0 to 3600)"),
          option("--seed", "99999999999", "an unsigned 32-bit seed"), window("static_chickens", "2000000000", "500"),
          window("animated_chickens", "99999999", "0", 0), window("squirrels", "99999999999", "0", 0),
          window("time", "1e+30", "3600"), window("volume", "7", "1"), camera("fov", "1e+09", "60"),
          // A near plane beyond the far one: the far one goes first, then near.
          camera("far", "100", "100", "a distance beyond near (1e+30)"),
          camera("near", "1e+30", "0.1", "a distance before far (100)"), camera("yaw", "1e+09", "0"),
          camera("pitch", "1e+09", "0"), camera("sensitivity", "1e+30", "0.1"),
          window("width", "70000", std::to_string(kLargestSide)), window("height", "-5", "128")},
         {kLargestSide, 128},
         {{"You have 3600 seconds left!", 1}, {"0 / 500 Chickens collected!", 1}}},
        {"nan, and counts that are no number",
         "width = -5\nheight = 99999999999\nstatic_chickens = inf\nsquirrels = nan\ntime = nan\nvolume = nan\n",
         everyCameraKey("nan"),
         {"--fixed_dt", "nan"},
         joined({option("--fixed_dt", "nan", "a time step in seconds (0 to 3600)"),
                 window("time", "nan", "the default 120"), window("volume", "nan", "the default 0.8")},
                joined(everyCameraKeyReplaced("nan"),
                       {window("width", "-5", "128"), window("height", "99999999999", std::to_string(kLargestSide))})),
         {128, kLargestSide},
         {{"You have 120 seconds left!", 1}, {"0 / 5 Chickens collected!", 1}}},
        {"inf",
         "width = 0\nheight = 0\ntime = inf\nvolume = inf\n",
         everyCameraKey("inf"),
         {"--fixed_dt", "inf"},
         joined({option("--fixed_dt", "inf", "a time step in seconds (0 to 3600)"), window("time", "inf", "3600"),
                 window("volume", "inf", "1")},
                joined(everyCameraKeyReplaced("inf"), {window("width", "0", "128"), window("height", "0", "128")})),
         {128, 128},
         {{"You have 3600 seconds left!", 1}}},
        {"-inf",
         "width = 128\nheight = 128\ntime = -inf\nvolume = -inf\n",
         everyCameraKey("-inf"),
         {"--fixed_dt", "-inf"},
         joined({option("--fixed_dt", "-inf", "a time step in seconds (0 to 3600)"), window("time", "-inf", "0"),
                 window("volume", "-inf", "0")},
                everyCameraKeyReplaced("-inf")),
         {0, 0},
         // No time at all: every frame loses.
         {{"*** You LOOSE! ***", 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameTree tree(HENWARDEN_GAME_BINARY, "bad-settings");
        const fs::path scratch = makeScratchDirectory("bad-settings");
        tree.writeFile("assets/settings/window.ini", "[window]\nhud = false\n" + c.window);
        tree.writeFile("assets/settings/camera_front.ini", "[camera]\n" + c.camera);
        tree.writeFile("assets/settings/renderer_standard.ini", "[renderer]\n");
        const fs::path png = scratch / "frame.png";
        const bool drawn = c.frame != std::make_pair(0, 0);
        std::vector<std::string> arguments = {"--run_headless", "--frames", "3", "--fixed_dt", "0.016", "--seed", "7"};
        if (drawn) arguments.insert(arguments.end(), {"--filename", png.string()});
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        GameRunOptions options;
        options.environment = validationLogEnvironment(scratch / "layer", scratch / "validation.log");
        options.workingDirectory = scratch;
        options.timeout = std::chrono::seconds(300);

        const GameRun run = runGame(tree.executable(), arguments, options);

        ASSERT_FALSE(run.timedOut) << run.output;
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(settingsWarnings(run.output), c.warnings) << run.output;
        EXPECT_FALSE(hasValidationErrorOrWarning(run.output)) << run.output;
        EXPECT_EQ(readTextFile(scratch / "validation.log"), "");
        if (drawn) {
            const RgbaImage frame = readPng(png);
            EXPECT_EQ(std::make_pair(frame.width, frame.height), c.frame);
        }
        for (const auto& [line, count] : c.lines) EXPECT_EQ(countLines(run.output, line), count) << line;

        std::error_code ignored;
        fs::remove_all(scratch, ignored);
    }
}
