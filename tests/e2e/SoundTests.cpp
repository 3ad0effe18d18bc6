// The game's sound heard from outside: OpenAL Soft's wave backend records what a scripted run
// plays, and the game's sound log (HENWARDEN_SOUND_LOG) says in which frame it started each
// sound and when. The frames are checked exactly; the recording is checked around the logged
// times, which the backend follows in real time, give or take its mixing lag.
#include "GameRunner.h"
#include "SoundRecording.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path kGame = HENWARDEN_GAME_BINARY;
constexpr int kRate = 22050;

#define SKIP_WITHOUT_DISPLAY()                                                                                         \
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (source scripts/display.sh)"

struct LoggedSound {
    int frame = 0;
    double seconds = 0.0;
    std::string name;
};

std::vector<LoggedSound> readSoundLog(const fs::path& path)
{
    std::vector<LoggedSound> sounds;
    std::istringstream lines(readTextFile(path));
    for (LoggedSound sound; lines >> sound.frame >> sound.seconds >> sound.name;) sounds.push_back(sound);
    return sounds;
}

std::vector<LoggedSound> named(const std::vector<LoggedSound>& sounds, const std::string& name)
{
    std::vector<LoggedSound> found;
    for (const LoggedSound& sound : sounds)
        if (sound.name == name) found.push_back(sound);
    return found;
}

// The first `seconds` of one of our sound files: enough to know it by, and short enough to be
// recorded in full before the run ends.
std::vector<float> committedSound(const std::string& name, double seconds = 0.3)
{
    Recording sound;
    std::string error;
    EXPECT_TRUE(readRecording(repositoryRoot() / "assets" / "sounds" / (name + ".wav"), sound, error)) << error;
    sound.samples.resize(std::min(sound.samples.size(), size_t(seconds * kRate)));
    return sound.samples;
}

int countLinesStartingWith(const std::string& output, const std::string& prefix)
{
    int count = 0;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) count += line.rfind(prefix, 0) == 0 ? 1 : 0;
    return count;
}

// A private game with one hen and no squirrel, a short round and the given volume.
struct SoundGame {
    GameTree tree;
    fs::path scratch;

    SoundGame(const std::string& name, float time, const std::string& volume)
        : tree(kGame, name), scratch(makeScratchDirectory(name))
    {
        std::ostringstream window;
        window << "[window]\nwidth = 128\nheight = 128\nstatic_chickens = 1\nanimated_chickens = 0\nsquirrels = 0\n"
               << "time = " << time << "\nvolume = " << volume << "\n";
        tree.writeFile("assets/settings/window.ini", window.str());
        // The script turns from the key's default heading, along +x, whatever the shipped file says.
        tree.writeFile("assets/settings/camera_front.ini", "[camera]\nfov = 60\nnear = 0.1\nfar = 100\nyaw = 0\n");
        tree.writeFile("assets/settings/renderer_standard.ini",
                       readTextFile(repositoryRoot() / "assets/settings/renderer_standard.ini"));
    }
    ~SoundGame()
    {
        std::error_code ignored;
        fs::remove_all(scratch, ignored);
    }

    GameRun play(int frames, const std::string& script, std::vector<std::pair<std::string, std::string>> environment)
    {
        std::ofstream(scratch / "input.txt") << script;
        environment.push_back({"HENWARDEN_SOUND_LOG", (scratch / "sounds.log").string()});
        GameRunOptions options;
        options.timeout = std::chrono::seconds(300);
        options.workingDirectory = scratch;
        options.environment = std::move(environment);
        return runGame(tree.executable(),
                       {"--run_headless", "--frames", std::to_string(frames), "--fixed_dt", "0.016", "--seed", "2887",
                        "--input", (scratch / "input.txt").string()},
                       options);
    }
    fs::path recording() const { return scratch / "recording.wav"; }
    std::vector<std::pair<std::string, std::string>> recorded() const
    {
        return waveBackendEnvironment(scratch / "openal", recording(), kRate);
    }
};

// Seed 2887 puts the only hen in front of the pen's gate, 4 units ahead of the player's start;
// the script walks up to her, picks her up, looks ahead and puts her down again. The frames run
// faster than the clock they show, and the recording follows the clock of the wall: the actions
// are spaced so that their sounds do not run into each other (or into the last footstep) there.
const char* const kPickUpAndDropScript = "1 mouse 900 250\n"
                                         "75 down W\n"
                                         "94 up W\n"
                                         "150 down E\n"
                                         "151 up E\n"
                                         "180 mouse 0 -250\n"
                                         "280 down E\n"
                                         "281 up E\n";
constexpr int kPickUpFrame = 150, kDropFrame = 280;
// The round lasts 6.5 s at 0.016 s a frame: frame 406 is the first whose clock passes it.
constexpr float kRoundTime = 6.5f;
constexpr int kRoundEndFrame = 406;

}  // namespace

