// The entry point on its own (no game): start-up, the frame loop's automation options, the
// frame capture and a clean shutdown, checked on the real binary under the X server.
#include "GameRunner.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace fs = std::filesystem;

namespace {

class BareLoop : public testing::Test {
protected:
    void SetUp() override
    {
        if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (source scripts/display.sh)";
        scratch = makeScratchDirectory(testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    void TearDown() override
    {
        std::error_code ignored;
        if (!scratch.empty()) fs::remove_all(scratch, ignored);
    }

    // A run whose validation messages, leaks included, land in validationLog.
    GameRun run(const fs::path& executable, const std::vector<std::string>& arguments)
    {
        GameRunOptions options;
        options.environment = validationLogEnvironment(scratch / "layer", validationLog());
        options.workingDirectory = scratch;
        return runGame(executable, arguments, options);
    }
    fs::path validationLog() const { return scratch / "validation.log"; }

    fs::path scratch;
};

void expectUniformClearColour(const RgbaImage& image, int width, int height)
{
    EXPECT_EQ(image.width, width);
    EXPECT_EQ(image.height, height);
    const ClearColour clear = clearColourAsStored();
    EXPECT_EQ(shareOfPixelsNear(image, clear.r, clear.g, clear.b, 2), 1.0);
}

}  // namespace

TEST_F(BareLoop, HeadlessRunPresentsTheClearColourAndShutsDownClean)
{
    const fs::path png = scratch / "out.png";
    const GameRun result = run(HENWARDEN_BARE_BINARY, {"--run_headless", "--frames", "30", "--filename", png.string()});

    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(result.exitCode, 0) << result.output;
    // Nothing comes before the banner when no game objects are linked in.
    EXPECT_EQ(result.output.rfind(bannerLines().front() + "\n", 0), 0u) << result.output;
    EXPECT_TRUE(containsLines(result.output, bannerLines())) << result.output;
    EXPECT_TRUE(containsLines(result.output, {"Thank you for playing! :)"})) << result.output;
    EXPECT_FALSE(hasValidationErrorOrWarning(result.output)) << result.output;
    EXPECT_EQ(readTextFile(validationLog()), "");
    expectUniformClearColour(readPng(png), 800, 800);
}

TEST_F(BareLoop, SettingsFilesAndReplacementsShapeTheWindowAndFrame)
{
    GameTree tree(HENWARDEN_BARE_BINARY, "bare-settings");
    // Not square, so a capture that mixes up rows and columns shows.
    tree.writeFile("assets/settings/window.ini", "[window]\nwidth = 320\nheight = 200\ntitle = Test farm\n");
    // Only the replacement files exist: loading the default paths would print a failure line.
    tree.writeFile("assets/settings/camera_test.ini", "[camera]\nfov = 75\n");
    tree.writeFile("assets/settings/renderer_test.ini", "[renderer]\ndepthtest = false\nwireframe = true\n");
    const fs::path png = scratch / "small.png";
    // A visible window this time: --frames closes it without --run_headless.
    const GameRun result = run(tree.executable(), {"--frames", "3", "--filename", png.string(), "--init_camera",
                                                   "assets/settings/camera_test.ini", "--init_renderer",
                                                   "assets/settings/renderer_test.ini"});

    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(result.output.find("Failed to load"), std::string::npos) << result.output;
    EXPECT_FALSE(hasValidationErrorOrWarning(result.output)) << result.output;
    // Without depth testing the depth image is still made, and must still be destroyed.
    EXPECT_EQ(readTextFile(validationLog()), "");
    expectUniformClearColour(readPng(png), 320, 200);
}

TEST_F(BareLoop, ZeroFramesShutsDownAtOnceAndAMissingCaptureIsAFailure)
{
    const fs::path png = scratch / "never.png";
    const GameRun result = run(HENWARDEN_BARE_BINARY, {"--run_headless", "--frames", "0", "--filename", png.string()});

    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_TRUE(containsLines(result.output, {"Thank you for playing! :)"})) << result.output;
    EXPECT_NE(result.output.find("ERROR:   Frame capture: no frame was presented"), std::string::npos) << result.output;
    EXPECT_EQ(result.exitCode, 1) << result.output;
    EXPECT_FALSE(fs::exists(png));
    EXPECT_EQ(readTextFile(validationLog()), "");
}

TEST_F(BareLoop, InputScriptProblemsAndMissingSettings)
{
    // No settings files at all: the window falls back to 800 x 800.
    GameTree tree(HENWARDEN_BARE_BINARY, "bare-input");
    const fs::path script = scratch / "play.txt";
    std::ofstream(script) << "# a comment\n2 down Q\n3 down W\n40 up W\n";
    const fs::path png = scratch / "defaults.png";
    // --run_headless alone runs its default number of frames, past every scripted event.
    const GameRun played =
        run(tree.executable(), {"--run_headless", "--input", script.string(), "--filename", png.string()});

    ASSERT_FALSE(played.timedOut) << played.output;
    EXPECT_EQ(played.exitCode, 0) << played.output;
    EXPECT_NE(
        played.output.find("WARNING: Input script '" + script.string() + "', line 2: unknown key 'Q'; line skipped"),
        std::string::npos)
        << played.output;
    expectUniformClearColour(readPng(png), 800, 800);

    const fs::path missing = scratch / "no-such-script.txt";
    const GameRun refused = run(tree.executable(), {"--run_headless", "--input", missing.string()});
    ASSERT_FALSE(refused.timedOut) << refused.output;
    EXPECT_NE(refused.exitCode, 0) << refused.output;
    EXPECT_NE(refused.output.find("ERROR:   Could not open the input script '" + missing.string() + "'"),
              std::string::npos)
        << refused.output;
    EXPECT_EQ(refused.output.find("Thank you for playing!"), std::string::npos) << refused.output;
}
