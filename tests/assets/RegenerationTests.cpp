// Running the generator again must reproduce the committed files byte for byte: the assets
// are code output, and a silent drift would mean the repository no longer says what ships.

#include "SoundFiles.h"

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

// Runs `generator` into a fresh folder and compares what it wrote with the committed folder.
void expectRegeneratedFilesMatch(const std::string& generator, const std::string& folder,
                                 const std::vector<std::string>& files)
{
    TempDir out;
    std::string command = "\"" + generator + "\" \"" + out.path.string() + "\" > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    const fs::path committed = fs::path(HENWARDEN_SOURCE_DIR) / "assets" / folder;
    const std::string tool = fs::path(generator).filename().string();
    for (const std::string& name : files) {
        std::vector<char> fresh = readAll(out.path / name);
        std::vector<char> stored = readAll(committed / name);
        ASSERT_FALSE(fresh.empty()) << name << " was not generated";
        EXPECT_TRUE(fresh == stored) << name << " differs from the committed file (" << fresh.size() << " vs "
                                     << stored.size() << " bytes); regenerate with: " << tool << " assets/" << folder;
    }
    // Nothing else is written: the game's folder holds exactly these files.
    EXPECT_EQ(std::distance(fs::directory_iterator(out.path), fs::directory_iterator()), long(files.size()));
}

}  // namespace

TEST(Regeneration, GeneratorReproducesTheCommittedFilesByteForByte)
{
    expectRegeneratedFilesMatch(ASSETGEN_EXECUTABLE, "models",
                                {"FARM0306.glb", "chicken_walkcycle.glb", "squirrel.glb", "squirrelImage_0.png"});
}

TEST(Regeneration, SoundGeneratorReproducesTheCommittedSoundsByteForByte)
{
    expectRegeneratedFilesMatch(SOUNDGEN_EXECUTABLE, "sounds", committedSoundNames());
}
