// Where the game keeps its caches, from the two variables that decide it on Linux.
#include <gtest/gtest.h>

#include <string>

#include "platform/CacheFolder.h"

TEST(CacheFolder, XdgCacheHomeFirstThenTheHomeFolderElseNothing)
{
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
    EXPECT_EQ(userConfigFolderFrom("/etc/me", "/home/me"), "/etc/me/henwarden");
    EXPECT_EQ(userConfigFolderFrom(nullptr, "/home/me"), "/home/me/.config/henwarden");
    EXPECT_EQ(userConfigFolderFrom("config", nullptr), "");
}
