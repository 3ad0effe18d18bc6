#pragma once
// The game as the end-to-end tests play it: a private copy with chosen window settings, the
// camera the scripts expect, headless runs with the fixed clock, and the scripted round that is
// won by honest play. Shared by the Linux runs and the Windows build's runs under Wine.
#include "GameRunner.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Window {
    int width = 256;
    int height = 256;
    int staticChickens = 4;
    int animatedChickens = 1;
    int squirrels = 1;
    float time = 120.0f;
    bool hud = true;  // off for the pictures that measure the scene alone
    bool fullscreen = false;
};

std::string windowIni(const Window& w)
{
    std::ostringstream ini;
    ini << "[window]\nwidth = " << w.width << "\nheight = " << w.height
        << "\nfullscreen = " << (w.fullscreen ? "true" : "false") << "\ntitle = test\n"
        << "static_chickens = " << w.staticChickens << "\nanimated_chickens = " << w.animatedChickens
        << "\nsquirrels = " << w.squirrels << "\ntime = " << w.time << "\nhud = " << (w.hud ? "true" : "false") << "\n";
    return ini.str();
}

// The scripts below turn from the key's default heading, along +x, whatever the shipped file says.
const char* const kCameraIni = "[camera]\nfov = 60\nnear = 0.1\nfar = 100\nyaw = 0\npitch = 0\n";

// How a Windows build of the game is run: through tests/windows/wine.sh in a Wine prefix.
struct WineRunner {
    fs::path script;
    fs::path prefix;
};

// A private copy of the game with the shipped renderer settings and our own window and camera:
// the Linux build's, or a Windows build's run under Wine (with the DLLs beside its executable).
struct TestGame {
    GameTree tree;
    fs::path scratch;
    std::optional<WineRunner> wine;
    std::string fixedDt = "0.016";  // seconds per frame

    TestGame(const std::string& name, const Window& window, const fs::path& binary = HENWARDEN_GAME_BINARY,
             std::optional<WineRunner> wineRunner = std::nullopt)
        : tree(binary, name), scratch(makeScratchDirectory(name)), wine(std::move(wineRunner))
    {
        if (wine) {
            std::error_code ignored;
            for (const auto& entry : fs::directory_iterator(binary.parent_path(), ignored))
                if (entry.path().extension() == ".dll")
                    fs::copy_file(entry.path(), tree.root() / entry.path().filename(),
                                  fs::copy_options::overwrite_existing);
        }
        tree.writeFile("assets/settings/window.ini", windowIni(window));
        tree.writeFile("assets/settings/camera_front.ini", kCameraIni);
        tree.writeFile("assets/settings/renderer_standard.ini",
                       readTextFile(repositoryRoot() / "assets/settings/renderer_standard.ini"));
    }
    ~TestGame()
    {
        std::error_code ignored;
        fs::remove_all(scratch, ignored);
    }

    // Headless run with the fixed clock and seed; `script` (scripted input) and the capture are optional.
    std::vector<std::string> arguments(int frames, uint32_t seed, const std::string& script = {},
                                       const std::string& capture = {}) const
    {
        std::vector<std::string> args = {"--run_headless", "--frames", std::to_string(frames), "--fixed_dt",
                                         fixedDt,          "--seed",   std::to_string(seed)};
        if (!script.empty()) {
            const fs::path path = scratch / "input.txt";
            std::ofstream(path) << script;
            args.insert(args.end(), {"--input", pathArgument(path)});
        }
        if (!capture.empty()) args.insert(args.end(), {"--filename", pathArgument(scratch / capture)});
        return args;
    }

    // Wine shows the Linux file system as drive Z:.
    std::string pathArgument(const fs::path& path) const { return wine ? "Z:" + path.string() : path.string(); }

    GameRun play(int frames, uint32_t seed, const std::string& script = {}, const std::string& capture = {}) const
    {
        GameRunOptions options;
        options.timeout = std::chrono::seconds(240);
        options.workingDirectory = scratch;
        if (!wine) return runGame(tree.executable(), arguments(frames, seed, script, capture), options);
        std::vector<std::string> args = {"--prefix", wine->prefix.string(), tree.executable().string()};
        const std::vector<std::string> gameArgs = arguments(frames, seed, script, capture);
        args.insert(args.end(), gameArgs.begin(), gameArgs.end());
        return runGame(wine->script, args, options);
    }

    RgbaImage image(const std::string& capture) const { return readPng(scratch / capture); }
};

// How many whole lines of `output` are exactly `line`.
int countLines(const std::string& output, const std::string& line)
{
    int count = 0;
    std::istringstream lines(output);
    for (std::string current; std::getline(lines, current);) count += current == line ? 1 : 0;
    return count;
}

// Seed 2887 puts the first spawn, the only chicken's, at about (1.85, 9.2): in front of the pen's
// open gate, 4 units ahead of the player's start at (2, 5). The script plays it as a player would.
const char* const kToTheChickenScript =
    "1 mouse 900 250\n"  // turn from +x to +z, towards the pen, and look down at the ground
    "75 down W\n"        // landed: walk up to the chicken
    "94 up W\n"
    "96 down E\n"  // pick it up
    "97 up E\n"
    "100 mouse 0 -250\n";                              // look ahead again, the chicken carried in front of the eyes
const char* const kIntoThePenScript = "101 down W\n";  // through the gate

// Share of pixels where any channel differs by more than `tolerance`.
double shareOfDifferentPixels(const RgbaImage& a, const RgbaImage& b, int tolerance = 24)
{
    if (a.pixels.size() != b.pixels.size() || a.pixels.empty()) return 1.0;
    size_t different = 0;
    const size_t count = a.pixels.size() / 4;
    for (size_t i = 0; i < count; ++i)
        for (int c = 0; c < 3; ++c)
            if (std::abs(a.pixels[i * 4 + c] - b.pixels[i * 4 + c]) > tolerance) {
                ++different;
                break;
            }
    return double(different) / double(count);
}

}  // namespace
