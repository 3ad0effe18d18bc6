#pragma once
// Hearing what the game played: OpenAL Soft's "wave" backend writes everything it mixes into a
// WAV file, in real time by its own clock. These helpers point a process at that backend, read
// the file back (WAVE_FORMAT_EXTENSIBLE with 32-bit float or 16-bit samples) and look for a
// known sound in it.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

struct Recording {
    int sampleRate = 0;
    int channels = 0;
    std::vector<float> samples;  // interleaved, -1..1

    size_t frames() const { return channels > 0 ? samples.size() / size_t(channels) : 0; }
    float at(size_t frame, int channel) const { return samples[frame * size_t(channels) + size_t(channel)]; }
    std::vector<float> mono() const;  // the channels summed
};

// Environment that sends a process's OpenAL output to `recording`: ALSOFT_DRIVERS=wave and
// ALSOFT_CONF naming a config file written into `directory`, mixing at `sampleRate` in stereo.
std::vector<std::pair<std::string, std::string>> waveBackendEnvironment(const std::filesystem::path& directory,
                                                                        const std::filesystem::path& recording,
                                                                        int sampleRate = 22050);

// False (with the reason) when the file is missing or not a WAV file this reader knows.
bool readRecording(const std::filesystem::path& path, Recording& recording, std::string& error);

// A 16-bit mono WAV file's bytes, as our generator writes them.
std::vector<uint8_t> monoWavBytes(int sampleRate, const std::vector<int16_t>& samples);

// Best normalised cross-correlation of `pattern` with `signal` over start offsets [from, to]:
// 1 where the signal holds exactly a scaled copy of the pattern, near 0 where it holds something
// else. `where` receives the best offset.
double bestMatch(const std::vector<float>& signal, const std::vector<float>& pattern, size_t from, size_t to,
                 size_t* where = nullptr);
// Root mean square of signal[from, to).
double rms(const std::vector<float>& signal, size_t from, size_t to);