TEST(Sound, PickUpDropAndTheRoundsEndSoundInTheirFrames)
{
    SKIP_WITHOUT_DISPLAY();
    SoundGame game("sound-play", kRoundTime, "0.8");
    // The run goes on for a while after the round's end, so its sound is recorded before the game closes.
    const GameRun run = game.play(kRoundEndFrame + 200, kPickUpAndDropScript, game.recorded());
    ASSERT_FALSE(run.timedOut) << run.output;
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output.find("OpenAL reported"), std::string::npos) << "an OpenAL error at start-up or shutdown\n"
                                                                     << run.output;
    EXPECT_EQ(countLinesStartingWith(run.output, "*** You LOOSE! ***"), 1) << run.output;

    // The frames: exactly one of each, in the frame its action happened.
    const std::vector<LoggedSound> log = readSoundLog(game.scratch / "sounds.log");
    const struct {
        const char* name;
        int frame;
    } expected[] = {{"pick_up", kPickUpFrame}, {"drop", kDropFrame}, {"lose", kRoundEndFrame}};
    for (const auto& e : expected) {
        const std::vector<LoggedSound> found = named(log, e.name);
        ASSERT_EQ(found.size(), 1u) << e.name << "\n" << readTextFile(game.scratch / "sounds.log");
        EXPECT_EQ(found.front().frame, e.frame) << e.name;
    }
    // The ticks follow the countdown lines of the last seconds, one each.
    int countdownLines = 0;
    for (int s = 1; s <= 10; ++s)
        countdownLines += countLinesStartingWith(run.output, "You have " + std::to_string(s) + " seconds left!");
    EXPECT_EQ(named(log, "tick").size(), size_t(countdownLines));
    EXPECT_GE(countdownLines, 3);

    // The recording: each sound is there around its logged time, and the pick-up's sound is
    // nowhere before the pick-up.
    Recording recording;
    std::string error;
    ASSERT_TRUE(readRecording(game.recording(), recording, error)) << error;
    ASSERT_EQ(recording.sampleRate, kRate);
    // The backend writes whole blocks by its own clock: a sound lands at the start of the block
    // being mixed when it started, tens of milliseconds before its logged time, and further
    // before it when a busy machine made the backend fall behind and catch up. Hence a window
    // reaching further back than forward.
    const std::vector<float> heard = recording.mono();
    const auto sampleAt = [](double seconds) { return size_t(std::max(0.0, seconds) * kRate); };
    const double earlier = 0.75, later = 0.25;
    for (const auto& e : expected) {
        const double at = named(log, e.name).front().seconds;
        size_t where = 0;
        const double match =
            bestMatch(heard, committedSound(e.name), sampleAt(at - earlier), sampleAt(at + later), &where);
        // Other sounds overlap it (the carried hen protests while she is carried), so the match is
        // not perfect; a sound that is not there stays below 0.5 (checked for the pick-up below).
        EXPECT_GT(match, 0.6) << e.name << " logged at " << at << " s, best match at " << double(where) / kRate << " s";
    }
    const size_t beforePickUp = sampleAt(named(log, "pick_up").front().seconds - earlier);
    const std::vector<float> pickUp = committedSound("pick_up");
    EXPECT_LT(bestMatch(heard, pickUp, 0, beforePickUp > pickUp.size() ? beforePickUp - pickUp.size() : 0), 0.5)
        << "a pick-up sound before the pick-up";
    // Something plays all along, between and under the other sounds: the farm's ambience. Every
    // quarter second of the recording holds sound (the first and last moments aside, while the
    // backend starts and stops).
    const double recorded = double(heard.size()) / kRate;
    for (double from = 0.1; from + 0.25 < recorded - 0.3; from += 0.25)
        EXPECT_GT(rms(heard, sampleAt(from), sampleAt(from + 0.25)), 0.005) << "silence from " << from << " s";
}

TEST(Sound, VolumeZeroPlaysNothing)
{
    SKIP_WITHOUT_DISPLAY();
    SoundGame game("sound-mute", kRoundTime, "0");
    const GameRun run = game.play(kDropFrame + 5, kPickUpAndDropScript, game.recorded());
    ASSERT_FALSE(run.timedOut) << run.output;
    EXPECT_EQ(run.exitCode, 0) << run.output;
    // No device was opened, so the backend never wrote its file, and no sound started.
    EXPECT_FALSE(fs::exists(game.recording()));
    EXPECT_EQ(readTextFile(game.scratch / "sounds.log"), "");
    EXPECT_EQ(countLinesStartingWith(run.output, "INFO:    "), 0) << run.output;
}

TEST(Sound, WithoutADeviceTheGameRunsSilentlyAfterOneInfoLine)
{
    SKIP_WITHOUT_DISPLAY();
    // OpenAL Soft's null output, and a driver list naming nothing this OpenAL Soft has.
    for (const char* drivers : {"null", "nothing"}) {
        SCOPED_TRACE(drivers);
        SoundGame game("sound-none", kRoundTime, "1");
        const GameRun run = game.play(kDropFrame + 5, kPickUpAndDropScript, {{"ALSOFT_DRIVERS", drivers}});
        ASSERT_FALSE(run.timedOut) << run.output;
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(countLinesStartingWith(run.output, "INFO:    No sound device: the game runs without sound"), 1)
            << run.output;
        // Neither the libraries' complaints nor an error line per sound.
        EXPECT_EQ(run.output.find("AL lib"), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("ALSA lib"), std::string::npos) << run.output;
        EXPECT_EQ(countLinesStartingWith(run.output, "ERROR"), 0) << run.output;
        EXPECT_EQ(countLinesStartingWith(run.output, "WARNING"), 0) << run.output;
        EXPECT_TRUE(containsLines(run.output, {"Thank you for playing! :)"})) << run.output;
    }
}
