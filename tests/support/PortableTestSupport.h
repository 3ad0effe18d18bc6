#pragma once
// What the tests ask of the operating system, the same on Linux and on Windows: a fresh
// temporary folder, an environment variable set or removed, the process's id.
#include <cstdlib>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

namespace testsupport {

// A new, empty folder under the system's temporary folder whose name starts with `stem`.
inline std::filesystem::path makeTemporaryFolder(const std::string& stem)
{
#ifdef _WIN32
    // No mkdtemp here: create_directory says whether it made the folder, so a name that is
    // taken already is simply drawn again.
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path path =
            std::filesystem::temp_directory_path() / (stem + "-" + std::to_string(random()));
        if (std::filesystem::create_directory(path)) return path;
    }
    throw std::runtime_error("no fresh temporary folder for " + stem);
#else
    std::string pattern = (std::filesystem::temp_directory_path() / (stem + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed for " + stem);
    return pattern;
#endif
}

inline void setEnvironment(const std::string& name, const std::string& value)
{
#ifdef _WIN32
    _putenv_s(name.c_str(), value.c_str());
#else
    setenv(name.c_str(), value.c_str(), 1);
#endif
}

inline void unsetEnvironment(const std::string& name)
{
#ifdef _WIN32
    // An empty value removes the variable on Windows.
    _putenv_s(name.c_str(), "");
#else
    unsetenv(name.c_str());
#endif
}

inline int processId()
{
#ifdef _WIN32
    return _getpid();
#else
    return static_cast<int>(getpid());
#endif
}

}  // namespace testsupport
