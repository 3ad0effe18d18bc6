/*
 * Keeps compiled shaders and the Vulkan pipeline cache on disk between runs, so that a bad or
 * outdated file counts as a miss rather than an error. Both kinds of file are built by Writer,
 * closed with a checksum by tvrSealCacheFile, and written to a temporary name that is then
 * renamed. Loading goes the other way: the file is read whole, the checksum is verified, and
 * Reader takes the fields in the order they were put. A shader entry is found by a hash of its key
 * and is also tested against the files it included. The encoder and decoder of a format must
 * change together.
 */
#include "tavrin/CacheFiles.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <system_error>

#include <glslang/SPIRV/GlslangToSpv.h>
#include <glslang/build_info.h>

#include "tavrin/SpirvOptimizer.h"

namespace {

// Written as eight raw bytes with no terminator. Changing one of them turns the entries already on
// disk into misses.
constexpr char kShaderEntryMagic[8] = {'T', 'V', 'R', 'S', 'P', 'V', '0', '1'};
constexpr char kPipelineFileMagic[8] = {'T', 'V', 'R', 'P', 'L', 'C', '0', '1'};
// Compared as a whole word in this machine's byte order: a module stored the other way round would
// begin 0x03022307 and be refused.
constexpr uint32_t kSpirvMagic = 0x07230203;
// Seeds that make the entry's own copy of its key independent of the file name derived from it.
constexpr uint64_t kNameSeed = 1;
constexpr uint64_t kKeyCheckSeed = 2;
// Files sealed under another seed fail in tvrUnsealCacheFile, so changing this discards both kinds
// of cache file.
constexpr uint64_t kChecksumSeed = 3;

// Appends plain values in this machine's byte order: a cache never leaves the machine that wrote
// it, and one read elsewhere fails its SPIR-V or header check.
class Writer {
public:
    // T is deduced from the argument, so a char[8] magic goes in as its 8 bytes and not as a
    // pointer. The type fixes the width on disk, and the reader must take the same type back.
    template <typename T>
    void put(const T& value)
    {
        bytes.append(reinterpret_cast<const char*>(&value), sizeof(T));
    }
    // A 32-bit length and then the characters, without a terminator: "abc" takes 4 + 3 = 7 bytes.
    void putText(std::string_view text)
    {
        put(static_cast<uint32_t>(text.size()));
        bytes.append(text);
    }
    // Open to callers, which append blocks such as the SPIR-V words directly and finally move the
    // whole string out.
    std::string bytes;
};

// Reads what Writer wrote, refusing to step past the end.
class Reader {
public:
    // Holds a view only; the buffer behind it must outlive the reader.
    explicit Reader(std::string_view bytes) : rest(bytes) {}
    // On a short input it returns false and leaves both the value and the position as they were.
    template <typename T>
    bool take(T& value)
    {
        if (rest.size() < sizeof(T)) return false;
        // Copied rather than cast, because a field after a text may start at an address unsuitable
        // for T.
        std::memcpy(&value, rest.data(), sizeof(T));
        rest.remove_prefix(sizeof(T));
        return true;
    }
    // When the length can be read but the text is cut short, the length is already consumed, so a
    // caller must give up after false.
    bool takeText(std::string& text)
    {
        uint32_t size = 0;
        if (!take(size) || rest.size() < size) return false;
        text.assign(rest.substr(0, size));
        rest.remove_prefix(size);
        return true;
    }
    // The part not yet read. Decoders compare its size with the announced length of the last
    // block.
    std::string_view rest;
};

// Fills from the last digit backwards and keeps leading zeros, so names have a fixed width: 0x1f
// gives fourteen zeros and then "1f".
std::string hex(uint64_t value)
{
    static const char digits[] = "0123456789abcdef";
    std::string text(16, '0');
    for (int i = 15; i >= 0; --i, value >>= 4) text[static_cast<size_t>(i)] = digits[value & 0xF];
    return text;
}

// A name no other writer picks at the same moment, in the target's folder (a rename within one
// file system replaces the target in one step).
std::filesystem::path temporaryPathBeside(const std::filesystem::path& path)
{
    // Shared by the threads of the process, so two calls that see the same clock value still hash
    // different text.
    static std::atomic<uint64_t> counter{0};
    const uint64_t unique = tvrCacheHash(std::to_string(std::random_device{}()) + "/" +
                                         std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) +
                                         "/" + std::to_string(counter++));
    std::filesystem::path temporary = path;
    // Added after the old extension, so "x.spv" becomes "x.spv.tmp-..." whose extension is no
    // longer ".spv". The pruning in tvrStoreShaderCacheEntry relies on that to pass over
    // unfinished files.
    temporary += ".tmp-" + hex(unique);
    return temporary;
}

