// The engine playing into OpenAL Soft's wave backend: what it plays reaches the recording on the
// side the listener's orientation says, pause holds every voice, a broken file costs one line,
// volume 0 opens nothing, and OpenAL has no error pending at start-up or shutdown.
//
// OpenAL Soft reads its configuration once per process, so main() points the whole test binary
// at one recording file, which every device opened here rewrites.
#include "audio/AudioEngine.h"

#include "PortableTestSupport.h"
#include "SoundRecording.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Used for the tones, for the WAV headers and, through main(), for the wave backend. The first
// test insists the recording has this rate too, because it compares recorded frames with source
// samples directly.
constexpr int kRate = 22050;
// Both paths are empty until main() fills them in, so only code that runs inside a test may use
// them.
fs::path scratch;
fs::path recordingPath;

std::vector<int16_t> tone(double seconds, double hertz)
{
    // The length is cut to whole samples: 2.0 seconds at 22050 Hz give 44100. The peak of 12000
    // stays well below the 16-bit limit of 32767, so the cast cannot overflow.
    std::vector<int16_t> samples(size_t(seconds * kRate));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t(12000.0 * std::sin(2.0 * std::numbers::pi * hertz * double(i) / kRate));
    return samples;
}

std::string writeFile(const std::string& name, const std::vector<uint8_t>& bytes)
{
    const fs::path path = scratch / name;
    // The stream is a temporary that closes at the end of this statement, so the bytes are in the
    // file before the path is returned and an engine can load it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path.string();
}

void waitSeconds(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

}  // namespace

TEST(AudioEngine, PlaysOnTheListenersRightAndLeavesNoOpenAlError)
{
    const std::vector<int16_t> samples = tone(0.3, 660.0);
    const std::string file = writeFile("tone.wav", monoWavBytes(kRate, samples));

    AudioEngine engine;
    ASSERT_TRUE(engine.start(1.0f));
    const SoundId sound = engine.load(file);
    ASSERT_TRUE(sound.valid());
    // Facing +x with up along +y, the right is front × up = +z.
    engine.setListener(glm::vec3(0.0f), glm::vec3(1, 0, 0), glm::vec3(0, 1, 0));
    // Three units along +z lies straight to the right of a listener at the origin, so nearly all
    // the energy should land in channel 1.
    engine.playAt(sound, glm::vec3(0, 0, 3));
    EXPECT_EQ(engine.playingVoices(), 1);
    // Playback runs in real time. Twice the tone's 0.3 seconds lets all of it reach the recording;
    // shutting down earlier would cut it off.
    waitSeconds(0.6);
    engine.shutdown();
    EXPECT_FALSE(engine.isRunning());
    // Asked after shutdown(), so that errors raised while closing are covered as well.
    EXPECT_FALSE(engine.sawOpenAlError());

    Recording recording;
    std::string error;
    ASSERT_TRUE(readRecording(recordingPath, recording, error)) << error;
    ASSERT_EQ(recording.channels, 2);
    ASSERT_EQ(recording.sampleRate, kRate);
    // Sums of squared samples, so this compares energy: a ratio of 4 means the right side is about
    // twice as loud in amplitude. Squaring also keeps positive and negative samples from
    // cancelling.
    double left = 0.0, right = 0.0;
    for (size_t f = 0; f < recording.frames(); ++f) {
        left += double(recording.at(f, 0)) * recording.at(f, 0);
        right += double(recording.at(f, 1)) * recording.at(f, 1);
    }
    EXPECT_GT(right, 4.0 * left) << "left " << left << ", right " << right;
    // The tone itself, not just some noise, came out.
    std::vector<float> pattern(samples.begin(), samples.end());
    EXPECT_GT(bestMatch(recording.mono(), pattern, 0, recording.frames()), 0.95);
}

