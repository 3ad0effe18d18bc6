/*
 * Tests the search for asset files: the climb from a start directory through its parents, the
 * nearest CMakeLists.txt that ends it, and what is printed and thrown for ambiguous or missing
 * files. All tests but the last build their directories in a TempTree and call findAssetFrom on
 * it; the last one uses the running executable's own directory and findShaderFile. Output is
 * captured before a call and fetched after it, also when the call throws, so that messages can be
 * compared word for word.
 */
#include "settings/PathUtils.h"

#include "TempTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Line numbers move whenever PathUtils.cpp is edited; the rest of each line must not.
std::string withoutLineNumbers(const std::string& text)
{
    // The closing parenthesis is part of the pattern, so only the location at a line's end
    // changes: "at line #87)" becomes "at line #N)".
    return std::regex_replace(text, std::regex("at line #[0-9]+\\)"), "at line #N)");
}

// Windows joins the asset's own forward slashes to its backslashed folders: both name one file.
std::string withForwardSlashes(std::string text)
{
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

// Checks the directory itself as well as its parents. The root is its own parent, which ends the
// loop once the root has been looked at too.
bool markerAbove(const fs::path& directory)
{
    for (fs::path d = directory;; d = d.parent_path()) {
        if (fs::exists(d / "CMakeLists.txt")) return true;
        if (d.parent_path() == d) return false;
    }
}

}  // namespace

