#pragma once
// Running the real game binary from tests: a private tree with the test's own settings files,
// a run with arguments, environment and a time limit, and the helpers the checks need.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

struct GameRun {
    int exitCode = -1;       // the process's exit status; -1 when it was killed or died by a signal
    bool timedOut = false;   // killed after the time limit
    std::string output;      // standard output and standard error, interleaved as written
    long peakMemoryKiB = 0;  // the process's largest resident set, from the kernel's accounting
};

struct GameRunOptions {
    std::chrono::seconds timeout{120};
    std::vector<std::pair<std::string, std::string>> environment;  // added to the test's own
    // (XDG_CONFIG_HOME, unless named here, is an empty folder of the run's own)
    std::filesystem::path workingDirectory;  // empty: the test's own
};

struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // width * height * 4 bytes, rows top to bottom
};

// A copy of the game the settings of which a test chooses. The window settings path is fixed,
// so the tree is laid out like the repository: root/CMakeLists.txt (an empty marker that stops
// the asset search), root/<binary> (a copy: the game finds itself through /proc/self/exe,
// which resolves links), root/assets/models, root/assets/shaders and root/assets/sounds linked
// to the real ones, and root/assets/settings holding only what the test writes. Removed again on
// destruction.
class GameTree {
public:
    GameTree(const std::filesystem::path& binary, const std::string& name);
    ~GameTree();
    GameTree(const GameTree&) = delete;
    GameTree& operator=(const GameTree&) = delete;

    const std::filesystem::path& root() const { return rootDirectory; }
    const std::filesystem::path& executable() const { return executablePath; }
    // Writes root/<relativePath>, e.g. "assets/settings/window.ini".
    void writeFile(const std::string& relativePath, const std::string& contents) const;
    // Copies the repository's three settings files in, for a run that plays as shipped.
    void copyShippedSettings() const;

private:
    std::filesystem::path rootDirectory;
    std::filesystem::path executablePath;
};

// The repository the tests were built from (its assets folder is what GameTree links to).
std::filesystem::path repositoryRoot();
// A fresh empty directory under the system's temporary directory, for a test's output files.
std::filesystem::path makeScratchDirectory(const std::string& name);

GameRun runGame(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                const GameRunOptions& options = {});

// Environment that makes the Khronos validation layer write its errors and warnings, including
// objects still alive at vkDestroyDevice/vkDestroyInstance, to logFile. The game's own messenger
// is gone by then, so only this log sees leaks. Writes settingsDirectory/vk_layer_settings.txt.
std::vector<std::pair<std::string, std::string>>
validationLogEnvironment(const std::filesystem::path& settingsDirectory, const std::filesystem::path& logFile);
// The lines the game's debug messenger prints for validation errors and warnings.
bool hasValidationErrorOrWarning(const std::string& output);
// True when `lines` appear in `output` as consecutive whole lines.
bool containsLines(const std::string& output, const std::vector<std::string>& lines);
std::string readTextFile(const std::filesystem::path& path);

// Decodes a PNG to RGBA; an empty image when the file is missing or not a PNG.
RgbaImage readPng(const std::filesystem::path& path);
// Fraction of pixels whose red, green and blue each lie within `tolerance` of (r, g, b).
double shareOfPixelsNear(const RgbaImage& image, int r, int g, int b, int tolerance);

// The frame's clear colour (0.14, 0.4, 0.37) as the sRGB swapchain stores it: about (105, 170, 164).
struct ClearColour {
    int r = 0, g = 0, b = 0;
};
ClearColour clearColourAsStored();

// The welcome banner, line by line.
const std::vector<std::string>& bannerLines();