bool takeMagic(Reader& reader, const char (&magic)[8])
{
    char found[8] = {};
    return reader.take(found) && std::memcmp(found, magic, sizeof(found)) == 0;
}

}  // namespace

// ---- Files ----------------------------------------------------------------------------------------

uint64_t tvrCacheHash(std::string_view bytes, uint64_t seed)
{
    // FNV-1a over the bytes, started from the seed, then a finaliser that spreads every input bit
    // over the whole word.
    uint64_t hash = 0xcbf29ce484222325ull ^ (seed * 0x9e3779b97f4a7c15ull);
    for (const char c : bytes) {
        // Without the cast, a byte such as 0xE9 would be sign-extended where char is signed and
        // would flip the upper 56 bits too.
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ull;
    }
    // The shifts with xor and the multiplications by odd constants are reversible, so these steps
    // add no collisions of their own.
    hash ^= hash >> 33;
    hash *= 0xff51afd7ed558ccdull;
    hash ^= hash >> 33;
    hash *= 0xc4ceb9fe1a85ec53ull;
    hash ^= hash >> 33;
    return hash;
}

std::string tvrSealCacheFile(std::string body)
{
    // The checksum closes every file: everything before it, hashed.
    const uint64_t checksum = tvrCacheHash(body, kChecksumSeed);
    body.append(reinterpret_cast<const char*>(&checksum), sizeof(checksum));
    return body;
}

// The result is a view into the given bytes, without the last 8, so the caller must keep that
// buffer alive. Fewer than 8 bytes cannot hold a checksum and are refused.
std::optional<std::string_view> tvrUnsealCacheFile(std::string_view bytes)
{
    uint64_t checksum = 0;
    if (bytes.size() < sizeof(checksum)) return std::nullopt;
    const std::string_view body = bytes.substr(0, bytes.size() - sizeof(checksum));
    std::memcpy(&checksum, bytes.data() + body.size(), sizeof(checksum));
    if (checksum != tvrCacheHash(body, kChecksumSeed)) return std::nullopt;
    return body;
}

// Also used for included shader files. An empty file gives an empty string, not nullopt, because
// only a failed open or a read error on the file counts as failure.
std::optional<std::string> tvrReadCacheFile(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    std::ostringstream bytes;
    bytes << file.rdbuf();
    if (file.bad()) return std::nullopt;
    return std::move(bytes).str();
}

// Readers of the target see the old content or the complete new one, since the bytes only reach
// that name by the rename. On failure an existing target is left as it was.
bool tvrWriteCacheFile(const std::filesystem::path& path, std::string_view bytes)
{
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    if (error) return false;
    const std::filesystem::path temporary = temporaryPathBeside(path);
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        if (!file) return false;
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Closing flushes what is still buffered, and a full disk may only show up here. The test
        // that follows therefore covers both the write and the close.
        file.close();
        if (!file) {
            std::filesystem::remove(temporary, error);
            return false;
        }
    }
    std::filesystem::rename(temporary, path, error);
    if (error) {
        std::filesystem::remove(temporary, error);
        return false;
    }
    return true;
}

// ---- Compiled shaders --------------------------------------------------------------------------------

TvrShaderDependency tvrShaderDependencyOf(const std::string& path, std::string_view content)
{
    // Uses the same hash and default seed as the comparison in tvrLoadShaderCacheEntry; if the two
    // differed, no entry with includes would ever match.
    return {path, content.size(), tvrCacheHash(content)};
}

