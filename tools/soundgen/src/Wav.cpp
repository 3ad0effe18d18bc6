/*
 * Serialises a float buffer as a 44-byte header followed by 16-bit samples, least significant byte
 * first whatever the machine's own byte order.
 */
#include "Sounds.h"

#include <algorithm>
#include <cmath>

namespace {

void put16(Bytes& out, uint16_t v)
{
    out.push_back(uint8_t(v & 0xFF));
    out.push_back(uint8_t(v >> 8));
}

void put32(Bytes& out, uint32_t v)
{
    put16(out, uint16_t(v & 0xFFFF));
    put16(out, uint16_t(v >> 16));
}

void putTag(Bytes& out, const char* tag)
{
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(tag[i]));
}

}  // namespace

Bytes encodeWav(const Signal& signal)
{
    const uint32_t dataBytes = uint32_t(signal.size() * 2);
    Bytes out;
    out.reserve(44 + dataBytes);
    putTag(out, "RIFF");
    // Counts the bytes after this field: 100 samples make 200 data bytes, 236 here and a 244-byte
    // file.
    put32(out, 36 + dataBytes);
    putTag(out, "WAVE");
    putTag(out, "fmt ");
    put32(out, 16);
    put16(out, 1);  // PCM
    put16(out, 1);  // mono
    put32(out, kSampleRate);
    put32(out, kSampleRate * 2);  // bytes per second
    put16(out, 2);                // bytes per sample frame
    put16(out, 16);               // bits per sample
    putTag(out, "data");
    put32(out, dataBytes);
    for (float s : signal) {
        // Scaling by 32767 rather than 32768 keeps +1.0 within int16_t; -1.0 becomes -32767.
        const long value = std::lround(std::clamp(double(s), -1.0, 1.0) * 32767.0);
        put16(out, uint16_t(int16_t(value)));
    }
    return out;
}
