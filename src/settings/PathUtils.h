#pragma once
// Finding the game's run-time files. Every asset path is relative ("assets/settings/window.ini")
// and is looked up in the executable's directory and each directory above it, up to and
// including the project root (the first directory holding a CMakeLists.txt). So the game runs
// both from a build tree inside the repository and from a copy next to its assets folder.
#include <filesystem>
#include <source_location>
#include <string>

// Directory of the running executable (absolute). Fatal when the path cannot be had.
std::filesystem::path executableDirectory();

// The one place where relativePath exists, searching upward from startDirectory; empty when
// it exists nowhere (nothing is printed). Fatal when it exists at more than one place.
// An absolute path is not searched: it is returned when it exists, else empty. A path that
// names no file of its own ("", ".", "..") is no asset: empty.
std::string findAssetFrom(const std::filesystem::path& startDirectory, const std::string& relativePath);

// findAssetFrom, starting at the executable's directory.
std::string findAsset(const std::string& relativePath);

// findAsset for shader sources: a missing shader is fatal.
std::string findShaderFile(const std::string& relativePath);

// Fatal exit reported at the caller's line: ERROR line, glfwTerminate, std::runtime_error.
[[noreturn]] void fatalError(const std::string& message,
                             const std::source_location& where = std::source_location::current());
