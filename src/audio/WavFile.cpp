/*
 * Turns a WAVE file into 16-bit mono samples, or into a reason why it cannot. readWavFile checks
 * the size and loads the bytes, then parseWav walks the chunks: the fmt chunk has to pass
 * checkFormat before a data chunk is accepted, and the first data chunk ends the walk. `sound` is
 * emptied at the start and filled after the last check, so a failure leaves it empty.
 */
#include "audio/WavFile.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace {

constexpr uint16_t kFormatPcm = 1;

uint16_t readU16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

// WAVE numbers are little-endian. Each byte is widened before the shift, as a top byte of 128 or
// more would not fit a signed int; building the value bytewise also avoids any need for alignment.
uint32_t readU32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Returns false so that a check can store its reason and leave in one statement.
bool fail(std::string& error, const std::string& message)
{
    error = message;
    return false;
}

struct Format {
    uint16_t tag = 0;
    uint16_t channels = 0;
    uint32_t sampleRate = 0;
    uint32_t byteRate = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
};

bool checkFormat(const Format& format, std::string& error)
{
    if (format.tag != kFormatPcm) return fail(error, "not PCM (format tag " + std::to_string(format.tag) + ")");
    if (format.bitsPerSample != 16)
        return fail(error, "not 16-bit (" + std::to_string(format.bitsPerSample) + " bits per sample)");
    if (format.channels != 1) return fail(error, "not mono (" + std::to_string(format.channels) + " channels)");
    if (format.sampleRate < uint32_t(kMinWavSampleRate) || format.sampleRate > uint32_t(kMaxWavSampleRate))
        return fail(error, "sample rate " + std::to_string(format.sampleRate) + " Hz out of range");
    // One 16-bit mono sample takes 2 bytes, so 22050 Hz needs a byte rate of 44100. The range
    // check above keeps the doubling from overflowing.
    if (format.blockAlign != 2 || format.byteRate != format.sampleRate * 2u)
        return fail(error, "inconsistent block size or byte rate");
    return true;
}

}  // namespace

bool parseWav(const uint8_t* bytes, size_t size, WavSound& sound, std::string& error)
{
    sound = WavSound{};
    if (size > kMaxWavFileBytes) return fail(error, "file too large (" + std::to_string(size) + " bytes)");
    // RIFF, the size and WAVE fill the first 12 bytes; the length is tested first so that the
    // comparisons and readU32 stay inside the buffer.
    if (size < 12 || std::memcmp(bytes, "RIFF", 4) != 0) return fail(error, "not a RIFF file");
    if (std::memcmp(bytes + 8, "WAVE", 4) != 0) return fail(error, "not a WAVE file");
    // The RIFF size counts everything after its own field; bytes beyond it are not ours to read.
    const uint32_t riffSize = readU32(bytes + 4);
    // At least 4, because the size includes the WAVE tag. `size - 8` cannot wrap, as size is 12 or
    // more here.
    if (riffSize < 4 || size_t(riffSize) > size - 8)
        return fail(error, "truncated (RIFF size beyond the end of the file)");
    const size_t end = 8 + size_t(riffSize);

    bool haveFormat = false;
    Format format;
    size_t at = 12;
    // `at` stands on a chunk header. A 3-byte chunk at 12 has its body from 20 to 23 and one
    // padding byte, so the next header is at 24. The padding may carry `at` one past `end`, which
    // ends the loop before `end - at` could wrap.
    while (at < end) {
        if (end - at < 8) return fail(error, "truncated chunk header");
        const uint8_t* header = bytes + at;
        const uint32_t chunkSize = readU32(header + 4);
        at += 8;
        // Compared with the bytes left rather than added to `at`, so a huge size cannot overflow
        // the test.
        if (size_t(chunkSize) > end - at)
            return fail(error, "truncated '" + std::string(reinterpret_cast<const char*>(header), 4) + "' chunk");
        const uint8_t* body = bytes + at;
        if (std::memcmp(header, "fmt ", 4) == 0) {
            if (haveFormat) return fail(error, "two fmt chunks");
            // The six fields below take 16 bytes; a longer chunk is accepted and its rest skipped.
            if (chunkSize < 16) return fail(error, "fmt chunk too short");
            format.tag = readU16(body);
            format.channels = readU16(body + 2);
            format.sampleRate = readU32(body + 4);
            format.byteRate = readU32(body + 8);
            format.blockAlign = readU16(body + 12);
            format.bitsPerSample = readU16(body + 14);
            if (!checkFormat(format, error)) return false;
            haveFormat = true;
        } else if (std::memcmp(header, "data", 4) == 0) {
            // The format must be known before the samples can be read.
            if (!haveFormat) return fail(error, "data chunk before the fmt chunk");
            if (chunkSize == 0) return fail(error, "no samples");
            if (chunkSize % 2 != 0) return fail(error, "data chunk ends in half a sample");
            sound.sampleRate = int(format.sampleRate);
            sound.samples.resize(chunkSize / 2);
            for (size_t i = 0; i < sound.samples.size(); ++i) sound.samples[i] = int16_t(readU16(body + 2 * i));
            return true;
        }
        // Chunks are padded to an even length; other chunks (LIST, fact, ...) are skipped.
        at += size_t(chunkSize) + (chunkSize & 1u);
    }
    return fail(error, haveFormat ? "no data chunk" : "no fmt chunk");
}

bool readWavFile(const std::string& path, WavSound& sound, std::string& error)
{
    sound = WavSound{};
    std::error_code code;
    if (!std::filesystem::is_regular_file(path, code) || code) return fail(error, "not a readable file");
    const uintmax_t fileSize = std::filesystem::file_size(path, code);
    if (code) return fail(error, "not a readable file");
    // Refused before the vector is allocated, so the limit also bounds the memory used.
    if (fileSize > kMaxWavFileBytes) return fail(error, "file too large (" + std::to_string(fileSize) + " bytes)");
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes(static_cast<size_t>(fileSize));
    // A file that shrank after its size was taken gives a short read, which fails here.
    if (!in || !in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size())))
        return fail(error, "could not be read");
    return parseWav(bytes.data(), bytes.size(), sound, error);
}
