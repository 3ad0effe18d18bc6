// The compose table the game asks Xlib for, through the one variable that names it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/ComposeTable.h"

namespace {

std::optional<std::string> composeFile()
{
    const char* value = std::getenv("XCOMPOSEFILE");
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

}  // namespace

TEST(ComposeTable, AnEmptyTableUnlessThePlayerNamedOne)
{
    const std::optional<std::string> before = composeFile();
    const struct {
        const char* current;  // null: unset
        std::string expected;
    } cases[] = {
        {nullptr, "/dev/null"},
        {"/home/me/.XCompose", "/home/me/.XCompose"},
        {"", ""},
    };
    for (const auto& c : cases) {
        if (c.current != nullptr)
            setenv("XCOMPOSEFILE", c.current, 1);
        else
            unsetenv("XCOMPOSEFILE");
        skipComposeTable();
        EXPECT_EQ(composeFile(), std::optional<std::string>(c.expected)) << (c.current ? c.current : "(unset)");
    }
    if (before)
        setenv("XCOMPOSEFILE", before->c_str(), 1);
    else
        unsetenv("XCOMPOSEFILE");
}
