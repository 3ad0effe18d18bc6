/*
 * Makes OpenAL Soft record into a WAV file, turns such a file into float samples and measures
 * them, and builds small WAV files in memory. What readRecording fills in is interleaved;
 * Recording::mono folds it into the single-channel vector that bestMatch and rms work on. WAV
 * numbers are little-endian, so the byte helpers join and split them by shifts and do not depend
 * on the host's byte order.
 */
#include "SoundRecording.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

uint16_t u16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t u32(const uint8_t* p)
{
    // Each byte is widened before its shift, since p[3] << 24 as a plain int could run into the
    // sign bit.
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

void put16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void put32(std::vector<uint8_t>& out, uint32_t v)
{
    put16(out, uint16_t(v));
    put16(out, uint16_t(v >> 16));
}

}  // namespace

std::vector<float> Recording::mono() const
{
    // A sum, not an average: 0.5 in both stereo channels gives 1.0, so values may leave -1..1.
    // That leaves a bestMatch score alone but raises rms. An incomplete last frame is dropped by
    // frames().
    std::vector<float> out(frames(), 0.0f);
    for (size_t f = 0; f < out.size(); ++f)
        for (int c = 0; c < channels; ++c) out[f] += at(f, c);
    return out;
}

std::vector<std::pair<std::string, std::string>> waveBackendEnvironment(const fs::path& directory,
                                                                        const fs::path& recording, int sampleRate)
{
    fs::create_directories(directory);
    const fs::path config = directory / "alsoft.conf";
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before its path is returned.
    std::ofstream(config, std::ios::trunc) << "[general]\nchannels = stereo\nfrequency = " << sampleRate
                                           << "\n[wave]\nfile = " << recording.string() << "\n";
    return {{"ALSOFT_DRIVERS", "wave"}, {"ALSOFT_CONF", config.string()}};
}

bool readRecording(const fs::path& path, Recording& recording, std::string& error)
{
    // Cleared first, so a failed read leaves no samples from an earlier one.
    recording = Recording{};
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "no file";
        return false;
    }
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
        error = "not a WAVE file";
        return false;
    }
    bool isFloat = false;
    int bits = 0;
    size_t at = 12;
    // Walks the chunks, each a four-letter name and a 32-bit size ahead of its contents. Unknown
    // ones are skipped. The fmt chunk has to come before data, which is decoded with its channels
    // and bits.
    while (at + 8 <= bytes.size()) {
        const uint8_t* header = bytes.data() + at;
        size_t size = u32(header + 4);
        at += 8;
        if (std::memcmp(header, "fmt ", 4) == 0 && size >= 16 && at + size <= bytes.size()) {
            const uint8_t* fmt = bytes.data() + at;
            uint16_t tag = u16(fmt);
            recording.channels = u16(fmt + 2);
            recording.sampleRate = int(u32(fmt + 4));
            bits = u16(fmt + 14);
            // WAVE_FORMAT_EXTENSIBLE keeps the real format in the first two bytes of its sub-format.
            if (tag == 0xFFFE && size >= 40) tag = u16(fmt + 24);
            isFloat = tag == 3;
            if (!(tag == 3 && bits == 32) && !(tag == 1 && bits == 16)) {
                error = "unexpected sample format";
                return false;
            }
        } else if (std::memcmp(header, "data", 4) == 0) {
            // Channels above zero mean a fmt chunk was accepted, so bits is 32 or 16 and the
            // division below is by 4 or 2, never by 0.
            if (recording.channels <= 0) break;
            // A writer that never finished leaves the size unset: take what is there.
            size = std::min(size == 0 ? bytes.size() - at : size, bytes.size() - at);
            const size_t bytesPerSample = size_t(bits / 8);
            // The division rounds down, so a sample cut off at the end of the file is left out.
            recording.samples.resize(size / bytesPerSample);
            for (size_t i = 0; i < recording.samples.size(); ++i) {
                const uint8_t* p = bytes.data() + at + i * bytesPerSample;
                if (isFloat) {
                    const uint32_t word = u32(p);
                    float value;
                    // Copying the bits reads them as a float without breaking the aliasing rules.
                    std::memcpy(&value, &word, sizeof value);
                    recording.samples[i] = value;
                } else {
                    // The int16_t cast brings the sign back: 0x8000 becomes -32768 and so -1.0,
                    // while 32767 ends just under 1.
                    recording.samples[i] = float(int16_t(u16(p))) / 32768.0f;
                }
            }
            return true;
        }
        // Chunks are padded to an even length: one of 5 bytes takes up 6.
        at += size + (size & 1u);
    }
    error = "no fmt or data chunk";
    return false;
}

