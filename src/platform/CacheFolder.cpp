/*
 * Works out per-user folder paths as strings only; nothing here creates a folder or checks that
 * one exists. Off Windows the public functions read the environment and hand the values to the
 * From variants, so the rule itself depends on its arguments alone.
 */
#include "platform/CacheFolder.h"

#include <cstdlib>
#include <filesystem>

namespace {

bool isSet(const char* value) { return value != nullptr && value[0] != '\0'; }

// The XDG rule: an absolute $XDG_..._HOME, else the given folder in the home folder.
std::string xdgFolderFrom(const char* xdgHome, const char* home, const char* homeSubfolder)
{
    // The null test comes first because a path cannot be built from a null pointer. "/x" gives
    // "/x/henwarden"; an empty value or a relative "x" falls through to the home folder.
    if (isSet(xdgHome) && std::filesystem::path(xdgHome).is_absolute())
        return (std::filesystem::path(xdgHome) / "henwarden").string();
    if (isSet(home)) return (std::filesystem::path(home) / homeSubfolder / "henwarden").string();
    return {};
}

#ifdef _WIN32
std::string windowsFolder(const char* variable, const char* name)
{
    const char* base = std::getenv(variable);
    if (!isSet(base)) return {};
    return (std::filesystem::path(base) / name).string();
}
#endif

}  // namespace

std::string userCacheFolderFrom(const char* xdgCacheHome, const char* home)
{
    return xdgFolderFrom(xdgCacheHome, home, ".cache");
}

std::string userConfigFolderFrom(const char* xdgConfigHome, const char* home)
{
    return xdgFolderFrom(xdgConfigHome, home, ".config");
}

std::string userCacheFolder()
{
#ifdef _WIN32
    return windowsFolder("LOCALAPPDATA", "Henwarden");
#else
    return userCacheFolderFrom(std::getenv("XDG_CACHE_HOME"), std::getenv("HOME"));
#endif
}

std::string userConfigFolder()
{
#ifdef _WIN32
    return windowsFolder("APPDATA", "Henwarden");
#else
    return userConfigFolderFrom(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
#endif
}
