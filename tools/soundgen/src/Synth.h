// The few building blocks the game's sounds are made of: oscillators, noise, filters and
// envelopes over plain float buffers at one sample rate. Everything is a pure function of its
// arguments (noise takes the caller's seeded generator), so the same code gives the same bytes.
#pragma once

#include <cstddef>
#include <vector>

#include "Random.h"

using Signal = std::vector<float>;

inline constexpr int kSampleRate = 22050;

size_t samplesFor(double seconds);
double timeOf(size_t sample);

// ---- Sources ----
Signal silence(double seconds);
Signal whiteNoise(double seconds, Rng& rng);
// A tone whose frequency moves exponentially from `from` to `to` Hz, with harmonics 1..count at
// amplitude harmonicFalloff^(k-1) (1: a buzzy saw-like tone; 0: a pure sine).
Signal sweptTone(double seconds, double from, double to, int harmonics = 1, double harmonicFalloff = 0.0);

// ---- Filters (in place) ----
void lowPass(Signal& signal, double cutoffHz);             // one pole, 6 dB per octave
void highPass(Signal& signal, double cutoffHz);            // one pole
void bandPass(Signal& signal, double centreHz, double q);  // two poles (RBJ), peak gain 1
// A band-pass whose centre moves exponentially from `from` to `to` Hz over the signal.
void sweptBandPass(Signal& signal, double from, double to, double q);

// ---- Envelopes (in place) ----
// Linear rise over `attack` seconds, then exponential fall by 1/e every `decay` seconds.
void percussive(Signal& signal, double attack, double decay);
// Linear fades at both ends, so nothing starts or stops with a click.
void fadeEnds(Signal& signal, double fadeIn, double fadeOut);
void scale(Signal& signal, double gain);

// ---- Mixing ----
// Adds `part` into `mix` starting at `at` seconds, growing `mix` when needed.
void mixAt(Signal& mix, const Signal& part, double at, double gain = 1.0);
// Scales so that the loudest sample is `peak` (0..1).
void normalise(Signal& signal, double peak);
// Makes the last `overlap` seconds of the signal flow into its start: the result is shorter by
// `overlap` and loops without a seam (an equal-power cross-fade, for uncorrelated material).
Signal seamlessLoop(const Signal& signal, double overlap);
