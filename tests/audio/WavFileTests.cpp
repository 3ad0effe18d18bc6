// The sound-file reader on good files and on every way a file can be broken: each broken file is
// refused with a reason, before any sample is handed on.
#include "audio/WavFile.h"

#include "PortableTestSupport.h"
#include "SoundRecording.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// Holds both 16-bit extremes and small values of either sign, so a mistake in sign or byte order
// shows. Six samples are 12 data bytes, which makes the good file 56 bytes long.
const std::vector<int16_t> kSamples = {0, 1000, -1000, 32767, -32768, 7};

void set16(Bytes& b, size_t at, uint16_t v)
{
    // WAV numbers are little-endian, so the low byte goes first. The bytes are overwritten in
    // place: both must already exist, as the vector is not grown.
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
void set32(Bytes& b, size_t at, uint32_t v)
{
    set16(b, at, uint16_t(v));
    set16(b, at + 2, uint16_t(v >> 16));
}

// Offsets in the 44-byte header monoWavBytes writes.
constexpr size_t kRiffSize = 4, kFormatTag = 20, kChannels = 22, kRate = 24, kByteRate = 28, kBlockAlign = 32,
                 kBits = 34, kDataId = 36, kDataSize = 40;

Bytes good() { return monoWavBytes(22050, kSamples); }

Bytes changed(const std::function<void(Bytes&)>& change)
{
    // Each call starts from a new good file, so a case breaks only what its own change touches.
    Bytes b = good();
    change(b);
    return b;
}

// A chunk of another kind, with an odd size and its pad byte, between fmt and data.
Bytes withListChunk()
{
    Bytes b = good();
    // The chunk takes 12 bytes: 8 of header, 3 of content, 1 of padding. The data chunk moves from
    // offset 36 to 48; a reader that skipped only the stated 3 bytes would look for it at 47.
    const Bytes list = {'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0};
    b.insert(b.begin() + kDataId, list.begin(), list.end());
    // The RIFF size leaves out the first 8 bytes of the file: 56 + 12 - 8 = 60 here.
    set32(b, kRiffSize, uint32_t(b.size() - 8));
    return b;
}

}  // namespace

TEST(WavFile, GoodFilesGiveTheirSamples)
{
    const Bytes trailing = changed([](Bytes& b) { b.insert(b.end(), {1, 2, 3}); });  // after the RIFF end: ignored
    for (const Bytes& file : {good(), withListChunk(), trailing}) {
        WavSound sound;
        std::string error;
        ASSERT_TRUE(parseWav(file.data(), file.size(), sound, error)) << error;
        EXPECT_EQ(sound.sampleRate, 22050);
        EXPECT_EQ(sound.samples, kSamples);
    }
}

TEST(WavFile, BrokenFilesAreRefusedWithTheirReason)
{
    struct Case {
        const char* what;
        Bytes bytes;
        const char* reason;  // part of the error message
    };
    // Each row must fail for its own reason, so sizes are corrected wherever a change would
    // otherwise trip an earlier check. The absurd sizes are picked near the 32-bit limit:
    // 0xFFFFFFFF + 8 wraps to 7 in 32 bits, and 0xFFFFFFF0 + 44 wraps to 28, either of which would
    // look like it fits in the file.
    const Case cases[] = {
        {"empty", {}, "not a RIFF file"},
        {"another container", changed([](Bytes& b) { b[3] = 'X'; }), "not a RIFF file"},
        {"another RIFF type", changed([](Bytes& b) { b[8] = 'A'; }), "not a WAVE file"},
        {"RIFF size beyond the file", changed([](Bytes& b) { set32(b, kRiffSize, 4000); }), "truncated"},
        {"cut in the data", changed([](Bytes& b) { b.resize(b.size() - 3); }), "truncated"},
        {"cut in a chunk header", changed([](Bytes& b) {
             // Keeps the four letters of the data chunk's id but not its size. The RIFF size is
             // set to match, or the file would be refused as truncated before its chunks are
             // looked at.
             b.resize(kDataId + 4);
             set32(b, kRiffSize, uint32_t(b.size() - 8));
         }),
         "truncated chunk header"},
        {"absurd data size", changed([](Bytes& b) { set32(b, kDataSize, 0xFFFFFFF0u); }), "truncated 'data' chunk"},
        {"absurd RIFF size", changed([](Bytes& b) { set32(b, kRiffSize, 0xFFFFFFFFu); }), "truncated"},
        {"float samples", changed([](Bytes& b) { set16(b, kFormatTag, 3); }), "not PCM"},
        {"compressed", changed([](Bytes& b) { set16(b, kFormatTag, 2); }), "not PCM"},
        {"8-bit", changed([](Bytes& b) { set16(b, kBits, 8); }), "not 16-bit"},
        {"stereo", changed([](Bytes& b) { set16(b, kChannels, 2); }), "not mono"},
        {"no sample rate", changed([](Bytes& b) { set32(b, kRate, 0); }), "sample rate 0 Hz"},
        {"absurd sample rate", changed([](Bytes& b) { set32(b, kRate, 4000000000u); }), "out of range"},
        {"byte rate that does not fit", changed([](Bytes& b) { set32(b, kByteRate, 1); }), "byte rate"},
        {"block size that does not fit", changed([](Bytes& b) { set16(b, kBlockAlign, 4); }), "block size"},
        {"fmt chunk too short", changed([](Bytes& b) {
             set32(b, 16, 14);
             // Removes the bits-per-sample field, the last two bytes of the fmt chunk, to agree
             // with the stated size of 14. The data chunk then follows directly at offset 34.
             b.erase(b.begin() + 34, b.begin() + 36);
             set32(b, kRiffSize, uint32_t(b.size() - 8));
         }),
         "fmt chunk too short"},
        {"data before fmt", changed([](Bytes& b) {
             const Bytes data(b.begin() + kDataId, b.end());
             b.erase(b.begin() + kDataId, b.end());
             // The 20 bytes of the data chunk go in right after "WAVE". The file's length does not
             // change, so the RIFF size stays correct.
             b.insert(b.begin() + 12, data.begin(), data.end());
         }),
         "data chunk before the fmt chunk"},
        {"no data chunk", changed([](Bytes& b) {
             b.resize(kDataId);
             set32(b, kRiffSize, uint32_t(b.size() - 8));
         }),
         "no data chunk"},
        {"no fmt chunk", changed([](Bytes& b) {
             b.erase(b.begin() + 12, b.begin() + kDataId);
             // Only the 12-byte RIFF header is left, and its size of 4 covers just "WAVE". The
             // data chunk is gone too, so this row also fixes which of the two absences is
             // reported.
             b.resize(12);
             set32(b, kRiffSize, 4);
         }),
         "no fmt chunk"},
        {"no samples", monoWavBytes(22050, {}), "no samples"},
        {"half a sample", changed([](Bytes& b) { set32(b, kDataSize, uint32_t(kSamples.size() * 2 - 1)); }),
         "half a sample"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WavSound sound;
        std::string error;
        EXPECT_FALSE(parseWav(c.bytes.data(), c.bytes.size(), sound, error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << "error: " << error;
        // A refused file must leave no partial samples behind for a caller to play.
        EXPECT_TRUE(sound.samples.empty());
    }
}

TEST(WavFile, FilesThatCannotBeReadOrAreTooLargeAreRefusedUnread)
{
    const fs::path directory =
        fs::temp_directory_path() / ("henwarden-wav-" + std::to_string(testsupport::processId()));
    fs::create_directories(directory);
    const fs::path huge = directory / "huge.wav";
    {
        // The inner block closes the stream, so the header is written out before the file is
        // resized.
        std::ofstream out(huge, std::ios::binary);
        // A good header, so that the size, one byte over the limit, is what gets the file refused.
        const Bytes header = good();
        out.write(reinterpret_cast<const char*>(header.data()), std::streamsize(header.size()));
    }
    // A sparse file: large on paper, nothing written.
    fs::resize_file(huge, kMaxWavFileBytes + 1);
    struct Case {
        fs::path path;
        const char* reason;
    };
    // The directory stands for a path that exists but is not a regular file; it must fail like a
    // missing one.
    const Case cases[] = {
        {directory / "missing.wav", "not a readable file"}, {directory, "not a readable file"}, {huge, "too large"}};
    for (const Case& c : cases) {
        WavSound sound;
        std::string error;
        EXPECT_FALSE(readWavFile(c.path.string(), sound, error)) << c.path;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.path << ": " << error;
    }
    fs::remove_all(directory);
}
