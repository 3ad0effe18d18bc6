#include "Sounds.h"

#include <cmath>

namespace {

// ---- The player ----

// Soft and crunchy: two short bursts of mid-high noise (the blades, then the heel) over a faint
// low press of the ground.
Signal footstepGrass()
{
    Rng rng(0x6A55'0001ull);
    Signal mix;
    for (double at : {0.0, 0.035}) {
        Signal crunch = whiteNoise(0.11, rng);
        bandPass(crunch, rng.range(1900.0f, 2600.0f), 0.8);
        percussive(crunch, 0.006, 0.03);
        mixAt(mix, crunch, at, at == 0.0 ? 1.0 : 0.7);
    }
    Signal press = sweptTone(0.08, 110.0, 80.0);
    percussive(press, 0.004, 0.02);
    mixAt(mix, press, 0.0, 0.25);
    fadeEnds(mix, 0.001, 0.02);
    normalise(mix, 0.5);
    return mix;
}

// A hollow knock: a few decaying resonances of a plank and the click of the heel.
Signal footstepWood()
{
    Rng rng(0x600D'0001ull);
    Signal mix;
    const double modes[][3] = {{190.0, 0.05, 1.0}, {430.0, 0.03, 0.6}, {980.0, 0.015, 0.35}};
    for (const auto& mode : modes) {
        Signal ring = sweptTone(0.18, mode[0], mode[0] * 0.97);
        percussive(ring, 0.002, mode[1]);
        mixAt(mix, ring, 0.0, mode[2]);
    }
    Signal click = whiteNoise(0.02, rng);
    bandPass(click, 3200.0, 1.2);
    percussive(click, 0.001, 0.004);
    mixAt(mix, click, 0.0, 0.8);
    fadeEnds(mix, 0.001, 0.03);
    normalise(mix, 0.6);
    return mix;
}

// A quick breath of air rising in pitch, and the scuff of pushing off.
Signal jump()
{
    Rng rng(0x1043'0001ull);
    Signal whoosh = whiteNoise(0.24, rng);
    sweptBandPass(whoosh, 500.0, 1700.0, 1.5);
    for (size_t i = 0; i < whoosh.size(); ++i) {
        const double t = timeOf(i);
        whoosh[i] = float(whoosh[i] * std::sin(3.14159265 * std::min(1.0, t / 0.24)) * (t < 0.04 ? t / 0.04 : 1.0));
    }
    Signal scuff = whiteNoise(0.05, rng);
    bandPass(scuff, 1200.0, 0.9);
    percussive(scuff, 0.003, 0.012);
    mixAt(whoosh, scuff, 0.0, 0.6);
    fadeEnds(whoosh, 0.001, 0.02);
    normalise(whoosh, 0.45);
    return whoosh;
}

// A heavy thud: a falling low tone and a burst of dull noise.
Signal land()
{
    Rng rng(0x1A4D'0001ull);
    Signal thud = sweptTone(0.26, 75.0, 45.0, 3, 0.35);
    percussive(thud, 0.003, 0.07);
    Signal dust = whiteNoise(0.2, rng);
    lowPass(dust, 700.0);
    lowPass(dust, 700.0);
    percussive(dust, 0.002, 0.05);
    mixAt(thud, dust, 0.0, 2.5);
    fadeEnds(thud, 0.001, 0.04);
    normalise(thud, 0.7);
    return thud;
}

// ---- The animals ----

// One "buk": a buzzy voice sliding down, shaped by two vowel resonances.
Signal cluckSyllable(double seconds, double pitchFrom, double pitchTo, Rng& rng)
{
    Signal voice = sweptTone(seconds, pitchFrom, pitchTo, 12, 0.75);
    Signal low = voice, high = voice;
    bandPass(low, 950.0, 4.0);
    bandPass(high, 2300.0, 5.0);
    Signal breath = whiteNoise(seconds, rng);
    bandPass(breath, 2500.0, 2.0);
    for (size_t i = 0; i < voice.size(); ++i) voice[i] = float(low[i] + 0.6 * high[i] + 0.08 * breath[i]);
    percussive(voice, 0.004, seconds * 0.45);
    fadeEnds(voice, 0.0, 0.01);
    return voice;
}

// "Buk-buk-bu-kaaw": three short syllables and a longer one.
Signal cluck()
{
    Rng rng(0xC10C'0001ull);
    Signal mix;
    mixAt(mix, cluckSyllable(0.06, 520.0, 430.0, rng), 0.0);
    mixAt(mix, cluckSyllable(0.06, 500.0, 420.0, rng), 0.10);
    mixAt(mix, cluckSyllable(0.05, 480.0, 430.0, rng), 0.19);
    mixAt(mix, cluckSyllable(0.16, 560.0, 470.0, rng), 0.25, 0.9);
    fadeEnds(mix, 0.001, 0.02);
    normalise(mix, 0.6);
    return mix;
}

// A burst of fast, high chirps falling in pitch, as an annoyed squirrel makes.
Signal squirrelChatter()
{
    Rng rng(0x5C11'0001ull);
    Signal mix;
    double at = 0.0;
    for (int i = 0; i < 11; ++i) {
        const double length = rng.range(0.022f, 0.036f);
        const double top = rng.range(4200.0f, 5200.0f);
        Signal chirp = sweptTone(length, top, top * 0.68, 3, 0.3);
        percussive(chirp, 0.003, length * 0.4);
        fadeEnds(chirp, 0.0, 0.004);
        mixAt(mix, chirp, at, 1.0 - 0.04 * i);
        at += length + rng.range(0.025f, 0.05f);
    }
    normalise(mix, 0.5);
    return mix;
}

// ---- Carrying ----

// A bright blip that goes up (picking up) or down (letting go).
Signal blip(double firstHz, double secondHz)
{
    Signal mix;
    for (int note = 0; note < 2; ++note) {
        Signal tone = sweptTone(0.09, note == 0 ? firstHz : secondHz, note == 0 ? firstHz : secondHz, 3, 0.25);
        percussive(tone, 0.004, 0.03);
        mixAt(mix, tone, note * 0.07);
    }
    fadeEnds(mix, 0.001, 0.02);
    normalise(mix, 0.45);
    return mix;
}

Signal pickUp() { return blip(587.33, 880.0); }

Signal drop()
{
    Rng rng(0xD40D'0001ull);
    Signal mix = blip(880.0, 587.33);
    Signal thump = whiteNoise(0.08, rng);
    lowPass(thump, 500.0);
    percussive(thump, 0.002, 0.025);
    mixAt(mix, thump, 0.09, 1.5);
    normalise(mix, 0.45);
    return mix;
}

// ---- The round ----

// A bell: inharmonic partials that die away, higher ones sooner.
Signal bell(double hertz, double seconds)
{
    Signal mix;
    const double partials[][3] = {{1.0, 1.0, 0.35}, {2.76, 0.45, 0.15}, {5.4, 0.2, 0.07}};
    for (const auto& p : partials) {
        Signal tone = sweptTone(seconds, hertz * p[0], hertz * p[0]);
        percussive(tone, 0.002, p[2]);
        mixAt(mix, tone, 0.0, p[1]);
    }
    return mix;
}

// A chicken is in the pen: a quick rising chime.
Signal chickenCounted()
{
    Signal mix;
    const double notes[] = {1046.5, 1318.5, 1568.0};
    for (int i = 0; i < 3; ++i) mixAt(mix, bell(notes[i], 0.5), 0.07 * i);
    fadeEnds(mix, 0.001, 0.05);
    normalise(mix, 0.55);
    return mix;
}

// The clock in the last seconds: a dry woodblock tick.
Signal tick()
{
    Rng rng(0x71C4'0001ull);
    Signal block = sweptTone(0.06, 1800.0, 1750.0, 2, 0.3);
    percussive(block, 0.001, 0.012);
    Signal click = whiteNoise(0.01, rng);
    highPass(click, 2000.0);
    percussive(click, 0.0005, 0.002);
    mixAt(block, click, 0.0, 0.5);
    fadeEnds(block, 0.0, 0.01);
    normalise(block, 0.6);
    return block;
}

// A brassy note: odd harmonics (a square-ish wave), softened, with a little vibrato when held.
Signal brass(double hertz, double seconds, double vibrato)
{
    Signal tone(samplesFor(seconds));
    double phase = 0.0;
    for (size_t i = 0; i < tone.size(); ++i) {
        const double t = timeOf(i);
        const double frequency = hertz * (1.0 + vibrato * std::sin(6.283185307 * 5.5 * t) * std::min(1.0, t / 0.2));
        double value = 0.0;
        for (int k = 1; k <= 9; k += 2)
            if (frequency * k < kSampleRate * 0.45) value += std::sin(phase * k) / k;
        tone[i] = float(value);
        phase = std::fmod(phase + 6.283185307179586 * frequency / kSampleRate, 6.283185307179586);
    }
    lowPass(tone, 3000.0);
    fadeEnds(tone, 0.015, std::min(0.12, seconds * 0.4));
    return tone;
}

// Every chicken in the pen: a rising fanfare ending on a held note.
Signal win()
{
    Signal mix;
    const double notes[] = {523.25, 659.26, 783.99};
    for (int i = 0; i < 3; ++i) mixAt(mix, brass(notes[i], 0.16, 0.0), 0.13 * i);
    mixAt(mix, brass(1046.5, 0.6, 0.006), 0.39);
    mixAt(mix, brass(783.99, 0.6, 0.006), 0.39, 0.5);
    normalise(mix, 0.6);
    return mix;
}

// Time up or the squirrel got in: a sad trombone falling by semitones, the last note wobbling.
Signal lose()
{
    Signal mix;
    const double notes[] = {392.0, 369.99, 349.23};
    for (int i = 0; i < 3; ++i) {
        Signal note = sweptTone(0.26, notes[i], notes[i] * 0.985, 10, 0.7);
        sweptBandPass(note, 600.0, 1400.0, 1.2);  // the "wah" of a plunger opening
        fadeEnds(note, 0.02, 0.06);
        mixAt(mix, note, 0.27 * i);
    }
    Signal last(samplesFor(0.6));
    double phase = 0.0;
    for (size_t i = 0; i < last.size(); ++i) {
        const double t = timeOf(i);
        const double frequency = 329.63 * (1.0 + 0.02 * std::sin(6.283185307 * 6.0 * t));
        double value = 0.0, amplitude = 1.0;
        for (int k = 1; k <= 10; ++k, amplitude *= 0.7) value += amplitude * std::sin(phase * k);
        last[i] = float(value);
        phase = std::fmod(phase + 6.283185307179586 * frequency / kSampleRate, 6.283185307179586);
    }
    sweptBandPass(last, 1300.0, 500.0, 1.2);
    fadeEnds(last, 0.02, 0.25);
    mixAt(mix, last, 0.81);
    normalise(mix, 0.6);
    return mix;
}

// ---- The farm ----

// Wind in the trees, rising and falling, with a few birds far off. Loops without a seam.
Signal farmAmbience()
{
    Rng rng(0xFA43'0001ull);
    const double length = 8.0, overlap = 1.0;
    Signal wind = whiteNoise(length + overlap, rng);
    lowPass(wind, 350.0);
    lowPass(wind, 350.0);
    Signal leaves = whiteNoise(length + overlap, rng);
    bandPass(leaves, 2800.0, 0.7);
    for (size_t i = 0; i < wind.size(); ++i) {
        // Whole cycles over the loop's length, so the gusts repeat seamlessly too.
        const double t = timeOf(i);
        const double gust = 0.65 + 0.25 * std::sin(6.283185307 * t * 2.0 / length) +
                            0.1 * std::sin(6.283185307 * t * 5.0 / length + 1.0);
        wind[i] = float(wind[i] * 4.0 * gust + leaves[i] * 0.05 * gust * gust);
    }
    // Birds sing inside the loop, clear of the cross-fade at its start.
    for (int bird = 0; bird < 5; ++bird) {
        const double at = overlap + 0.3 + bird * 1.3 + rng.range(0.0f, 0.5f);
        const int notes = 2 + rng.below(3);
        const double top = rng.range(2600.0f, 3600.0f);
        for (int n = 0; n < notes; ++n) {
            Signal chirp = sweptTone(0.07, top, top * rng.range(0.7f, 0.85f));
            percussive(chirp, 0.01, 0.025);
            fadeEnds(chirp, 0.0, 0.01);
            mixAt(wind, chirp, at + n * 0.11, 0.1);
        }
    }
    wind.resize(samplesFor(length + overlap));
    Signal loop = seamlessLoop(wind, overlap);
    normalise(loop, 0.35);
    return loop;
}

}  // namespace

std::vector<SoundFile> buildAllSounds()
{
    return {
        {"footstep_grass.wav", encodeWav(footstepGrass())},
        {"footstep_wood.wav", encodeWav(footstepWood())},
        {"jump.wav", encodeWav(jump())},
        {"land.wav", encodeWav(land())},
        {"cluck.wav", encodeWav(cluck())},
        {"squirrel_chatter.wav", encodeWav(squirrelChatter())},
        {"pick_up.wav", encodeWav(pickUp())},
        {"drop.wav", encodeWav(drop())},
        {"chicken_counted.wav", encodeWav(chickenCounted())},
        {"tick.wav", encodeWav(tick())},
        {"win.wav", encodeWav(win())},
        {"lose.wav", encodeWav(lose())},
        {"farm_ambience.wav", encodeWav(farmAmbience())},
    };
}
