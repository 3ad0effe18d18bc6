// The files the framework keeps between runs, without a device: a compiled shader's entry and the
// pipeline cache file are only ever taken back whole, for the same key or device, while the files
// they were made from read the same; a folder that cannot be written is only a missed chance.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "tavrin/CacheFiles.h"

namespace {

namespace fs = std::filesystem;

// Checks the shader cache and pipeline cache functions on plain byte strings and on files in a
// temporary folder, with no Vulkan device. Helpers build one sound sample, an encoded entry or a
// cache header, and the refusal tests first show that the sample is accepted and then change one
// thing at a time, so a refusal can be put down to that change. Tests that touch the disk use this
// fixture, whose folder is made before the test body and removed after it. Stale entries, the
// entry limit and a blocked folder are tested through the store and load functions.
class CacheFolder : public testing::Test {
protected:
    void SetUp() override
    {
        // The running test's name is part of the path, so different tests of this fixture can run
        // in parallel processes without sharing a folder.
        folder = fs::temp_directory_path() /
                 ("tavrin-cache-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        // A run that was killed leaves its folder behind. Removing it first matters because some
        // tests count the files they find.
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    // Replaces the file's content. The temporary stream is destroyed at the end of the statement,
    // which flushes and closes it, so the text can be read back as soon as this returns.
    static void write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

    fs::path folder;
};

// The include's text is passed in, so the file need not exist for encoding and decoding. A test
// that loads the entry from disk must put the same text at that path, or clear the include list.
TvrShaderCacheEntry sampleEntry(const std::string& includePath, const std::string& includeText)
{
    TvrShaderCacheEntry entry;
    entry.includes = {tvrShaderDependencyOf(includePath, includeText)};
    entry.messages = "a note from the generator";
    // The first word is the SPIR-V magic number, which the decoder looks for. The words after it
    // do not form a real module.
    entry.spirv = {0x07230203, 0x00010300, 0x0008000b, 42, 7};
    return entry;
}

TEST(ShaderCacheEntry, RoundTripsAndIsRefusedWhenDamagedOrMadeForAnotherKey)
{
    const std::string key = tvrShaderCacheKey(VK_SHADER_STAGE_FRAGMENT_BIT, "a.frag", "void main() {}");
    const TvrShaderCacheEntry entry = sampleEntry("include/b.glsl", "float b;");
    const std::string bytes = tvrEncodeShaderCacheEntry(key, entry);

    // Decoding takes the key again, because an entry is accepted only for the key it was encoded
    // with.
    const std::optional<TvrShaderCacheEntry> back = tvrDecodeShaderCacheEntry(key, bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->spirv, entry.spirv);
    EXPECT_EQ(back->messages, entry.messages);
    ASSERT_EQ(back->includes.size(), 1u);
    EXPECT_EQ(back->includes[0].path, "include/b.glsl");
    EXPECT_EQ(back->includes[0].contentHash, entry.includes[0].contentHash);

    // Both variants go through the encoder below, so their framing and checksum are right and only
    // a check of the words themselves can refuse them.
    TvrShaderCacheEntry notSpirv = entry;
    notSpirv.spirv[0] = 0x12345678;
    TvrShaderCacheEntry empty = entry;
    empty.spirv.clear();
    // Inverts the lowest bit of one byte. The length stays the same, so a length check cannot be
    // what catches the damage.
    const auto flipped = [&](size_t at) {
        std::string damaged = bytes;
        damaged[at] = static_cast<char>(damaged[at] ^ 0x01);
        return damaged;
    };
    // Each row is decoded with its own key. The damage rows keep the right key, and the key rows
    // keep the sound bytes. The offsets depend on the encoded layout: byte 30 has to fall in the
    // include path and the twelfth byte from the end in the SPIR-V, so a new layout needs new
    // offsets.
    const struct {
        const char* what;
        std::string bytes;
        std::string key;
    } refused[] = {
        {"no bytes", "", key},
        {"the magic alone", bytes.substr(0, 8), key},
        {"cut in the include list", bytes.substr(0, 30), key},
        {"cut in the SPIR-V", bytes.substr(0, bytes.size() - 12), key},
        {"one byte short", bytes.substr(0, bytes.size() - 1), key},
        {"one byte more", bytes + "x", key},
        {"a bit flipped in the magic", flipped(0), key},
        {"a bit flipped in the include path", flipped(30), key},
        {"a bit flipped in the SPIR-V", flipped(bytes.size() - 12), key},
        {"a bit flipped in the checksum", flipped(bytes.size() - 1), key},
        {"another stage", bytes, tvrShaderCacheKey(VK_SHADER_STAGE_VERTEX_BIT, "a.frag", "void main() {}")},
        {"another source", bytes, tvrShaderCacheKey(VK_SHADER_STAGE_FRAGMENT_BIT, "a.frag", "void main() { }")},
        {"another file name", bytes, tvrShaderCacheKey(VK_SHADER_STAGE_FRAGMENT_BIT, "c.frag", "void main() {}")},
        {"words that are not SPIR-V", tvrEncodeShaderCacheEntry(key, notSpirv), key},
        {"no words at all", tvrEncodeShaderCacheEntry(key, empty), key},
    };
    for (const auto& c : refused) EXPECT_FALSE(tvrDecodeShaderCacheEntry(c.key, c.bytes)) << c.what;
}

TEST(ShaderCacheEntry, KeyCoversCompilerStageNameAndSourceAndNamesOneFilePerKey)
{
    const std::string key = tvrShaderCacheKey(VK_SHADER_STAGE_VERTEX_BIT, "/shaders/a.vert", "void main() {}");
    EXPECT_NE(key.find("glslang "), std::string::npos) << "the compiler's version is part of the key";
    EXPECT_NE(key.find("/shaders/a.vert"), std::string::npos);
    EXPECT_NE(key.find("void main() {}"), std::string::npos);
    const fs::path entry = tvrShaderCacheEntryPath("/cache", key);
    EXPECT_EQ(entry.parent_path(), fs::path("/cache/shaders"));
    // Storing and loading work out the path separately, so the same key has to give the same path
    // again.
    EXPECT_EQ(entry, tvrShaderCacheEntryPath("/cache", key));
    EXPECT_NE(entry, tvrShaderCacheEntryPath("/cache", tvrShaderCacheKey(VK_SHADER_STAGE_FRAGMENT_BIT,
                                                                         "/shaders/a.vert", "void main() {}")));
}

TEST_F(CacheFolder, EntryHoldsOnlyWhileEveryIncludedFileReadsTheSame)
{
    const fs::path include = folder / "block.glsl";
    write(include, "float a;");
    const std::string key = tvrShaderCacheKey(VK_SHADER_STAGE_FRAGMENT_BIT, "a.frag", "#include \"block.glsl\"");
    // The text recorded here equals what is on disk, otherwise the first load would already find
    // the entry stale.
    ASSERT_TRUE(tvrStoreShaderCacheEntry(folder, key, sampleEntry(include.string(), "float a;")));
    EXPECT_TRUE(tvrLoadShaderCacheEntry(folder, key)) << "stored, then found";
    // The store went through a temporary file: only the entry is left.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder / "shaders"), fs::directory_iterator()), 1);

    // The new text has the same 8 bytes of length as the old one, so comparing sizes would miss
    // the edit.
    write(include, "float b;");
    EXPECT_FALSE(tvrLoadShaderCacheEntry(folder, key)) << "an edited include makes the entry stale";
    write(include, "float a; ");
    EXPECT_FALSE(tvrLoadShaderCacheEntry(folder, key)) << "so does one that only grew";
    fs::remove(include);
    EXPECT_FALSE(tvrLoadShaderCacheEntry(folder, key)) << "and one that is gone";
    // This load succeeds only if the stale entry was left on disk, and if the include is judged by
    // its content and not by its modification time.
    write(include, "float a;");
    EXPECT_TRUE(tvrLoadShaderCacheEntry(folder, key)) << "the same text again: the entry holds again";

    // A damaged file on disk is refused, and the next store replaces it.
    const fs::path entry = tvrShaderCacheEntryPath(folder, key);
    fs::resize_file(entry, fs::file_size(entry) / 2);
    EXPECT_FALSE(tvrLoadShaderCacheEntry(folder, key));
    ASSERT_TRUE(tvrStoreShaderCacheEntry(folder, key, sampleEntry(include.string(), "float a;")));
    EXPECT_TRUE(tvrLoadShaderCacheEntry(folder, key));
}

TEST_F(CacheFolder, EntriesBeyondTheLimitGoLeastRecentlyUsedFirst)
{
    TvrShaderCacheEntry entry = sampleEntry("x", "y");
    // No file named x is expected to exist, and a missing include would make every load below
    // fail.
    entry.includes.clear();
    const auto key = [](const char* source) { return tvrShaderCacheKey(VK_SHADER_STAGE_VERTEX_BIT, "a.vert", source); };
    // Written an hour ago, a minute apart: the file system's own clock is too coarse to order
    // entries written within a few milliseconds.
    const auto hourAgo = fs::file_time_type::clock::now() - std::chrono::hours(1);
    const char* sources[] = {"a", "b", "c"};
    for (int i = 0; i < 3; ++i) {
        // The last argument is the limit: three entries fit, so nothing is dropped in this loop.
        ASSERT_TRUE(tvrStoreShaderCacheEntry(folder, key(sources[i]), entry, 3));
        fs::last_write_time(tvrShaderCacheEntryPath(folder, key(sources[i])), hourAgo + std::chrono::minutes(i));
    }
    // The load is needed for its side effect: it marks a as just used, so the order from oldest to
    // newest becomes b, c, a.
    ASSERT_TRUE(tvrLoadShaderCacheEntry(folder, key("a"))) << "the oldest, used again now";

    // The fourth entry exceeds the limit of 3, so the oldest, b, has to go. Without the load above
    // it would have been a.
    ASSERT_TRUE(tvrStoreShaderCacheEntry(folder, key("d"), entry, 3));
    EXPECT_TRUE(tvrLoadShaderCacheEntry(folder, key("a")));
    EXPECT_FALSE(tvrLoadShaderCacheEntry(folder, key("b"))) << "the least recently used went";
    EXPECT_TRUE(tvrLoadShaderCacheEntry(folder, key("c")));
    EXPECT_TRUE(tvrLoadShaderCacheEntry(folder, key("d")));
    EXPECT_EQ(std::distance(fs::directory_iterator(folder / "shaders"), fs::directory_iterator()), 3);
}

TEST_F(CacheFolder, FolderThatCannotBeMadeStoresNothingAndFindsNothing)
{
    // A file where the folder should be: nothing can be made below it, even for root.
    write(folder / "taken", "not a folder");
    const fs::path blocked = folder / "taken" / "henwarden";
    const std::string key = tvrShaderCacheKey(VK_SHADER_STAGE_VERTEX_BIT, "a.vert", "void main() {}");
    TvrShaderCacheEntry entry = sampleEntry("x", "y");
    entry.includes.clear();
    // All four calls have to report failure through their result. An exception would fail the
    // test.
    EXPECT_FALSE(tvrStoreShaderCacheEntry(blocked, key, entry));
    EXPECT_FALSE(tvrLoadShaderCacheEntry(blocked, key));
    EXPECT_FALSE(tvrWriteCacheFile(tvrPipelineCacheFilePath(blocked), "data"));
    EXPECT_FALSE(tvrReadCacheFile(tvrPipelineCacheFilePath(blocked)));
}

// Fills the UUID with consecutive bytes: 1 gives 1 to 16 and 2 gives 2 to 17, so the two differ in
// every byte while vendor and device stay equal.
VkPhysicalDeviceProperties deviceWithUuid(uint8_t first)
{
    VkPhysicalDeviceProperties device{};
    device.vendorID = 0x10005;
    device.deviceID = 7;
    for (uint8_t i = 0; i < VK_UUID_SIZE; ++i) device.pipelineCacheUUID[i] = static_cast<uint8_t>(first + i);
    return device;
}

// Builds a header that matches deviceWithUuid(1), lets `change` spoil it last, and appends `extra`
// filler bytes. The header takes 32 bytes, so the default result is 48 bytes long.
std::string pipelineCacheData(const std::function<void(VkPipelineCacheHeaderVersionOne&)>& change, size_t extra = 16)
{
    const VkPhysicalDeviceProperties device = deviceWithUuid(1);
    VkPipelineCacheHeaderVersionOne header{};
    header.headerSize = sizeof(header);
    header.headerVersion = VK_PIPELINE_CACHE_HEADER_VERSION_ONE;
    header.vendorID = device.vendorID;
    header.deviceID = device.deviceID;
    std::memcpy(header.pipelineCacheUUID, device.pipelineCacheUUID, VK_UUID_SIZE);
    change(header);
    std::string data(reinterpret_cast<const char*>(&header), sizeof(header));
    return data + std::string(extra, 'p');
}

TEST(PipelineCacheFile, HeaderMustNameThisDeviceBeforeTheDriverSeesTheData)
{
    const VkPhysicalDeviceProperties device = deviceWithUuid(1);
    const auto same = [](VkPipelineCacheHeaderVersionOne&) {};
    EXPECT_TRUE(tvrPipelineCacheHeaderMatches(pipelineCacheData(same), device));
    EXPECT_TRUE(tvrPipelineCacheHeaderMatches(pipelineCacheData(same, 0), device)) << "a header with no pipelines";

    // The sizes are chosen around the 32-byte header in 48 bytes of data: 16 is too small to hold
    // the header, and 4096 reaches past the end.
    const struct {
        const char* what;
        std::string data;
    } refused[] = {
        {"no data", ""},
        {"half a header", pipelineCacheData(same).substr(0, 16)},
        {"a header size below the header's", pipelineCacheData([](auto& h) { h.headerSize = 16; })},
        {"a header size past the data", pipelineCacheData([](auto& h) { h.headerSize = 4096; })},
        {"another header version",
         pipelineCacheData([](auto& h) { h.headerVersion = VkPipelineCacheHeaderVersion(2); })},
        {"another vendor", pipelineCacheData([](auto& h) { h.vendorID = 0x10de; })},
        {"another device", pipelineCacheData([](auto& h) { h.deviceID = 8; })},
        {"another driver build", pipelineCacheData([](auto& h) { h.pipelineCacheUUID[15] ^= 0xFF; })},
    };
    for (const auto& c : refused) EXPECT_FALSE(tvrPipelineCacheHeaderMatches(c.data, device)) << c.what;
    EXPECT_FALSE(tvrPipelineCacheHeaderMatches(pipelineCacheData(same), deviceWithUuid(2))) << "a driver update";
}

TEST(PipelineCacheFile, WrappingRoundTripsAndRefusesDamage)
{
    const std::string data = pipelineCacheData([](VkPipelineCacheHeaderVersionOne&) {});
    const std::string file = tvrEncodePipelineCacheFile(data);
    // The result is an optional, and an empty one does not equal a string, so this also checks
    // that decoding succeeded.
    EXPECT_EQ(tvrDecodePipelineCacheFile(file), data);
    std::string flipped = file;
    flipped[20] = static_cast<char>(flipped[20] ^ 0x40);
    // The last item is the bare cache data without its wrapping, which must not pass for a wrapped
    // file.
    for (const std::string& damaged :
         {std::string(), file.substr(0, 12), file.substr(0, file.size() - 1), file + "x", flipped, data})
        EXPECT_FALSE(tvrDecodePipelineCacheFile(damaged)) << damaged.size() << " bytes";
}

}  // namespace
