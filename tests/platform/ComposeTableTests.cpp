// The compose table the game asks Xlib for, through the one variable that names it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "PortableTestSupport.h"
#include "platform/ComposeTable.h"

namespace {

// Copies the value, since the pointer from getenv may not outlive a later change to the
// environment. An unset variable gives nullopt, which stays distinct from one set to an empty
// string.
std::optional<std::string> composeFile()
{
    const char* value = std::getenv("XCOMPOSEFILE");
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

}  // namespace

TEST(ComposeTable, AnEmptyTableUnlessThePlayerNamedOne)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no X compose table";
#endif
    const std::optional<std::string> before = composeFile();
    // Only an unset variable becomes /dev/null; one already set, even to an empty string, must
    // keep its value.
    const struct {
        const char* current;  // null: unset
        std::string expected;
    } cases[] = {
        {nullptr, "/dev/null"},
        {"/home/me/.XCompose", "/home/me/.XCompose"},
        {"", ""},
    };
    for (const auto& c : cases) {
        // Unsetting explicitly matters because the variable may be inherited from the shell
        // running the tests.
        if (c.current != nullptr)
            testsupport::setEnvironment("XCOMPOSEFILE", c.current);
        else
            testsupport::unsetEnvironment("XCOMPOSEFILE");
        skipComposeTable();
        EXPECT_EQ(composeFile(), std::optional<std::string>(c.expected)) << (c.current ? c.current : "(unset)");
    }
    // EXPECT_EQ does not return on failure, so a failed case still reaches this restore.
    if (before)
        testsupport::setEnvironment("XCOMPOSEFILE", *before);
    else
        testsupport::unsetEnvironment("XCOMPOSEFILE");
}
