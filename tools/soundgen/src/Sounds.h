// The game's sounds, synthesised: each is a recipe of tones, noise, filters and envelopes, and
// comes out as a 16-bit mono WAV file at 22 050 Hz. Nothing is recorded or taken from elsewhere.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Synth.h"

using Bytes = std::vector<unsigned char>;

// A RIFF/WAVE file: one fmt chunk (PCM, mono, 16-bit) and one data chunk, samples clipped to -1..1.
Bytes encodeWav(const Signal& signal);

// Where each file goes under the output folder (the game reads these names).
struct SoundFile {
    std::string name;
    Bytes bytes;
};
std::vector<SoundFile> buildAllSounds();
