#pragma once
// What the framework keeps between runs in the application's cache folder: compiled shaders
// (SPIR-V) and the Vulkan pipeline cache. Each file says what it was made from and carries a
// checksum, and nothing read back is trusted: a missing, unreadable, truncated, corrupt or stale
// file is ignored (and written anew by the run that misses it); a folder that cannot be written
// costs the time of compiling again and nothing else.
//
// Layout of the folder:
//   shaders/<key hash>.spv   one compiled stage (see TvrShaderCacheEntry), at most
//                            kTvrShaderCacheEntryLimit of them: the least recently used go first
//   pipelines.bin            the driver's pipeline cache data, checked against the device
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <vulkan/vulkan_core.h>

// ---- Files ----------------------------------------------------------------------------------------

// A 64-bit hash for cache keys and checksums (not for security: the files are the user's own).
uint64_t tvrCacheHash(std::string_view bytes, uint64_t seed = 0);
// A file's bytes closed with a checksum of them, and the bytes again when that checksum holds
// (nothing when it does not: a truncated or damaged file).
std::string tvrSealCacheFile(std::string body);
std::optional<std::string_view> tvrUnsealCacheFile(std::string_view bytes);
// The whole file, or nothing when it cannot be read.
std::optional<std::string> tvrReadCacheFile(const std::filesystem::path& path);
// Makes the folders on the way and writes through a temporary file renamed into place, so another
// process never reads half a file. False when anything fails (the cache then stays as it was).
bool tvrWriteCacheFile(const std::filesystem::path& path, std::string_view bytes);

// ---- Compiled shaders --------------------------------------------------------------------------------

// A file the compiler read through #include, as it was when it was read.
struct TvrShaderDependency {
    std::string path;
    uint64_t size = 0;
    uint64_t contentHash = 0;
};

struct TvrShaderCacheEntry {
    std::vector<TvrShaderDependency> includes;  // every included file, nested ones too
    std::string messages;                       // what the SPIR-V generator said (printed again on reuse)
    std::vector<uint32_t> spirv;
};

TvrShaderDependency tvrShaderDependencyOf(const std::string& path, std::string_view content);
// Everything besides the included files that decides what a compilation gives: the compiler's
// version, the target, the stage, the name (a file's path, which its includes resolve against)
// and the source text.
inline constexpr size_t kTvrShaderCacheEntryLimit = 256;

std::string tvrShaderCacheKey(VkShaderStageFlagBits stage, std::string_view name, std::string_view source);
std::filesystem::path tvrShaderCacheEntryPath(const std::filesystem::path& folder, std::string_view key);
std::string tvrEncodeShaderCacheEntry(std::string_view key, const TvrShaderCacheEntry& entry);
// Nothing unless the bytes are one whole entry, made for this key, holding SPIR-V.
std::optional<TvrShaderCacheEntry> tvrDecodeShaderCacheEntry(std::string_view key, std::string_view bytes);
// The entry for `key` when it decodes and every file it included still reads the same; a found
// entry is marked as used now.
std::optional<TvrShaderCacheEntry> tvrLoadShaderCacheEntry(const std::filesystem::path& folder, std::string_view key);
// Writes the entry, then removes the least recently used ones beyond `limit`: every edit of a
// shader and every folder a game ran from leaves an entry that no run may ask for again.
bool tvrStoreShaderCacheEntry(const std::filesystem::path& folder, std::string_view key,
                              const TvrShaderCacheEntry& entry, size_t limit = kTvrShaderCacheEntryLimit);

// ---- Vulkan pipeline cache ---------------------------------------------------------------------------

std::filesystem::path tvrPipelineCacheFilePath(const std::filesystem::path& folder);
// True when `data` begins with a version-one pipeline cache header (VkPipelineCacheHeaderVersionOne)
// written for this device: header size, version, vendor, device and pipeline cache UUID all match.
// Data that fails this is never handed to the driver.
bool tvrPipelineCacheHeaderMatches(std::string_view data, const VkPhysicalDeviceProperties& device);
// The driver's data wrapped with its size and a checksum, and unwrapped again (nothing when the
// wrapping does not hold).
std::string tvrEncodePipelineCacheFile(std::string_view data);
std::optional<std::string> tvrDecodePipelineCacheFile(std::string_view bytes);
