// The real game with asset files that are odd but must not stop it: a chicken file without a
// skin whose primitives lack normals or indices or carry nothing drawable, and a shadow shader
// file that is not SPIR-V. Each run must end as every run does and keep the validation layer quiet.
#include "GameRunner.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "GlbBuilder.h"

namespace fs = std::filesystem;
using glbtest::GlbBuilder;
using glbtest::json;

namespace {

#define SKIP_WITHOUT_DISPLAY()                                                                                         \
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (source scripts/display.sh)"

// A game tree whose models and shaders folders are private copies made of links to the real
// files, so a test can put one odd file among them.
struct OddGame {
    GameTree tree;
    fs::path scratch;

    explicit OddGame(const std::string& name) : tree(HENWARDEN_GAME_BINARY, name), scratch(makeScratchDirectory(name))
    {
        tree.writeFile("assets/settings/window.ini", "[window]\nwidth = 256\nheight = 256\nstatic_chickens = 1\n"
                                                     "animated_chickens = 2\nsquirrels = 1\n");
        for (const char* folder : {"models", "shaders"}) {
            const fs::path mine = tree.root() / "assets" / folder;
            fs::remove(mine);
            fs::create_directory(mine);
            for (const fs::directory_entry& entry : fs::directory_iterator(repositoryRoot() / "assets" / folder))
                fs::create_symlink(entry.path(), mine / entry.path().filename());
        }
    }
    ~OddGame()
    {
        std::error_code ignored;
        fs::remove_all(scratch, ignored);
    }

    // Replaces the link at assets/<relativePath> with a file of these bytes.
    void replace(const std::string& relativePath, const std::vector<uint8_t>& bytes) const
    {
        const fs::path path = tree.root() / "assets" / relativePath;
        fs::remove(path);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    GameRun play(int frames) const
    {
        GameRunOptions options;
        options.timeout = std::chrono::seconds(240);
        options.workingDirectory = scratch;
        options.environment = validationLogEnvironment(scratch / "layer", scratch / "validation.log");
        return runGame(tree.executable(),
                       {"--run_headless", "--frames", std::to_string(frames), "--fixed_dt", "0.016", "--seed", "3"},
                       options);
    }

    std::string validationLog() const { return readTextFile(scratch / "validation.log"); }
};

int countLinesContaining(const std::string& output, const std::string& text)
{
    int count = 0;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) count += line.find(text) != std::string::npos ? 1 : 0;
    return count;
}

// A chicken file without a skin: a box with indices but no normals, a pyramid without indices
// or normals, and two primitives with nothing drawable.
std::vector<uint8_t> skinlessChicken()
{
    GlbBuilder b;
    const int boxPositions = b.addVec3({0, 0, 0, 3, 0, 0, 3, 3, 0, 0, 3, 0, 0, 0, 3, 3, 0, 3, 3, 3, 3, 0, 3, 3});
    const int boxIndices = b.addData(std::vector<uint16_t>{0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4,
                                                           3, 7, 6, 3, 6, 2, 0, 4, 7, 0, 7, 3, 1, 2, 6, 1, 6, 5},
                                     glbtest::kShort, 36, "SCALAR");
    const int pyramid = b.addVec3({0, 3, 0, 3, 3, 0, 1.5f, 5, 1.5f, 3, 3, 0, 3, 3, 3, 1.5f, 5, 1.5f,
                                   3, 3, 3, 0, 3, 3, 1.5f, 5, 1.5f, 0, 3, 3, 0, 3, 0, 1.5f, 5, 1.5f});
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const int broken = b.addVec3({0, 0, 0, 1, nan, 0, 0, 1, 0});
    const int outOfRange = b.addData(std::vector<uint16_t>{0, 1, 9}, glbtest::kShort, 3, "SCALAR");
    b.addMeshNode(json::array({{{"attributes", {{"POSITION", boxPositions}}}, {"indices", boxIndices}},
                               {{"attributes", {{"POSITION", pyramid}}}},
                               {{"attributes", {{"POSITION", broken}}}},
                               {{"attributes", {{"POSITION", boxPositions}}}, {"indices", outOfRange}}}));
    return b.glb();
}

}  // namespace

TEST(OddAssets, ASkinlessChickenOfIncompletePrimitivesStandsStillAndTheGameGoesOn)
{
    SKIP_WITHOUT_DISPLAY();
    OddGame game("odd-chicken");
    game.replace("models/chicken_walkcycle.glb", skinlessChicken());
    const GameRun run = game.play(20);

    ASSERT_FALSE(run.timedOut) << run.output;
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(containsLines(run.output, {"Thank you for playing! :)"})) << run.output;
    EXPECT_EQ(countLinesContaining(run.output, "chicken_walkcycle.glb has no skin; its skinned instances are drawn "
                                               "standing still, bound to one joint"),
              1)
        << run.output;
    EXPECT_EQ(countLinesContaining(run.output, "Error: Skipping primitive 2 of mesh 0"), 1) << run.output;
    EXPECT_EQ(countLinesContaining(run.output, "Error: Skipping primitive 3 of mesh 0"), 1) << run.output;
    EXPECT_FALSE(hasValidationErrorOrWarning(run.output)) << run.output;
    EXPECT_EQ(game.validationLog(), "");
}

TEST(OddAssets, AShadowShaderFileThatIsNotSpirvIsRefusedAndTheSceneIsDrawnWithoutShadows)
{
    SKIP_WITHOUT_DISPLAY();
    OddGame game("odd-shadow");
    // Whole words, but the first is not the SPIR-V magic number.
    const std::string text = "this is not SPIR-V at all\n\n\n";
    game.replace("shaders/shadow.vert.spv", std::vector<uint8_t>(text.begin(), text.end()));
    const GameRun run = game.play(10);

    ASSERT_FALSE(run.timedOut) << run.output;
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(countLinesContaining(run.output, "Failed to create shader module!"), 1) << run.output;
    EXPECT_TRUE(containsLines(run.output, {"Thank you for playing! :)"})) << run.output;
    EXPECT_FALSE(hasValidationErrorOrWarning(run.output)) << run.output;
    EXPECT_EQ(game.validationLog(), "");
}
