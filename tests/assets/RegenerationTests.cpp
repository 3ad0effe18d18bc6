// Running the generator again must reproduce the committed files byte for byte: the assets
// are code output, and a silent drift would mean the repository no longer says what ships.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::vector<char> readAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

struct TempDir {
    fs::path path;
    TempDir()
    {
        std::random_device seed;
        path = fs::temp_directory_path() / ("henwarden-assetgen-" + std::to_string(seed()));
        fs::create_directories(path);
    }
    ~TempDir()
    {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

}  // namespace

TEST(Regeneration, GeneratorReproducesTheCommittedFilesByteForByte)
{
    TempDir out;
    std::string command = std::string("\"") + ASSETGEN_EXECUTABLE + "\" \"" + out.path.string() + "\" > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    const fs::path committed = fs::path(HENWARDEN_SOURCE_DIR) / "assets" / "models";
    const char* files[] = {"FARM0306.glb", "chicken_walkcycle.glb", "squirrel.glb", "squirrelImage_0.png"};
    for (const char* name : files) {
        std::vector<char> fresh = readAll(out.path / name);
        std::vector<char> stored = readAll(committed / name);
        ASSERT_FALSE(fresh.empty()) << name << " was not generated";
        EXPECT_TRUE(fresh == stored) << name << " differs from the committed file (" << fresh.size() << " vs "
                                     << stored.size() << " bytes); regenerate with: assetgen assets/models";
    }
    // Nothing else is written: the game's folder holds exactly these files.
    EXPECT_EQ(std::distance(fs::directory_iterator(out.path), fs::directory_iterator()), 4);
}
