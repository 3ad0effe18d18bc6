// A small seeded generator of our own, so the assets come out the same on every
// run and every standard library (std::uniform_*_distribution is not portable).
#pragma once

#include <cstdint>

struct Rng {
    uint64_t state;

    explicit Rng(uint64_t seed) : state(seed) {}

    // SplitMix64: one multiply-xorshift chain per draw, plenty for scattering props.
    uint64_t next()
    {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    // Uniform in [0, 1) with 24 bits, exact in a float.
    float unit() { return float(next() >> 40) * (1.0f / 16777216.0f); }

    float range(float lo, float hi) { return lo + (hi - lo) * unit(); }

    int below(int n) { return int(next() % uint64_t(n)); }
};
