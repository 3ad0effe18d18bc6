#include "platform/CacheFolder.h"

#include <cstdlib>
#include <filesystem>

namespace {

bool isSet(const char* value) { return value != nullptr && value[0] != '\0'; }

}  // namespace

std::string userCacheFolderFrom(const char* xdgCacheHome, const char* home)
{
    if (isSet(xdgCacheHome) && std::filesystem::path(xdgCacheHome).is_absolute())
        return (std::filesystem::path(xdgCacheHome) / "henwarden").string();
    if (isSet(home)) return (std::filesystem::path(home) / ".cache" / "henwarden").string();
    return {};
}

std::string userCacheFolder()
{
#ifdef _WIN32
    const char* localAppData = std::getenv("LOCALAPPDATA");
    if (!isSet(localAppData)) return {};
    return (std::filesystem::path(localAppData) / "Henwarden").string();
#else
    return userCacheFolderFrom(std::getenv("XDG_CACHE_HOME"), std::getenv("HOME"));
#endif
}
