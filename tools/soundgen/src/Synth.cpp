/*
 * Generates, filters, shapes and mixes mono float buffers. Sources return a new buffer, while
 * filters and envelopes rewrite the caller's in place. Filters start from zeroed state on each
 * call, so a sound has to be filtered whole, not in pieces. Mixing can push samples beyond -1..1,
 * and normalise brings them back once the parts are added.
 */
#include "Synth.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kTwoPi = 6.283185307179586;

}  // namespace

// Rounds to the nearest sample: 0.1 s gives 2205. Seconds must not be negative, since size_t
// cannot hold the result.
size_t samplesFor(double seconds) { return size_t(std::lround(seconds * kSampleRate)); }

double timeOf(size_t sample) { return double(sample) / kSampleRate; }

Signal silence(double seconds) { return Signal(samplesFor(seconds), 0.0f); }

Signal whiteNoise(double seconds, Rng& rng)
{
    Signal out(samplesFor(seconds));
    // Each sample advances the caller's generator, so a changed length or order of calls changes
    // the noise drawn afterwards.
    for (float& s : out) s = rng.unit() * 2.0f - 1.0f;
    return out;
}

Signal sweptTone(double seconds, double from, double to, int harmonics, double harmonicFalloff)
{
    Signal out(samplesFor(seconds));
    // Equal times multiply the frequency by equal factors: 400 to 100 Hz passes 200 Hz halfway.
    // Both ends must be above zero.
    const double ratio = to / from;
    double phase = 0.0;
    for (size_t i = 0; i < out.size(); ++i) {
        const double progress = out.size() > 1 ? double(i) / double(out.size() - 1) : 0.0;
        const double frequency = from * std::pow(ratio, progress);
        double value = 0.0, amplitude = 1.0;
        for (int k = 1; k <= harmonics; ++k) {
            // Harmonics above the Nyquist frequency would fold back as noise.
            if (frequency * k < kSampleRate * 0.45) value += amplitude * std::sin(phase * k);
            amplitude *= harmonicFalloff;
        }
        out[i] = float(value);
        // Adding up the phase keeps the wave continuous while the frequency moves. Wrapping at a
        // full turn alters no harmonic, because k is whole.
        phase = std::fmod(phase + kTwoPi * frequency / kSampleRate, kTwoPi);
    }
    return out;
}

void lowPass(Signal& signal, double cutoffHz)
{
    // The share of the gap to the input closed per sample, about 0.18 at 700 Hz.
    const double a = 1.0 - std::exp(-kTwoPi * cutoffHz / kSampleRate);
    double state = 0.0;
    for (float& s : signal) {
        state += a * (double(s) - state);
        s = float(state);
    }
}

void highPass(Signal& signal, double cutoffHz)
{
    const double a = 1.0 - std::exp(-kTwoPi * cutoffHz / kSampleRate);
    double low = 0.0;
    for (float& s : signal) {
        low += a * (double(s) - low);
        s = float(double(s) - low);
    }
}

namespace {

// One step of an RBJ band-pass (constant 0 dB peak gain) with its coefficients for `centre`.
struct BandPassState {
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    float step(float input, double centre, double q)
    {
        // The cap keeps w below pi, so alpha stays positive for a positive q.
        const double w = kTwoPi * std::min(centre, kSampleRate * 0.45) / kSampleRate;
        const double alpha = std::sin(w) / (2.0 * q);
        const double a0 = 1.0 + alpha;
        const double b0 = alpha / a0, b2 = -alpha / a0;
        const double a1 = -2.0 * std::cos(w) / a0, a2 = (1.0 - alpha) / a0;
        const double y = b0 * input + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = input;
        y2 = y1;
        y1 = y;
        return float(y);
    }
};

}  // namespace

void bandPass(Signal& signal, double centreHz, double q) { sweptBandPass(signal, centreHz, centreHz, q); }

void sweptBandPass(Signal& signal, double from, double to, double q)
{
    BandPassState state;
    const double ratio = to / from;
    for (size_t i = 0; i < signal.size(); ++i) {
        const double progress = signal.size() > 1 ? double(i) / double(signal.size() - 1) : 0.0;
        signal[i] = state.step(signal[i], from * std::pow(ratio, progress), q);
    }
}

void percussive(Signal& signal, double attack, double decay)
{
    for (size_t i = 0; i < signal.size(); ++i) {
        const double t = timeOf(i);
        const double envelope = t < attack ? t / attack : std::exp(-(t - attack) / decay);
        signal[i] = float(signal[i] * envelope);
    }
}

void fadeEnds(Signal& signal, double fadeIn, double fadeOut)
{
    // Capped so that a fade longer than the signal stays in bounds. A zero fade skips its loop,
    // and with it the division.
    const size_t in = std::min(samplesFor(fadeIn), signal.size());
    const size_t out = std::min(samplesFor(fadeOut), signal.size());
    for (size_t i = 0; i < in; ++i) signal[i] = float(signal[i] * double(i) / double(in));
    for (size_t i = 0; i < out; ++i)
        signal[signal.size() - 1 - i] = float(signal[signal.size() - 1 - i] * double(i) / double(out));
}

void scale(Signal& signal, double gain)
{
    for (float& s : signal) s = float(s * gain);
}

void mixAt(Signal& mix, const Signal& part, double at, double gain)
{
    const size_t start = samplesFor(at);
    // Only ever grows the mix, filling any gap before the part with silence, so an empty mix is a
    // valid start.
    if (mix.size() < start + part.size()) mix.resize(start + part.size(), 0.0f);
    for (size_t i = 0; i < part.size(); ++i) mix[start + i] = float(mix[start + i] + part[i] * gain);
}

void normalise(Signal& signal, double peak)
{
    float loudest = 0.0f;
    for (float s : signal) loudest = std::max(loudest, std::fabs(s));
    // A silent signal stays as it is, which avoids dividing by zero.
    if (loudest > 0.0f) scale(signal, peak / loudest);
}

Signal seamlessLoop(const Signal& signal, double overlap)
{
    const size_t fade = samplesFor(overlap);
    // Past this check length exceeds fade, so the cross-fade fits inside out. A 9 s signal with 1
    // s of overlap gives an 8 s loop.
    if (fade == 0 || signal.size() <= 2 * fade) return signal;
    const size_t length = signal.size() - fade;
    Signal out(signal.begin(), signal.begin() + long(length));
    // The start takes over from what followed the end: out[length - 1] = signal[length - 1] is
    // followed, on looping, by out[0] = signal[length], its true successor.
    for (size_t i = 0; i < fade; ++i) {
        const double x = (double(i) + 0.5) / double(fade) * (kTwoPi / 4.0);
        out[i] = float(signal[i] * std::sin(x) + signal[length + i] * std::cos(x));
    }
    return out;
}
