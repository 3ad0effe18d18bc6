#pragma once
// Reading the game's sound files: RIFF/WAVE, uncompressed 16-bit PCM, one channel. A sound file
// is never trusted: every size is checked against the bytes really there before anything is
// copied, so a broken file costs one report and a silent sound, never a crash or a huge buffer.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct WavSound {
    int sampleRate = 0;            // samples per second
    std::vector<int16_t> samples;  // mono, in playing order
};

// Limits that keep an absurd header from asking for absurd memory.
inline constexpr size_t kMaxWavFileBytes = 32u * 1024u * 1024u;  // about 12 minutes at 22 050 Hz
inline constexpr int kMinWavSampleRate = 8000;
inline constexpr int kMaxWavSampleRate = 192000;

// Decodes a whole file held in memory. On failure returns false with `error` saying what is
// wrong ("not a RIFF file", "truncated data chunk", ...); `sound` is then left empty.
bool parseWav(const uint8_t* bytes, size_t size, WavSound& sound, std::string& error);

// Reads and decodes the file at `path` (too large a file is refused before it is read).
bool readWavFile(const std::string& path, WavSound& sound, std::string& error);
