/*
 * Reduces the run-time asset folders to one 16-digit hex string. A single running hash takes in
 * the folders in a fixed order, and within each the files in sorted order, name before contents,
 * so changing either order changes the result.
 */
#include "settings/AssetsFingerprint.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

#include "settings/PathUtils.h"

namespace fs = std::filesystem;

// CMake names the project's version; a compile outside it (the Windows syntax check) has none.
#ifndef HENWARDEN_VERSION
#define HENWARDEN_VERSION "unknown"
#endif

namespace {

struct Fnv1a {
    uint64_t hash = 0xcbf29ce484222325ull;
    void add(const char* bytes, size_t count)
    {
        for (size_t i = 0; i < count; ++i) {
            // The cast keeps bytes from 0x80 up from being sign-extended, which would flip the
            // upper bits of the hash where char is signed.
            hash ^= static_cast<unsigned char>(bytes[i]);
            hash *= 0x100000001b3ull;
        }
    }
    // The terminator marks where a name ends and the file's bytes begin.
    void add(const std::string& text) { add(text.c_str(), text.size() + 1); }  // with its terminator
};

void addFolder(Fnv1a& fingerprint, const std::string& relativeFolder)
{
    const std::string folder = findAsset(relativeFolder);
    std::error_code error;
    if (folder.empty() || !fs::is_directory(folder, error)) return;
    std::vector<fs::path> files;
    for (fs::recursive_directory_iterator it(folder, fs::directory_options::follow_directory_symlink, error), end;
         !error && it != end; it.increment(error))
        if (it->is_regular_file(error)) files.push_back(it->path());
    // Directory iteration has no specified order; sorting makes the hash repeatable.
    std::sort(files.begin(), files.end());

    std::array<char, 1 << 16> buffer{};
    for (const fs::path& file : files) {
        // The relative name keeps the install location out of the hash.
        fingerprint.add(relativeFolder + "/" + fs::relative(file, folder, error).generic_string());
        std::ifstream in(file, std::ios::binary);
        while (in) {
            in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
            // The last read is usually short, so only the bytes actually read are hashed.
            fingerprint.add(buffer.data(), static_cast<size_t>(in.gcount()));
        }
    }
}

}  // namespace

std::string gameVersion() { return HENWARDEN_VERSION; }

std::string assetsFingerprint()
{
    Fnv1a fingerprint;
    for (const char* folder : {"assets/models", "assets/shaders", "assets/sounds", "assets/settings"})
        addFolder(fingerprint, folder);
    constexpr char kDigits[] = "0123456789abcdef";
    std::string hex(16, '0');
    // Filled from the right, lowest four bits first: a hash ending in 0x2f puts 'f' at index 15
    // and '2' at 14.
    for (int i = 15; i >= 0; --i) {
        hex[static_cast<size_t>(i)] = kDigits[fingerprint.hash & 0xf];
        fingerprint.hash >>= 4;
    }
    return hex;
}