// Nothing may be printed in these cases, even where the asset is missing: findAssetFrom reports
// that by an empty result alone.
TEST(AssetSearch, FindsTheOneCandidateBetweenStartAndProjectRoot)
{
    struct Case {
        const char* what;
        std::vector<std::string> files;  // "name/" makes a directory
        std::string start;
        std::string asset;
        std::string expected;  // relative to the tree; empty: not found
    };
    // In "the nearest marker ends the climb" the search looks in proj/build/bin, then in
    // proj/build, where it meets a CMakeLists.txt and stops. The file in proj/assets is one level
    // further up and stays unseen.
    const Case cases[] = {
        {"next to the executable",
         {"proj/CMakeLists.txt", "proj/build/bin/assets/a.ini"},
         "proj/build/bin",
         "assets/a.ini",
         "proj/build/bin/assets/a.ini"},
        {"at the project root, which is searched too",
         {"proj/CMakeLists.txt", "proj/assets/a.ini", "proj/build/bin/"},
         "proj/build/bin",
         "assets/a.ini",
         "proj/assets/a.ini"},
        {"above the project root is out of reach",
         {"assets/a.ini", "proj/CMakeLists.txt", "proj/build/bin/"},
         "proj/build/bin",
         "assets/a.ini",
         ""},
        {"the nearest marker ends the climb",
         {"proj/CMakeLists.txt", "proj/assets/a.ini", "proj/build/CMakeLists.txt", "proj/build/bin/"},
         "proj/build/bin",
         "assets/a.ini",
         ""},
        {"without a marker every level is searched",
         {"top/assets/a.ini", "top/x/y/z/"},
         "top/x/y/z",
         "assets/a.ini",
         "top/assets/a.ini"},
        {"a directory counts as found",
         {"proj/CMakeLists.txt", "proj/assets/models/"},
         "proj",
         "assets/models",
         "proj/assets/models"},
        {"missing everywhere", {"proj/CMakeLists.txt", "proj/build/"}, "proj/build", "assets/a.ini", ""},
        {"a trailing separator does not search the start twice",
         {"proj/CMakeLists.txt", "proj/bin/assets/a.ini"},
         "proj/bin/",
         "assets/a.ini",
         "proj/bin/assets/a.ini"},
        {"a start directory that does not exist", {"proj/CMakeLists.txt"}, "proj/gone/away", "assets/a.ini", ""},
        // Joined to each directory of the climb these name that directory: not an asset, and
        // certainly not one found at several places.
        {"an empty path", {"proj/CMakeLists.txt", "proj/build/bin/"}, "proj/build/bin", "", ""},
        {"a dot", {"proj/CMakeLists.txt", "proj/build/bin/"}, "proj/build/bin", ".", ""},
        {"a dot and a separator", {"proj/CMakeLists.txt", "proj/build/bin/"}, "proj/build/bin", "./", ""},
        {"two dots", {"proj/CMakeLists.txt", "proj/build/bin/"}, "proj/build/bin", "../..", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new tree for each case keeps the files of one from becoming candidates in the next.
        TempTree tree;
        for (const std::string& file : c.files) {
            if (file.back() == '/')
                tree.mkdir(file);
            else
                tree.write(file);
        }
        testing::internal::CaptureStdout();
        // Joined as plain text, so the search receives the start just as the case spells it, with
        // the trailing separator of "proj/bin/".
        const std::string found = findAssetFrom(tree.root().string() + "/" + c.start, c.asset);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        // Not found has to be compared with an empty string. Joined to the tree it would name the
        // tree's root instead.
        EXPECT_EQ(withForwardSlashes(found),
                  c.expected.empty() ? "" : withForwardSlashes((tree / c.expected).string()));
    }
}

TEST(AssetSearch, AbsolutePathsAreTakenAsTheyStand)
{
    // A settings file named on the command line with its full path must not count once per
    // level of the climb.
    TempTree tree;
    tree.write("proj/CMakeLists.txt");
    const fs::path start = tree.mkdir("proj/build/bin");
    const std::string file = tree.write("elsewhere/cam.ini").string();
    // Joining an absolute path to a directory gives the absolute path again. The climb here covers
    // bin, build and proj, so the one file could be met three times and be taken for an ambiguous
    // asset.
    EXPECT_EQ(findAssetFrom(start, file), file);
    EXPECT_EQ(findAssetFrom(start, (tree / "elsewhere/none.ini").string()), "");
}

TEST(AssetSearch, WithoutAnyMarkerTheClimbReachesTheFileSystemRoot)
{
    TempTree tree;
    const fs::path start = tree.mkdir("a/b");
#ifdef _WIN32
    GTEST_SKIP() << "/etc is a folder of a Linux file system's root";
#endif
    // A marker anywhere above the temporary folder would end the climb before the root, and the
    // test would fail because of where it runs.
    if (markerAbove(start)) GTEST_SKIP() << "the temporary folder lies inside a project";
    // "etc" exists only at the root, far above the start.
    EXPECT_EQ(findAssetFrom(start, "etc"), "/etc");
}

// Puts one copy at each of the three levels from bin up to the project root. The search must go on
// after the first hit to notice the others, and must list them in the order of the climb.
TEST(AssetSearch, DuplicatesAreListedNearestFirstAndStopTheGame)
{
    TempTree tree;
    tree.write("proj/CMakeLists.txt");
    const fs::path nearest = tree.write("proj/build/bin/assets/a.ini");
    const fs::path middle = tree.write("proj/build/assets/a.ini");
    const fs::path root = tree.write("proj/assets/a.ini");

    testing::internal::CaptureStdout();
    try {
        findAssetFrom(tree / "proj/build/bin", "assets/a.ini");
        // Reached only when nothing was thrown. ADD_FAILURE records the failure and carries on, so
        // the captured output is still fetched below.
        ADD_FAILURE() << "an ambiguous asset was accepted";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Remove all duplicates to fix this!");
    }
    // The complete output, so the wording, the order and the number of lines are all fixed here. A
    // changed message in PathUtils.cpp needs the same change in this string.
    const std::string expected = "WARNING: Ambiguous asset file path: 'assets/a.ini' (in PathUtils at line #N)\n"
                                 "WARNING: Found this path at multiple locations. Don't know which one shall be used. "
                                 "Candidates are: (in PathUtils at line #N)\n"
                                 "LOG:       - " +
                                 nearest.string() +
                                 " (in PathUtils at line #N)\n"
                                 "LOG:       - " +
                                 middle.string() +
                                 " (in PathUtils at line #N)\n"
                                 "LOG:       - " +
                                 root.string() +
                                 " (in PathUtils at line #N)\n"
                                 "ERROR:   Remove all duplicates to fix this! (in PathUtils at line #N)\n";
    EXPECT_EQ(withForwardSlashes(withoutLineNumbers(testing::internal::GetCapturedStdout())),
              withForwardSlashes(expected));
}

TEST(AssetSearch, StartsAtTheExecutableAndShadersMustExist)
{
    // The checks below tie this test to the name of its own binary: renaming the tests_settings
    // target means changing them as well.
    const fs::path directory = executableDirectory();
    EXPECT_TRUE(directory.is_absolute());
#ifdef _WIN32
    EXPECT_TRUE(fs::exists(directory / "tests_settings.exe"));
#else
    EXPECT_TRUE(fs::exists(directory / "tests_settings"));
#endif

    // Unlike findAssetFrom, findShaderFile treats a missing file as fatal: it prints the message
    // and throws the same text.
    testing::internal::CaptureStdout();
    try {
        findShaderFile("assets/shaders/no_such_shader.vert");
        ADD_FAILURE() << "a missing shader was accepted";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Could not find shader file: assets/shaders/no_such_shader.vert");
    }
    EXPECT_EQ(withoutLineNumbers(testing::internal::GetCapturedStdout()),
              "ERROR:   Could not find shader file: assets/shaders/no_such_shader.vert (in PathUtils at line #N)\n");
}
