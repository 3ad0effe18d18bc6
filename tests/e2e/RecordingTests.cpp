// A session recorded with --record and played again with --input: the same console, frame for
// frame, and the same last picture, also when the recording was cut off.
#include "GameRunner.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// A restart, walking, a pick-up and a drop, a pause and its end and a resize, on the real clock:
// its steps vary from frame to frame. Rounds last half a second (see the window settings below),
// so after the restart one runs out however fast the frames come, and a slow machine runs out
// many: each frame is then a round of its own.
const char* const kSession = "0 mouse 900 250\n"  // towards the pen, looking down
                             "3 down R\n"
                             "4 up R\n"
                             "5 down W\n"
                             "40 up W\n"
                             "41 down E\n"
                             "42 up E\n"
                             "50 down E\n"
                             "51 up E\n"
                             "55 down P\n"
                             "56 up P\n"
                             "60 down P\n"
                             "61 up P\n"
                             "65 resize 288 216\n"
                             "250 down ESC\n";

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The console without the lines only a replay prints: that it is one, and what it skipped.
std::vector<std::string> gameLines(const std::string& output)
{
    std::vector<std::string> kept;
    for (const std::string& line : linesOf(output))
        if (line.rfind("INFO:    Replaying '", 0) != 0 && line.rfind("WARNING: Input script '", 0) != 0)
            kept.push_back(line);
    return kept;
}

struct RecordingGame {
    GameTree tree{HENWARDEN_GAME_BINARY, "recording"};
    fs::path scratch = makeScratchDirectory("recording");

    RecordingGame()
    {
        tree.writeFile("assets/settings/window.ini", "[window]\nwidth = 320\nheight = 240\nstatic_chickens = 4\n"
                                                     "animated_chickens = 1\nsquirrels = 1\ntime = 0.5\nhud = false\n");
    }
    ~RecordingGame()
    {
        std::error_code ignored;
        fs::remove_all(scratch, ignored);
    }
    GameRun run(std::vector<std::string> arguments) const
    {
        GameRunOptions options;
        options.timeout = std::chrono::seconds(400);
        options.workingDirectory = scratch;
        arguments.insert(arguments.begin(), "--run_headless");
        return runGame(tree.executable(), arguments, options);
    }
};

}  // namespace

TEST(Recording, AReplayPrintsTheSameLinesAndEndsOnTheSamePicture)
{
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (source scripts/display.sh)";
    RecordingGame game;
    const fs::path script = game.scratch / "session.txt";
    const fs::path recording = game.scratch / "recording.txt";
    std::ofstream(script) << kSession;

    // One picture path for both runs: its name is part of the console output compared below.
    const fs::path png = game.scratch / "last.png";
    // The frame limit is out of reach: the script's ESC ends the run.
    const GameRun recorded = game.run(
        {"--frames", "100000", "--input", script.string(), "--record", recording.string(), "--filename", png.string()});
    ASSERT_FALSE(recorded.timedOut) << recorded.output;
    ASSERT_EQ(recorded.exitCode, 0) << recorded.output;
    const std::vector<std::string> recordedLines = gameLines(recorded.output);
    EXPECT_NE(recorded.output.find("*** You LOOSE! ***"), std::string::npos) << "the round ran out\n"
                                                                             << recorded.output;
    const RgbaImage recordedImage = readPng(png);

    const std::string written = readTextFile(recording);
    EXPECT_NE(written.find("\nrecording version="), std::string::npos) << written.substr(0, 300);
    EXPECT_NE(written.find("\n250 down ESC\n"), std::string::npos);
    EXPECT_NE(written.find("\n65 resize 288 216\n"), std::string::npos);

    const GameRun replayed = game.run({"--input", recording.string(), "--filename", png.string()});
    ASSERT_FALSE(replayed.timedOut) << replayed.output;
    ASSERT_EQ(replayed.exitCode, 0) << replayed.output;
    const std::string announcement =
        "INFO:    Replaying '" + recording.string() + "': live input is ignored except ESC";
    EXPECT_NE(replayed.output.find(announcement), std::string::npos) << replayed.output;
    EXPECT_EQ(gameLines(replayed.output), recordedLines) << "recorded:\n"
                                                         << recorded.output << "\nreplayed:\n"
                                                         << replayed.output;

    const RgbaImage replayedImage = readPng(png);
    ASSERT_EQ(recordedImage.width, 288);
    EXPECT_EQ(replayedImage.width, recordedImage.width);
    EXPECT_EQ(replayedImage.height, recordedImage.height);
    EXPECT_TRUE(replayedImage.pixels == recordedImage.pixels) << "the last pictures differ";

    // Cut anywhere after its header (a recorder killed mid-write), the recording plays up to the
    // cut and ends as ESC would: what it printed is the start of what the whole replay printed.
    std::random_device device;
    const size_t headerEnd = written.find('\n', written.find("recording version=")) + 1;
    const size_t cut = std::uniform_int_distribution<size_t>(headerEnd, written.size() - 1)(device);
    const fs::path cutRecording = game.scratch / "cut.txt";
    std::ofstream(cutRecording, std::ios::binary) << written.substr(0, cut);
    const GameRun cutRun = game.run({"--input", cutRecording.string()});
    ASSERT_FALSE(cutRun.timedOut) << "cut at byte " << cut << "\n" << cutRun.output;
    ASSERT_EQ(cutRun.exitCode, 0) << "cut at byte " << cut << "\n" << cutRun.output;
    std::vector<std::string> cutLines = gameLines(cutRun.output);
    ASSERT_FALSE(cutLines.empty());
    EXPECT_EQ(cutLines.back(), "Thank you for playing! :)") << "cut at byte " << cut;
    cutLines.pop_back();
    ASSERT_LE(cutLines.size(), recordedLines.size()) << "cut at byte " << cut;
    EXPECT_TRUE(std::equal(cutLines.begin(), cutLines.end(), recordedLines.begin())) << "cut at byte " << cut << "\n"
                                                                                     << cutRun.output;
}

TEST(Recording, AReplayOnOtherAssetsWarnsOnceAndPlaysOn)
{
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (source scripts/display.sh)";
    RecordingGame game;
    const fs::path recording = game.scratch / "recording.txt";
    // Made by another build on other assets; its seed and size still hold.
    std::ofstream(recording) << "recording version=0.0.1 assets=0123456789abcdef seed=7 width=200 height=150\n"
                                "0 dt 0.02\n1 dt 0.02\n2 dt 0.02\n";
    const fs::path png = game.scratch / "other.png";
    const GameRun run = game.run({"--input", recording.string(), "--filename", png.string()});
    ASSERT_FALSE(run.timedOut) << run.output;
    EXPECT_EQ(run.exitCode, 0) << run.output;
    size_t warnings = 0;
    for (const std::string& line : linesOf(run.output)) warnings += line.rfind("WARNING:", 0) == 0 ? 1 : 0;
    EXPECT_EQ(warnings, 1u) << run.output;
    EXPECT_NE(run.output.find("WARNING: The recording '" + recording.string() + "' was made with version 0.0.1"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(readPng(png).width, 200) << "the recorded window size";
}