// A change of compiler, optimiser, stage, name or source gives another key, and the old entry is
// simply not found. Included files are not part of the key: they are listed inside the entry and
// checked on loading.
std::string tvrShaderCacheKey(VkShaderStageFlagBits stage, std::string_view name, std::string_view source)
{
    // The compiler's settings (Vulkan 1.1, SPIR-V 1.3, default version 100, optimised for speed)
    // belong to the format version: a change to them changes the word after "spirv-entry".
    std::string key = "spirv-entry 2\nglslang " + std::to_string(GLSLANG_VERSION_MAJOR) + "." +
                      std::to_string(GLSLANG_VERSION_MINOR) + "." + std::to_string(GLSLANG_VERSION_PATCH) +
                      GLSLANG_VERSION_FLAVOR + " generator " + std::to_string(glslang::GetSpirvGeneratorVersion()) +
                      "\n" + tvrSpirvOptimizerVersion() + "\nstage " + std::to_string(static_cast<uint32_t>(stage)) +
                      "\nname ";
    key.append(name);
    key += "\nsource\n";
    key.append(source);
    return key;
}

std::filesystem::path tvrShaderCacheEntryPath(const std::filesystem::path& folder, std::string_view key)
{
    return folder / "shaders" / (hex(tvrCacheHash(key, kNameSeed)) + ".spv");
}

// The order on disk is magic, key check, include count, the includes, messages, word count, words,
// checksum. tvrDecodeShaderCacheEntry reads exactly this order.
std::string tvrEncodeShaderCacheEntry(std::string_view key, const TvrShaderCacheEntry& entry)
{
    Writer writer;
    writer.put(kShaderEntryMagic);
    writer.put(tvrCacheHash(key, kKeyCheckSeed));
    writer.put(static_cast<uint32_t>(entry.includes.size()));
    for (const TvrShaderDependency& include : entry.includes) {
        writer.putText(include.path);
        writer.put(include.size);
        writer.put(include.contentHash);
    }
    writer.putText(entry.messages);
    writer.put(static_cast<uint32_t>(entry.spirv.size()));
    writer.bytes.append(reinterpret_cast<const char*>(entry.spirv.data()), entry.spirv.size() * sizeof(uint32_t));
    return tvrSealCacheFile(std::move(writer.bytes));
}

// Returns nullopt at the first thing that does not fit, and copies what it keeps, so the entry
// does not depend on the bytes afterwards.
std::optional<TvrShaderCacheEntry> tvrDecodeShaderCacheEntry(std::string_view key, std::string_view bytes)
{
    const std::optional<std::string_view> body = tvrUnsealCacheFile(bytes);
    if (!body) return std::nullopt;
    Reader reader(*body);
    uint64_t keyCheck = 0;
    uint32_t includeCount = 0;
    // The key check catches two keys whose file names hash alike: the entry of the other key is
    // refused instead of being returned as this shader.
    if (!takeMagic(reader, kShaderEntryMagic) || !reader.take(keyCheck) || keyCheck != tvrCacheHash(key, kKeyCheckSeed))
        return std::nullopt;
    if (!reader.take(includeCount)) return std::nullopt;
    TvrShaderCacheEntry entry;
    // The count is not used to reserve memory. One that is too large ends the loop at the first
    // field the reader cannot fill.
    for (uint32_t i = 0; i < includeCount; ++i) {
        TvrShaderDependency include;
        if (!reader.takeText(include.path) || !reader.take(include.size) || !reader.take(include.contentHash))
            return std::nullopt;
        entry.includes.push_back(std::move(include));
    }
    uint32_t wordCount = 0;
    if (!reader.takeText(entry.messages) || !reader.take(wordCount)) return std::nullopt;
    // Exactly the words announced, and SPIR-V by its first one.
    if (wordCount == 0 || reader.rest.size() != size_t(wordCount) * sizeof(uint32_t)) return std::nullopt;
    // The remaining block was just found to be exactly this long, so the copy fills the vector and
    // the allocation cannot exceed the file's size.
    entry.spirv.resize(wordCount);
    std::memcpy(entry.spirv.data(), reader.rest.data(), reader.rest.size());
    if (entry.spirv.front() != kSpirvMagic) return std::nullopt;
    return entry;
}

