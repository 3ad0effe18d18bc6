#include "settings/PathUtils.h"

#include "tavrin/Report.h"

#include <system_error>
#include <vector>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace fs = std::filesystem;

namespace {

// Existence without exceptions: a directory we may not enter simply holds nothing for us.
bool existsQuietly(const fs::path& path)
{
    std::error_code error;
    return fs::exists(path, error) && !error;
}

// "a/b/" would otherwise climb to "a/b" first and look in the same directory twice.
fs::path withoutTrailingSeparator(fs::path directory)
{
    if (!directory.has_filename() && directory.has_relative_path()) directory = directory.parent_path();
    return directory;
}

// "", ".", ".." and the like name no file of their own: joined to a directory they name that
// directory, which "exists" at every level of the climb.
bool namesNoFile(const fs::path& path)
{
    for (const fs::path& part : path.lexically_normal())
        if (!part.empty() && part != "." && part != "..") return false;
    return true;
}

}  // namespace

fs::path executableDirectory()
{
#ifdef _WIN32
    // A return of the full buffer size means the path may have been cut off.
    constexpr DWORD kBufferSize = 1337;
    char buffer[kBufferSize] = {};
    const DWORD length = GetModuleFileNameA(nullptr, buffer, kBufferSize);
    if (length == 0 || length == kBufferSize) fatalError("Error retrieving executable path on Windows!");
    return fs::path(std::string(buffer, length)).parent_path();
#else
    std::error_code error;
    const fs::path executable = fs::read_symlink("/proc/self/exe", error);
    if (error || executable.empty()) fatalError("Error retrieving executable path on Windows!");
    return executable.parent_path();
#endif
}

std::string findAssetFrom(const fs::path& startDirectory, const std::string& relativePath)
{
    const fs::path wanted(relativePath);
    // Joining an absolute path onto each directory would give the same path at every level
    // and report a bogus ambiguity, so an absolute path is taken as it stands.
    if (wanted.is_absolute()) return existsQuietly(wanted) ? wanted.string() : std::string();
    if (namesNoFile(wanted)) return {};

    std::error_code error;
    fs::path directory = fs::absolute(startDirectory, error);
    if (error) return {};
    directory = withoutTrailingSeparator(directory);

    std::vector<fs::path> candidates;
    while (true) {
        const fs::path candidate = directory / wanted;
        if (existsQuietly(candidate)) candidates.push_back(candidate);
        // The project root is searched too, but nothing above it.
        if (existsQuietly(directory / "CMakeLists.txt")) break;
        const fs::path parent = directory.parent_path();
        if (parent == directory || parent.empty()) break;
        directory = parent;
    }

    if (candidates.empty()) return {};
    if (candidates.size() == 1) return candidates.front().string();

    tvrReport(kPrefixWarning, "Ambiguous asset file path: '" + relativePath + "'");
    tvrReport(kPrefixWarning,
              "Found this path at multiple locations. Don't know which one shall be used. Candidates are:");
    for (const fs::path& candidate : candidates) tvrReport(kPrefixLog, "  - " + candidate.string());
    fatalError("Remove all duplicates to fix this!");
}

std::string findAsset(const std::string& relativePath) { return findAssetFrom(executableDirectory(), relativePath); }

std::string findShaderFile(const std::string& relativePath)
{
    std::string found = findAsset(relativePath);
    if (found.empty()) fatalError("Could not find shader file: " + relativePath);
    return found;
}

void fatalError(const std::string& message, const std::source_location& where) { tvrFatalExit(message, where); }