std::vector<uint8_t> monoWavBytes(int sampleRate, const std::vector<int16_t>& samples)
{
    std::vector<uint8_t> out;
    const uint32_t dataBytes = uint32_t(samples.size() * 2);
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size leaves out its own first 8 bytes: 4 for WAVE, 24 for the fmt chunk and 8 for
    // the data header make 36. With 100 samples it is 236.
    put32(out, 36 + dataBytes);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(out, 16);
    put16(out, 1);  // PCM
    put16(out, 1);  // mono
    put32(out, uint32_t(sampleRate));
    // Bytes per second, then bytes per frame and bits per sample, all for one channel of two
    // bytes.
    put32(out, uint32_t(sampleRate) * 2);
    put16(out, 2);
    put16(out, 16);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    put32(out, dataBytes);
    for (int16_t s : samples) put16(out, uint16_t(s));
    return out;
}

double bestMatch(const std::vector<float>& signal, const std::vector<float>& pattern, size_t from, size_t to,
                 size_t* where)
{
    if (pattern.empty() || signal.size() < pattern.size()) return 0.0;
    // The last offset where the whole pattern still fits, itself included: 10 samples and a
    // pattern of 4 give 6. The size check above keeps this subtraction from wrapping.
    to = std::min(to, signal.size() - pattern.size());
    double patternEnergy = 0.0;
    for (float p : pattern) patternEnergy += double(p) * p;
    if (patternEnergy <= 0.0 || from > to) return 0.0;
    // Energy of the window under the pattern, kept as a running sum.
    double windowEnergy = 0.0;
    for (size_t i = 0; i < pattern.size(); ++i) windowEnergy += double(signal[from + i]) * signal[from + i];
    double best = 0.0;
    for (size_t lag = from; lag <= to; ++lag) {
        if (lag > from) {
            const double leaving = signal[lag - 1], entering = signal[lag + pattern.size() - 1];
            // Moves the window on by one sample without summing it again. Rounding can carry the
            // result slightly below zero, which the square root could not take.
            windowEnergy = std::max(0.0, windowEnergy - leaving * leaving + entering * entering);
        }
        // A silent window has no shape to compare and would mean dividing by almost nothing.
        if (windowEnergy <= 1e-12) continue;
        double dot = 0.0;
        const float* s = signal.data() + lag;
        for (size_t i = 0; i < pattern.size(); ++i) dot += double(s[i]) * pattern[i];
        // Dividing by both energies cancels loudness: {2, 4} against {1, 2} gives 10 / sqrt(20 *
        // 5) = 1.
        const double score = dot / std::sqrt(windowEnergy * patternEnergy);
        // Starting from 0, an upside-down copy scores negative and never wins. Equal scores keep
        // the earliest offset, and without a positive score `where` is not written.
        if (score > best) {
            best = score;
            if (where != nullptr) *where = lag;
        }
    }
    return best;
}

double rms(const std::vector<float>& signal, size_t from, size_t to)
{
    to = std::min(to, signal.size());
    // An empty range, or one that starts past the end, counts as silence and avoids a division by
    // zero.
    if (from >= to) return 0.0;
    double sum = 0.0;
    for (size_t i = from; i < to; ++i) sum += double(signal[i]) * signal[i];
    return std::sqrt(sum / double(to - from));
}
