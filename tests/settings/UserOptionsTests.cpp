// The player's options file: what a good, damaged or missing file gives, and writing it where it
// can and cannot be written.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "TempTree.h"
#include "settings/UserOptions.h"

namespace {

// The fallback for most reads here. The fields run volume, fov, sensitivity, invert_y, fullscreen.
const UserOptions kShipped{0.8f, 60.0f, 0.1f, false, false};

int countWarnings(const std::string& output)
{
    int count = 0;
    std::istringstream lines(output);
    // rfind from position 0 can match only at the start of the line, so the same word further
    // inside a message is not counted.
    for (std::string line; std::getline(lines, line);) count += line.rfind("WARNING: ", 0) == 0 ? 1 : 0;
    return count;
}

TEST(UserOptions, WrittenOptionsReadBackAndNoTemporaryFileStays)
{
    TempTree tree;
    const std::string folder = (tree / "config/henwarden").string();
    // Every field differs from kShipped, so a value that was lost and replaced by the fallback
    // would show.
    const UserOptions chosen{0.35f, 95.0f, 0.25f, true, true};
    ASSERT_TRUE(writeUserOptions(folder, chosen));
    EXPECT_EQ(readUserOptions(userOptionsPath(folder), kShipped), chosen);
    // Written again over the first file: still one file, no leftovers.
    ASSERT_TRUE(writeUserOptions(folder, kShipped));
    // This fallback again differs from the expected result in every field.
    EXPECT_EQ(readUserOptions(userOptionsPath(folder), UserOptions{0.1f, 50.0f, 0.3f, true, true}), kShipped);
    int files = 0;
    // A temporary file left beside the options would raise the count to 2.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1);
}

TEST(UserOptions, EachBadValueWarnsOnceAndGivesTheShippedOrNearestAllowedValue)
{
    struct Case {
        const char* what;
        std::string text;
        UserOptions expected;
        int warnings;
    };
    // Numbers out of range go to the nearest limit: volume 3 gives 1, fov 10 gives 40. Text that
    // is not wholly a number, such as 0.2x, keeps the fallback. The binary junk has its length,
    // 11, spelled out because a plain C string would end at its first zero byte.
    const Case cases[] = {
        {"no file at all", "", kShipped, 0},
        {"only some keys", "[options]\nfov = 75\n", {0.8f, 75.0f, 0.1f, false, false}, 0},
        {"out of range both ways",
         "[options]\nvolume = 3\nfov = 10\nsensitivity = -1\n",
         {1.0f, 40.0f, 0.02f, false, false},
         3},
        {"not numbers", "[options]\nvolume = loud\nfov = nan\nsensitivity = 0.2x\n", kShipped, 3},
        {"not yes or no", "[options]\ninvert_y = maybe\nfullscreen = 1\n", kShipped, 2},
        {"a damaged line among good ones",
         "[options]\nvolume = 0.5\n\x01\x02garbage\nfullscreen = true\n",
         {0.5f, 60.0f, 0.1f, false, true},
         1},
        {"binary junk", std::string("\x89PNG\r\n\x1a\n\0\0\0", 11), kShipped, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempTree tree;
        const std::string path = userOptionsPath((tree / "henwarden").string());
        // An empty text stands for a missing file: nothing is written, not even the folder.
        if (!c.text.empty()) tree.write("henwarden/options.ini", c.text);
        // Captured around the read alone, so the count holds only what the reader printed.
        testing::internal::CaptureStdout();
        const UserOptions read = readUserOptions(path, kShipped);
        const std::string output = testing::internal::GetCapturedStdout();
        EXPECT_EQ(read, c.expected);
        EXPECT_EQ(countWarnings(output), c.warnings) << output;
    }
}

TEST(UserOptions, AFolderThatCannotBeWrittenWarnsOnceAndNothingStops)
{
    TempTree tree;
    // A file where the folder should be: no one, not even root, can make the folder.
    tree.write("config", "not a folder");
    const std::string folder = (tree / "config/henwarden").string();
    testing::internal::CaptureStdout();
    // Failure comes back as false with one warning, not as an exception.
    EXPECT_FALSE(writeUserOptions(folder, kShipped));
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_EQ(countWarnings(output), 1) << output;
    EXPECT_NE(output.find("this session only"), std::string::npos) << output;
}

}  // namespace
