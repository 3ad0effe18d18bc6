// Where the game keeps its caches: from the two variables that decide it on Linux, and under
// %LOCALAPPDATA% on Windows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "PortableTestSupport.h"
#include "platform/CacheFolder.h"

TEST(CacheFolder, XdgCacheHomeFirstThenTheHomeFolderElseNothing)
{
#ifdef _WIN32
    GTEST_SKIP() << "the XDG rule is the Linux one (its folders have no drive letter, so none is absolute here)";
#endif
    const struct {
        const char* xdgCacheHome;
        const char* home;
        std::string expected;
    } cases[] = {
        {"/var/cache/me", "/home/me", "/var/cache/me/henwarden"},
        {nullptr, "/home/me", "/home/me/.cache/henwarden"},
        {"", "/home/me", "/home/me/.cache/henwarden"},
        // A relative XDG_CACHE_HOME is invalid and ignored; it must not land beside the game.
        {"cache", "/home/me", "/home/me/.cache/henwarden"},
        {"/var/cache/me", nullptr, "/var/cache/me/henwarden"},
        {nullptr, nullptr, ""},
        {"cache", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(userCacheFolderFrom(c.xdgCacheHome, c.home), c.expected)
            << (c.xdgCacheHome ? c.xdgCacheHome : "(unset)") << ", " << (c.home ? c.home : "(unset)");
    }
}

TEST(CacheFolder, TheConfigFolderFollowsTheSameRuleUnderItsOwnNames)
{
#ifdef _WIN32
    GTEST_SKIP() << "the XDG rule is the Linux one (its folders have no drive letter, so none is absolute here)";
#endif
    EXPECT_EQ(userConfigFolderFrom("/etc/me", "/home/me"), "/etc/me/henwarden");
    EXPECT_EQ(userConfigFolderFrom(nullptr, "/home/me"), "/home/me/.config/henwarden");
    EXPECT_EQ(userConfigFolderFrom("config", nullptr), "");
}

TEST(CacheFolder, UnderLocalAppDataOnWindows)
{
#ifndef _WIN32
    GTEST_SKIP() << "Windows only";
#endif
    const char* value = std::getenv("LOCALAPPDATA");
    const std::optional<std::string> before = value ? std::optional<std::string>(value) : std::nullopt;
    testsupport::setEnvironment("LOCALAPPDATA", "C:\\Users\\me\\AppData\\Local");
    EXPECT_EQ(std::filesystem::path(userCacheFolder()),
              std::filesystem::path("C:\\Users\\me\\AppData\\Local\\Henwarden"));
    // Without it there is no place for a cache, rather than one beside the game.
    testsupport::unsetEnvironment("LOCALAPPDATA");
    EXPECT_EQ(userCacheFolder(), "");
    if (before) testsupport::setEnvironment("LOCALAPPDATA", *before);
}
