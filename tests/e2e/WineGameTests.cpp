// The Windows build played under Wine on the same Vulkan driver: the package unpacked into a fresh
// folder finds its assets and plays headless like the Linux build, and the scripted round the
// Linux build wins is won with the same console lines and nearly the same last frame.
// Needs the Windows build (scripts/build-windows.sh); skipped when its package is not there.
#include "GameRunner.h"
#include "TestGame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

const fs::path kWindowsBuild = HENWARDEN_WINDOWS_BUILD;
const fs::path kPackage = kWindowsBuild / "henwarden-windows-x64.zip";
const WineRunner kWine{fs::path(HENWARDEN_SOURCE_DIR) / "tests/windows/wine.sh", kWindowsBuild / "wine-prefix"};

// The package unpacked once per test run into a fresh folder outside the repository (inside it,
// the asset search would also find the repository's own assets); its bin/henwarden.exe.
const fs::path& unpackedGame()
{
    static const fs::path executable = [] {
        const fs::path folder = makeScratchDirectory("windows-package");
        const GameRun unzip = runGame("/usr/bin/unzip", {"-q", kPackage.string(), "-d", folder.string()});
        if (unzip.exitCode != 0) return fs::path();
        return folder / "bin" / "henwarden.exe";
    }();
    return executable;
}

// The console's lines with the folder the game's assets were found in written as <root> and the
// folder it saved its frame in as <out>, so that two copies of the game in different folders print
// the same lines. A Windows build names those folders with a drive letter and backslashes (Wine
// shows the Linux file system as drive Z:), and ends its lines with CR LF.
std::vector<std::string> linesOf(const std::string& output, const fs::path& root, const fs::path& out, bool windows)
{
    const std::string drive = windows ? "Z:" : "";
    const std::vector<std::pair<std::string, std::string>> folders = {{drive + root.generic_string(), "<root>"},
                                                                      {drive + out.generic_string(), "<out>"}};
    std::vector<std::string> lines;
    std::istringstream stream(output);
    for (std::string line; std::getline(stream, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (windows) std::replace(line.begin(), line.end(), '\\', '/');
        for (const auto& [folder, name] : folders)
            for (size_t at = line.find(folder); at != std::string::npos; at = line.find(folder, at))
                line.replace(at, folder.size(), name);
        lines.push_back(line);
    }
    return lines;
}

int countLinesStartingWith(const std::vector<std::string>& lines, const std::string& start)
{
    return static_cast<int>(
        std::count_if(lines.begin(), lines.end(), [&](const std::string& line) { return line.rfind(start, 0) == 0; }));
}

#define SKIP_WITHOUT_WINDOWS_BUILD()                                                                                   \
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (source scripts/display.sh)";           \
    if (!fs::exists(kPackage)) GTEST_SKIP() << "no Windows package: make it with scripts/build-windows.sh"

}  // namespace

TEST(WindowsPackage, UnpackedIntoAFreshFolderPlaysHeadlessAsTheLinuxBuildDoes)
{
    SKIP_WITHOUT_WINDOWS_BUILD();
    ASSERT_FALSE(unpackedGame().empty()) << "could not unpack " << kPackage;
    const fs::path scratch = makeScratchDirectory("windows-headless");
    const std::vector<std::string> arguments = {"--run_headless", "--frames", "300", "--fixed_dt",
                                                "0.016",          "--seed",   "7"};
    GameRunOptions options;
    options.timeout = std::chrono::seconds(600);
    options.workingDirectory = scratch;

    std::vector<std::string> windowsArguments = {"--prefix", kWine.prefix.string(), unpackedGame().string()};
    windowsArguments.insert(windowsArguments.end(), arguments.begin(), arguments.end());
    fs::create_directories(scratch / "windows");
    fs::create_directories(scratch / "linux");
    windowsArguments.insert(windowsArguments.end(), {"--filename", "Z:" + (scratch / "windows/last.png").string()});
    const GameRun windows = runGame(kWine.script, windowsArguments, options);

    // The Linux build's run: the same game, with OpenAL Soft's null output, which it treats as no
    // device, as Wine has none here.
    std::vector<std::string> linuxArguments = arguments;
    linuxArguments.insert(linuxArguments.end(), {"--filename", (scratch / "linux/last.png").string()});
    options.environment = {{"ALSOFT_DRIVERS", "null"}};
    const GameRun linux = runGame(HENWARDEN_GAME_BINARY, linuxArguments, options);

    ASSERT_FALSE(windows.timedOut) << windows.output;
    EXPECT_EQ(windows.exitCode, 0) << windows.output;
    EXPECT_EQ(linux.exitCode, 0) << linux.output;
    // No sound device under Wine: one INFO line, and the game goes on to its last frame.
    const std::vector<std::string> windowsLines =
        linesOf(windows.output, unpackedGame().parent_path().parent_path(), scratch / "windows", true);
    EXPECT_EQ(countLinesStartingWith(windowsLines, "INFO:    No sound device: the game runs without sound"), 1)
        << windows.output;
    EXPECT_EQ(windowsLines, linesOf(linux.output, repositoryRoot(), scratch / "linux", false));
    const RgbaImage last = readPng(scratch / "windows/last.png");
    EXPECT_GT(last.width, 0) << "no last frame saved";
    std::error_code ignored;
    fs::remove_all(scratch, ignored);
}

TEST(WindowsPackage, TheScriptedRoundIsWonUnderWineWithTheLinuxBuildsLinesAndPicture)
{
    SKIP_WITHOUT_WINDOWS_BUILD();
    ASSERT_FALSE(unpackedGame().empty()) << "could not unpack " << kPackage;
    const Window window{128, 128, 1, 0, 0, 120.0f};
    const std::string script = std::string(kToTheChickenScript) + kIntoThePenScript;
    TestGame windowsGame("windows-win", window, unpackedGame(), kWine);
    TestGame linuxGame("linux-win", window);
    const GameRun windows = windowsGame.play(170, 2887, script, "last.png");
    const GameRun linux = linuxGame.play(170, 2887, script, "last.png");

    ASSERT_FALSE(windows.timedOut) << windows.output;
    EXPECT_EQ(windows.exitCode, 0) << windows.output;
    EXPECT_EQ(countLines(windows.output, "*** You WIN! ***"), 1) << windows.output;
    EXPECT_EQ(linesOf(windows.output, windowsGame.tree.root(), windowsGame.scratch, true),
              linesOf(linux.output, linuxGame.tree.root(), linuxGame.scratch, false));
    // The same driver draws both: the pictures agree as the screenshot tests' same views do.
    const RgbaImage windowsFrame = windowsGame.image("last.png");
    const RgbaImage linuxFrame = linuxGame.image("last.png");
    ASSERT_GT(windowsFrame.width, 0) << "no last frame saved";
    EXPECT_LT(shareOfDifferentPixels(windowsFrame, linuxFrame), 0.05);
}
