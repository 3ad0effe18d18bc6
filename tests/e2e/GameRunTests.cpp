// The whole game, run headless for a few frames exactly as automatic testing runs it.
#include "GameRunner.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace fs = std::filesystem;

TEST(GameRun, HeadlessRunIsCleanAndShowsTheSky)
{
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (source scripts/display.sh)";
    const fs::path scratch = makeScratchDirectory("game-run");
    const fs::path png = scratch / "out.png";
    const fs::path validationLog = scratch / "validation.log";
    GameRunOptions options;
    options.environment = validationLogEnvironment(scratch / "layer", validationLog);
    options.workingDirectory = scratch;
    options.timeout = std::chrono::seconds(240);

    const GameRun result =
        runGame(HENWARDEN_GAME_BINARY, {"--run_headless", "--frames", "30", "--filename", png.string()}, options);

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

    std::error_code ignored;
    fs::remove_all(scratch, ignored);
}

TEST(GameRun, ScriptedEscapeAndTheFixedClockDriveTheRealGame)
{
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (source scripts/display.sh)";
    const fs::path scratch = makeScratchDirectory("game-scripted");
    const fs::path script = scratch / "quit.txt";
    std::ofstream(script) << "# leave through the game's own ESC handling\n1 down ESC\n2 up ESC\n";
    GameRunOptions options;
    options.workingDirectory = scratch;
    options.timeout = std::chrono::seconds(240);

    // The frame limit is out of reach: only the scripted ESC can end this run in time. A step
    // longer than the round (120 s) makes the very first frame lose on time, which a live clock
    // could not do within a few frames.
    const GameRun result = runGame(
        HENWARDEN_GAME_BINARY,
        {"--run_headless", "--frames", "1000000", "--fixed_dt", "200", "--seed", "7", "--input", script.string()},
        options);

    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("*** You LOOSE! ***"), std::string::npos) << result.output;
    EXPECT_TRUE(containsLines(result.output, {"Thank you for playing! :)"})) << result.output;

    std::error_code ignored;
    fs::remove_all(scratch, ignored);
}