// Every kind of miss looks the same to the caller: no file, a damaged one, another key's entry or
// a changed include.
std::optional<TvrShaderCacheEntry> tvrLoadShaderCacheEntry(const std::filesystem::path& folder, std::string_view key)
{
    const std::filesystem::path path = tvrShaderCacheEntryPath(folder, key);
    const std::optional<std::string> bytes = tvrReadCacheFile(path);
    if (!bytes) return std::nullopt;
    std::optional<TvrShaderCacheEntry> entry = tvrDecodeShaderCacheEntry(key, *bytes);
    if (!entry) return std::nullopt;
    // An included file edited, moved or gone since: the entry is stale.
    for (const TvrShaderDependency& include : entry->includes) {
        // The stored path is used as it is, so a relative one depends on the current folder. The
        // size is compared first, which spares the hash when it already differs.
        const std::optional<std::string> content = tvrReadCacheFile(include.path);
        if (!content || content->size() != include.size || tvrCacheHash(*content) != include.contentHash)
            return std::nullopt;
    }
    // Its write time stands for its last use, which decides what the pruning keeps.
    std::error_code ignored;
    std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now(), ignored);
    return entry;
}

// The result tells whether the entry was written; trouble while pruning does not change it. The
// limit counts entries including the new one, so 103 files with a limit of 100 lose the 3 oldest.
bool tvrStoreShaderCacheEntry(const std::filesystem::path& folder, std::string_view key,
                              const TvrShaderCacheEntry& entry, size_t limit)
{
    if (!tvrWriteCacheFile(tvrShaderCacheEntryPath(folder, key), tvrEncodeShaderCacheEntry(key, entry))) return false;
    std::error_code error;
    std::vector<std::pair<std::filesystem::file_time_type, std::filesystem::path>> entries;
    std::filesystem::directory_iterator file(folder / "shaders", error);
    for (; !error && file != std::filesystem::directory_iterator(); file.increment(error)) {
        if (file->path().extension() != ".spv") continue;  // another writer's temporary file
        // A separate error code, so one entry that cannot be queried is left out without ending
        // the scan.
        std::error_code unreadable;
        const auto written = file->last_write_time(unreadable);
        if (!unreadable) entries.emplace_back(written, file->path());
    }
    // Also protects the unsigned subtraction below, which would wrap round if there were fewer
    // entries than the limit.
    if (entries.size() <= limit) return true;
    // Pairs compare by time first, which puts the least recently used entries at the front.
    std::sort(entries.begin(), entries.end());
    // Whatever cannot be removed now stays until a later store tries again.
    for (size_t i = 0; i < entries.size() - limit; ++i) std::filesystem::remove(entries[i].second, error);
    return true;
}

// ---- Vulkan pipeline cache ---------------------------------------------------------------------------

std::filesystem::path tvrPipelineCacheFilePath(const std::filesystem::path& folder) { return folder / "pipelines.bin"; }

// Expects the raw Vulkan data, as tvrDecodePipelineCacheFile returns it, not the sealed file. Data
// from another device or driver build fails on the IDs or the UUID. The header is copied out
// because the view may not be aligned for it.
bool tvrPipelineCacheHeaderMatches(std::string_view data, const VkPhysicalDeviceProperties& device)
{
    VkPipelineCacheHeaderVersionOne header{};
    if (data.size() < sizeof(header)) return false;
    std::memcpy(&header, data.data(), sizeof(header));
    return header.headerSize >= sizeof(header) && header.headerSize <= data.size() &&
           header.headerVersion == VK_PIPELINE_CACHE_HEADER_VERSION_ONE && header.vendorID == device.vendorID &&
           header.deviceID == device.deviceID &&
           std::memcmp(header.pipelineCacheUUID, device.pipelineCacheUUID, VK_UUID_SIZE) == 0;
}

// Adds a magic, a 64-bit size and a checksum around the data, 24 bytes in all.
std::string tvrEncodePipelineCacheFile(std::string_view data)
{
    Writer writer;
    writer.put(kPipelineFileMagic);
    writer.put(static_cast<uint64_t>(data.size()));
    writer.bytes.append(data);
    return tvrSealCacheFile(std::move(writer.bytes));
}

// Checks only the wrapping. Whether the data suits the present device is for
// tvrPipelineCacheHeaderMatches to tell.
std::optional<std::string> tvrDecodePipelineCacheFile(std::string_view bytes)
{
    const std::optional<std::string_view> body = tvrUnsealCacheFile(bytes);
    if (!body) return std::nullopt;
    Reader reader(*body);
    uint64_t size = 0;
    if (!takeMagic(reader, kPipelineFileMagic) || !reader.take(size) || reader.rest.size() != size) return std::nullopt;
    return std::string(reader.rest);
}
