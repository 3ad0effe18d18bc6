// What the game relies on in our sound files, read back with the game's own reader: each is a
// short 16-bit mono sound that starts and ends quietly, and the ambience loops without a click.
#include "audio/WavFile.h"

#include "SoundFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

int largestStep(const std::vector<int16_t>& samples)
{
    int largest = 0;
    for (size_t i = 1; i < samples.size(); ++i) largest = std::max(largest, std::abs(samples[i] - samples[i - 1]));
    return largest;
}

}  // namespace

TEST(SoundFacts, EverySoundIsShortMonoAndStartsAndEndsQuietly)
{
    for (const std::string& name : committedSoundNames()) {
        SCOPED_TRACE(name);
        WavSound sound;
        std::string error;
        ASSERT_TRUE(readWavFile(soundPath(name), sound, error)) << error;
        EXPECT_EQ(sound.sampleRate, 22050);
        const double seconds = double(sound.samples.size()) / sound.sampleRate;
        EXPECT_GT(seconds, 0.04);
        EXPECT_LT(seconds, name == "farm_ambience.wav" ? 10.0 : 1.5);
        // Loud enough to hear, never clipped.
        int peak = 0;
        for (int16_t s : sound.samples) peak = std::max(peak, std::abs(int(s)));
        EXPECT_GT(peak, 32767 / 8);
        EXPECT_LT(peak, 32767);
        // A sound that starts or stops away from zero clicks.
        if (name != "farm_ambience.wav") {
            EXPECT_LT(std::abs(sound.samples.front()), 400);
            EXPECT_LT(std::abs(sound.samples.back()), 400);
        }
    }
}

TEST(SoundFacts, TheAmbienceLoopsWithoutAClick)
{
    WavSound sound;
    std::string error;
    ASSERT_TRUE(readWavFile(soundPath("farm_ambience.wav"), sound, error)) << error;
    // The step from the last sample back to the first is no larger than the steps inside.
    const int seam = std::abs(sound.samples.front() - sound.samples.back());
    EXPECT_LE(seam, largestStep(sound.samples)) << "seam " << seam;
    EXPECT_LT(seam, 2000);
}
