// The whole game, run headless for a few frames exactly as automatic testing runs it, each from a
// private copy with the shipped settings (removed again however the test ends).
#include "GameRunner.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace fs = std::filesystem;

TEST(GameRun, HeadlessRunIsCleanAndShowsTheSky)
{
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (source scripts/display.sh)";
    const GameTree game(HENWARDEN_GAME_BINARY, "game-run");
    game.copyShippedSettings();
    const fs::path& scratch = game.root();
    const fs::path png = scratch / "out.png";
    const fs::path validationLog = scratch / "validation.log";
    GameRunOptions options;
    options.environment = validationLogEnvironment(scratch / "layer", validationLog);
    options.workingDirectory = scratch;
    options.timeout = std::chrono::seconds(240);

    const GameRun result =
        runGame(game.executable(), {"--run_headless", "--frames", "30", "--filename", png.string()}, options);

    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_TRUE(containsLines(result.output, bannerLines())) << result.output;
    EXPECT_TRUE(containsLines(result.output, {"Thank you for playing! :)"})) << result.output;
    EXPECT_FALSE(hasValidationErrorOrWarning(result.output)) << result.output;
    EXPECT_EQ(readTextFile(validationLog), "") << "objects left alive or late validation messages";

    // The farm covers much of the frame; wherever it does not, the clear colour shows.
    const RgbaImage image = readPng(png);
    ASSERT_GT(image.width, 0) << "no frame capture at " << png;
    const ClearColour clear = clearColourAsStored();
    EXPECT_GE(shareOfPixelsNear(image, clear.r, clear.g, clear.b, 2), 0.05);
}

TEST(GameRun, ScriptedEscapeAndTheFixedClockDriveTheRealGame)
{
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (source scripts/display.sh)";
    const GameTree game(HENWARDEN_GAME_BINARY, "game-scripted");
    game.copyShippedSettings();
    const fs::path& scratch = game.root();
    const fs::path script = scratch / "quit.txt";
    std::ofstream(script) << "# leave through the game's own ESC handling\n1 down ESC\n2 up ESC\n";
    GameRunOptions options;
    options.workingDirectory = scratch;
    options.timeout = std::chrono::seconds(240);

    // The frame limit is out of reach: only the scripted ESC can end this run in time. A step
    // longer than the round (120 s) makes the very first frame lose on time, which a live clock
    // could not do within a few frames.
    const GameRun result = runGame(
        game.executable(),
        {"--run_headless", "--frames", "1000000", "--fixed_dt", "200", "--seed", "7", "--input", script.string()},
        options);

    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("*** You LOOSE! ***"), std::string::npos) << result.output;
    EXPECT_TRUE(containsLines(result.output, {"Thank you for playing! :)"})) << result.output;
}

TEST(GameRun, ColdAndWarmShaderCachesGiveTheSameRunAndTheSamePicture)
{
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (source scripts/display.sh)";
    const GameTree game(HENWARDEN_GAME_BINARY, "game-cache");
    game.copyShippedSettings();
    const fs::path& scratch = game.root();
    const fs::path cache = scratch / "cache";
    GameRunOptions options;
    options.workingDirectory = scratch;
    options.timeout = std::chrono::seconds(240);
    // The game's own folder below a private XDG_CACHE_HOME, never the user's.
    options.environment = {{"XDG_CACHE_HOME", cache.string()}};
    // One picture path for every run: its name is part of the console output compared below.
    const fs::path png = scratch / "frame.png";
    const auto run = [&](const std::string& name) {
        GameRun result = runGame(
            game.executable(),
            {"--run_headless", "--frames", "3", "--fixed_dt", "0.016", "--seed", "7", "--filename", png.string()},
            options);
        EXPECT_FALSE(result.timedOut) << name << "\n" << result.output;
        EXPECT_EQ(result.exitCode, 0) << name << "\n" << result.output;
        return std::make_pair(result.output, readPng(png));
    };

    const auto [coldOutput, coldImage] = run("cold");
    const fs::path shaders = cache / "henwarden" / "shaders";
    ASSERT_TRUE(fs::is_directory(shaders)) << "the cold start fills the cache";
    // Six GLSL files make five distinct stages (the object shaders share one fragment shader),
    // plus the framework's own pipeline from memory.
    EXPECT_GE(std::distance(fs::directory_iterator(shaders), fs::directory_iterator()), 5);
    EXPECT_TRUE(fs::is_regular_file(cache / "henwarden" / "pipelines.bin"));

    const auto [warmOutput, warmImage] = run("warm");
    EXPECT_EQ(warmOutput, coldOutput) << "every console line stays, the compiler's included";
    EXPECT_EQ(warmImage.pixels, coldImage.pixels);

    // A damaged entry is compiled again, and the run is the same once more.
    for (const auto& entry : fs::directory_iterator(shaders)) fs::resize_file(entry.path(), 10);
    const auto [repairedOutput, repairedImage] = run("repaired");
    EXPECT_EQ(repairedOutput, coldOutput);
    EXPECT_EQ(repairedImage.pixels, coldImage.pixels);
}