TEST(AudioEngine, PauseHoldsEveryVoiceAndResumesThem)
{
    // Two seconds far outlast the few calls below, so the voice that does not loop cannot run out
    // by itself and upset the counts.
    const std::string file = writeFile("long.wav", monoWavBytes(kRate, tone(2.0, 440.0)));
    AudioEngine engine;
    ASSERT_TRUE(engine.start(0.5f));
    const SoundId sound = engine.load(file);
    engine.startLoop(sound, 0.3f);
    engine.playAtListener(sound);
    EXPECT_EQ(engine.playingVoices(), 2);

    engine.setPaused(true);
    EXPECT_TRUE(engine.isPaused());
    EXPECT_EQ(engine.playingVoices(), 0);
    engine.playAt(sound, glm::vec3(1, 0, 0));  // nothing starts while paused
    EXPECT_EQ(engine.playingVoices(), 0);

    engine.setPaused(false);
    // Exactly 2 shows two things: the held voices carry on, and the playAt() made during the pause
    // was dropped rather than queued, which would have given 3.
    EXPECT_EQ(engine.playingVoices(), 2);
    engine.shutdown();
    EXPECT_FALSE(engine.sawOpenAlError());
}

TEST(AudioEngine, MissingOrBrokenFilesCostOneLineEachAndStaySilent)
{
    std::vector<uint8_t> stereo = monoWavBytes(kRate, tone(0.1, 440.0));
    // Byte 22 is the low byte of the header's channel count. Changing it from 1 to 2 leaves a file
    // that is well formed up to that point but not mono.
    stereo[22] = 2;
    const std::string broken = writeFile("stereo.wav", stereo);
    const std::string missing = (scratch / "missing.wav").string();

    AudioEngine engine;
    ASSERT_TRUE(engine.start(1.0f));
    // Capturing begins after start(), so anything printed while opening the device does not count
    // towards the two lines.
    testing::internal::CaptureStdout();
    const SoundId a = engine.load(broken);
    const SoundId b = engine.load(missing);
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(a.valid());
    EXPECT_FALSE(b.valid());
    // rfind() with position 0 can match only at the very beginning, which makes this a "starts
    // with" check. The second warning is searched with a leading newline, so it must begin a line
    // of its own.
    EXPECT_EQ(output.rfind("WARNING: Sound '" + broken + "' stays silent: not mono (2 channels)", 0), 0u) << output;
    EXPECT_NE(output.find("\nWARNING: Sound '" + missing + "' stays silent: not found"), std::string::npos) << output;
    EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 2) << output;

    // Callers do not have to check the ids: playing an invalid one must start no voice and raise
    // no OpenAL error.
    engine.playAt(a, glm::vec3(0.0f));
    engine.playAtListener(b);
    EXPECT_EQ(engine.playingVoices(), 0);
    engine.shutdown();
    EXPECT_FALSE(engine.sawOpenAlError());
}

TEST(AudioEngine, VolumeZeroOpensNoDeviceAndSaysNothing)
{
    // Earlier tests in the same process write this file, so it has to go first; otherwise its
    // existence at the end would say nothing about this engine.
    fs::remove(recordingPath);
    const std::string file = writeFile("tone.wav", monoWavBytes(kRate, tone(0.1, 440.0)));
    AudioEngine engine;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(engine.start(0.0f));
    // The file itself is good, so the invalid id below comes from the engine not running, and that
    // refusal must print nothing.
    const SoundId sound = engine.load(file);
    engine.playAtListener(sound);
    engine.shutdown();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_FALSE(sound.valid());
    EXPECT_FALSE(fs::exists(recordingPath)) << "the wave backend was opened";
}

int main(int argc, char** argv)
{
    // The process id keeps test binaries running at the same time out of each other's recordings.
    scratch = fs::temp_directory_path() / ("henwarden-audio-" + std::to_string(testsupport::processId()));
    fs::create_directories(scratch);
    recordingPath = scratch / "recording.wav";
    // Must happen before the first device is opened; OpenAL Soft would not notice variables set
    // later.
    for (const auto& [name, value] : waveBackendEnvironment(scratch, recordingPath, kRate))
        testsupport::setEnvironment(name, value);
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    std::error_code ignored;
    // The error_code overload does not throw, so a failed clean-up cannot replace the test result.
    fs::remove_all(scratch, ignored);
    return result;
}
