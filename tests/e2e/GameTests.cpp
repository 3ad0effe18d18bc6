// The real game, played headless: start-up, round outcomes, a round won by honest scripted play,
// what the render toggles and the outlines look like, and shader hot reload while running.
#include "GameRunner.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path kGame = HENWARDEN_GAME_BINARY;

struct Window {
    int width = 256;
    int height = 256;
    int staticChickens = 4;
    int animatedChickens = 1;
    int squirrels = 1;
    float time = 120.0f;
    bool hud = true;  // off for the pictures that measure the scene alone
};

std::string windowIni(const Window& w)
{
    std::ostringstream ini;
    ini << "[window]\nwidth = " << w.width << "\nheight = " << w.height << "\nfullscreen = false\ntitle = test\n"
        << "static_chickens = " << w.staticChickens << "\nanimated_chickens = " << w.animatedChickens
        << "\nsquirrels = " << w.squirrels << "\ntime = " << w.time << "\nhud = " << (w.hud ? "true" : "false") << "\n";
    return ini.str();
}

// The scripts below turn from the key's default heading, along +x, whatever the shipped file says.
const char* const kCameraIni = "[camera]\nfov = 60\nnear = 0.1\nfar = 100\nyaw = 0\npitch = 0\n";

// A private copy of the game with the shipped renderer settings and our own window and camera.
struct TestGame {
    GameTree tree;
    fs::path scratch;

    TestGame(const std::string& name, const Window& window) : tree(kGame, name), scratch(makeScratchDirectory(name))
    {
        tree.writeFile("assets/settings/window.ini", windowIni(window));
        tree.writeFile("assets/settings/camera_front.ini", kCameraIni);
        tree.writeFile("assets/settings/renderer_standard.ini",
                       readTextFile(repositoryRoot() / "assets/settings/renderer_standard.ini"));
    }
    ~TestGame()
    {
        std::error_code ignored;
        fs::remove_all(scratch, ignored);
    }

    // Headless run with the fixed clock and seed; `script` (scripted input) and the capture are optional.
    std::vector<std::string> arguments(int frames, uint32_t seed, const std::string& script = {},
                                       const std::string& capture = {}) const
    {
        std::vector<std::string> args = {"--run_headless", "--frames", std::to_string(frames), "--fixed_dt",
                                         "0.016",          "--seed",   std::to_string(seed)};
        if (!script.empty()) {
            const fs::path path = scratch / "input.txt";
            std::ofstream(path) << script;
            args.insert(args.end(), {"--input", path.string()});
        }
        if (!capture.empty()) args.insert(args.end(), {"--filename", (scratch / capture).string()});
        return args;
    }

    GameRun play(int frames, uint32_t seed, const std::string& script = {}, const std::string& capture = {}) const
    {
        GameRunOptions options;
        options.timeout = std::chrono::seconds(240);
        options.workingDirectory = scratch;
        return runGame(tree.executable(), arguments(frames, seed, script, capture), options);
    }

    RgbaImage image(const std::string& capture) const { return readPng(scratch / capture); }
};

int countLines(const std::string& output, const std::string& line)
{
    int count = 0;
    std::istringstream lines(output);
    for (std::string current; std::getline(lines, current);) count += current == line ? 1 : 0;
    return count;
}

size_t lineIndex(const std::string& output, const std::string& prefix)
{
    std::istringstream lines(output);
    size_t index = 0;
    for (std::string current; std::getline(lines, current); ++index)
        if (current.rfind(prefix, 0) == 0) return index;
    return std::string::npos;
}

#define SKIP_WITHOUT_DISPLAY()                                                                                         \
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (source scripts/display.sh)"

// ---- Image statistics ----

struct ImageStats {
    double skyShare = 0.0;  // pixels in the clear colour
    double mean[3] = {0, 0, 0};
    double spread = 0.0;  // standard deviation of the luminance
};

ImageStats statsOf(const RgbaImage& image)
{
    ImageStats stats;
    const ClearColour clear = clearColourAsStored();
    stats.skyShare = shareOfPixelsNear(image, clear.r, clear.g, clear.b, 2);
    const size_t count = image.pixels.size() / 4;
    double sum = 0.0, sumSquares = 0.0;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = &image.pixels[i * 4];
        for (int c = 0; c < 3; ++c) stats.mean[c] += p[c];
        const double luminance = 0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2];
        sum += luminance;
        sumSquares += luminance * luminance;
    }
    if (count == 0) return stats;
    for (double& m : stats.mean) m /= double(count);
    const double mean = sum / double(count);
    stats.spread = std::sqrt(std::max(0.0, sumSquares / double(count) - mean * mean));
    return stats;
}

// Share of pixels where any channel differs by more than `tolerance`.
double shareOfDifferentPixels(const RgbaImage& a, const RgbaImage& b, int tolerance = 24)
{
    if (a.pixels.size() != b.pixels.size() || a.pixels.empty()) return 1.0;
    size_t different = 0;
    const size_t count = a.pixels.size() / 4;
    for (size_t i = 0; i < count; ++i)
        for (int c = 0; c < 3; ++c)
            if (std::abs(a.pixels[i * 4 + c] - b.pixels[i * 4 + c]) > tolerance) {
                ++different;
                break;
            }
    return double(different) / double(count);
}

// Share of pixels that are not sky and satisfy `test`.
template <typename Test>
double shareOfSceneryPixels(const RgbaImage& image, Test test)
{
    const ClearColour clear = clearColourAsStored();
    size_t scenery = 0, passing = 0;
    for (size_t i = 0; i < image.pixels.size() / 4; ++i) {
        const uint8_t* p = &image.pixels[i * 4];
        if (std::abs(p[0] - clear.r) <= 2 && std::abs(p[1] - clear.g) <= 2 && std::abs(p[2] - clear.b) <= 2) continue;
        ++scenery;
        passing += test(p) ? 1 : 0;
    }
    return scenery == 0 ? 0.0 : double(passing) / double(scenery);
}

// Share of pixels inside [x0, x1) x [y0, y1) (fractions of the image) that satisfy `test`.
template <typename Test>
double shareInRegion(const RgbaImage& image, double x0, double y0, double x1, double y1, Test test)
{
    const int left = int(x0 * image.width), right = int(x1 * image.width);
    const int top = int(y0 * image.height), bottom = int(y1 * image.height);
    size_t total = 0, passing = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) {
            ++total;
            passing += test(&image.pixels[(size_t(y) * image.width + x) * 4]) ? 1 : 0;
        }
    return total == 0 ? 0.0 : double(passing) / double(total);
}

// The hen's feathers, lit or in her own shade; darker than the barn's grey door frame.
bool isFeatherGrey(const uint8_t* p) { return p[0] >= 84 && std::abs(p[0] - p[1]) < 16 && std::abs(p[1] - p[2]) < 16; }

// The outline's warm yellow (1.0, 0.78, 0.15) as the sRGB swapchain stores it.
bool isOutlineYellow(const uint8_t* p)
{
    return std::abs(p[0] - 255) <= 12 && std::abs(p[1] - 229) <= 12 && std::abs(p[2] - 108) <= 16;
}

bool isMagenta(const uint8_t* p) { return p[0] > 240 && p[1] < 16 && p[2] > 240; }

// The game as a child process whose output can be watched while it runs, so a test can act on
// the files the game reads between two of its frames.
class LiveGame {
public:
    LiveGame(const fs::path& executable, const std::vector<std::string>& arguments, const fs::path& outputFile)
        : outputPath(outputFile)
    {
        std::vector<std::string> storage{executable.string()};
        storage.insert(storage.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& argument : storage) argv.push_back(argument.data());
        argv.push_back(nullptr);
        child = ::fork();
        if (child == 0) {
            const int fd = ::open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0) ::_exit(126);
            ::dup2(fd, STDOUT_FILENO);
            ::dup2(fd, STDERR_FILENO);
            ::close(fd);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
    }
    ~LiveGame()
    {
        if (child > 0) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
        }
    }

    // Waits until `text` shows in the output; false when the game ended or time ran out first.
    bool waitForOutput(const std::string& text, std::chrono::seconds timeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            if (readTextFile(outputPath).find(text) != std::string::npos) return true;
            if (child <= 0 || ::waitpid(child, &status, WNOHANG) == child) {
                child = -1;
                return readTextFile(outputPath).find(text) != std::string::npos;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    GameRun finish(std::chrono::seconds timeout)
    {
        GameRun run;
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (child > 0) {
            if (::waitpid(child, &status, WNOHANG) == child) {
                child = -1;
                break;
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                ::kill(child, SIGKILL);
                ::waitpid(child, &status, 0);
                child = -1;
                run.timedOut = true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        run.exitCode = !run.timedOut && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.output = readTextFile(outputPath);
        return run;
    }

private:
    fs::path outputPath;
    pid_t child = -1;
    int status = 0;
};

}  // namespace

TEST(GameStart, DefaultSettingsStartCleanAndOpenTheRound)
{
    SKIP_WITHOUT_DISPLAY();
    TestGame game("game-start", Window{800, 800});
    GameRunOptions options;
    const fs::path validationLog = game.scratch / "validation.log";
    options.environment = validationLogEnvironment(game.scratch / "layer", validationLog);
    options.workingDirectory = game.scratch;
    options.timeout = std::chrono::seconds(240);
    const GameRun run = runGame(game.tree.executable(), game.arguments(3, 1), options);

    ASSERT_FALSE(run.timedOut) << run.output;
    EXPECT_EQ(run.exitCode, 0) << run.output;
    // The physics world is built before main, so its lines come ahead of the banner.
    const size_t version = lineIndex(run.output, "Using Bullet Physics SDK version: ");
    const size_t scene = lineIndex(run.output, "Scene created");
    const size_t banner = lineIndex(run.output, "Welcome to Henwarden!");
    ASSERT_NE(version, std::string::npos) << run.output;
    EXPECT_EQ(scene, version + 1) << run.output;
    EXPECT_EQ(banner, scene + 1) << run.output;
    EXPECT_TRUE(containsLines(run.output, bannerLines())) << run.output;
    // The clock advanced by one fixed step, which does not show in the rounded seconds.
    EXPECT_TRUE(containsLines(run.output, {"You have 120 seconds left!", "0 / 5 Chickens collected!"})) << run.output;
    EXPECT_EQ(run.output.find("Model loading failed"), std::string::npos) << run.output;
    EXPECT_FALSE(hasValidationErrorOrWarning(run.output)) << run.output;
    EXPECT_EQ(readTextFile(validationLog), "") << "objects left alive or late validation messages";
}

// Memory must not grow with the frames played. On lavapipe a shader that branches on a uniform
// value is compiled again for every mesh's descriptor set, which kept about 30 MB a frame; a
// short and a longer run of the default scene therefore end with about the same peak.
TEST(GameStart, MemoryStaysFlatWhileFramesGoBy)
{
    SKIP_WITHOUT_DISPLAY();
    TestGame game("game-memory", Window{800, 800});
    const GameRun shortRun = game.play(10, 1);
    const GameRun longRun = game.play(70, 1);
    ASSERT_EQ(shortRun.exitCode, 0) << shortRun.output;
    ASSERT_EQ(longRun.exitCode, 0) << longRun.output;
    ASSERT_GT(shortRun.peakMemoryKiB, 0);
    // 60 more frames: the old fault added well over a gigabyte; allow noise, not growth.
    EXPECT_LT(longRun.peakMemoryKiB - shortRun.peakMemoryKiB, 100 * 1024)
        << "peak " << shortRun.peakMemoryKiB << " KiB after 10 frames, " << longRun.peakMemoryKiB << " KiB after 70";
}

TEST(GameRounds, EndsOfRoundPrintTheirLineInTheRightFrames)
{
    SKIP_WITHOUT_DISPLAY();
    struct Case {
        const char* what;
        Window window;
        std::string script;
        int frames;
        std::string line;
        int expectedCount;
        int expectedCountdowns;
    };
    const Case cases[] = {
        // Every frame ends a round that has no time at all; no frame is drawn.
        {"no time", Window{128, 128, 4, 1, 1, 0.0f}, "", 4, "*** You LOOSE! ***", 4, 0},
        // With nothing to collect every frame is already won.
        {"no chickens", Window{128, 128, 0, 0, 1, 120.0f}, "", 4, "*** You WIN! ***", 4, 0},
        // R held from frame 2 on restarts once; the countdown then starts over.
        {"R held", Window{128, 128, 4, 1, 1, 120.0f}, "2 down R\n", 6, "*** Restarting... ***", 1, 2},
    };
    for (const Case& c : cases) {
        TestGame game("game-rounds", c.window);
        const GameRun run = game.play(c.frames, 7, c.script);
        ASSERT_FALSE(run.timedOut) << c.what << "\n" << run.output;
        EXPECT_EQ(run.exitCode, 0) << c.what << "\n" << run.output;
        EXPECT_EQ(countLines(run.output, c.line), c.expectedCount) << c.what << "\n" << run.output;
        EXPECT_EQ(countLines(run.output, "You have 120 seconds left!"), c.expectedCountdowns) << c.what << "\n"
                                                                                              << run.output;
    }
}

// Seed 2887 puts the first spawn, the only chicken's, at about (1.85, 9.2): in front of the pen's
// open gate, 4 units ahead of the player's start at (2, 5). The script plays it as a player would.
const char* const kToTheChickenScript =
    "1 mouse 900 250\n"  // turn from +x to +z, towards the pen, and look down at the ground
    "75 down W\n"        // landed: walk up to the chicken
    "94 up W\n"
    "96 down E\n"  // pick it up
    "97 up E\n"
    "100 mouse 0 -250\n";                              // look ahead again, the chicken carried in front of the eyes
const char* const kIntoThePenScript = "101 down W\n";  // through the gate

TEST(ScriptedPlay, CarryingTheOnlyChickenIntoThePenWinsTheRound)
{
    SKIP_WITHOUT_DISPLAY();
    TestGame game("game-win", Window{128, 128, 1, 0, 0, 120.0f});
    const GameRun run = game.play(170, 2887, std::string(kToTheChickenScript) + kIntoThePenScript);

    ASSERT_FALSE(run.timedOut) << run.output;
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(countLines(run.output, "*** You WIN! ***"), 1) << run.output;
    EXPECT_EQ(countLines(run.output, "*** You LOOSE! ***"), 0) << run.output;
    EXPECT_EQ(countLines(run.output, "*** Restarting... ***"), 0) << run.output;
    // Picking up, carrying and the round's reset and respawn stay within the rules of Vulkan too.
    EXPECT_FALSE(hasValidationErrorOrWarning(run.output)) << run.output;
    // The pen counts the chicken while it is still carried, and the last chicken ends the round in
    // that same frame, before any count line could show it; the next round starts in full.
    EXPECT_TRUE(
        containsLines(run.output, {"0 / 1 Chickens collected!", "*** You WIN! ***", "You have 120 seconds left!"}))
        << run.output;
}

TEST(Screenshots, CarriedChickenFillsTheMiddleOfTheViewWithItsOutline)
{
    SKIP_WITHOUT_DISPLAY();
    TestGame game("game-carry", Window{256, 256, 1, 0, 0, 120.0f, false});
    const GameRun run = game.play(104, 2887, kToTheChickenScript, "carry.png");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const RgbaImage image = game.image("carry.png");
    ASSERT_GT(image.width, 0);

    // Carried 2 units ahead, the grey hen stands over the middle of the view, where the barn's
    // red wall would be without her.
    EXPECT_GT(shareInRegion(image, 0.44, 0.30, 0.56, 0.45, isFeatherGrey), 0.3);
    // Her outline shows as a warm yellow rim; nothing else in this view has that colour.
    const double outline = shareInRegion(image, 0.0, 0.0, 1.0, 1.0, isOutlineYellow);
    EXPECT_GT(outline, 0.002);
    EXPECT_LT(outline, 0.05) << "the outline is a rim, not a cover over the hen";
}

TEST(Screenshots, RenderTogglesEachChangeTheLook)
{
    SKIP_WITHOUT_DISPLAY();
    // Facing the pen and the barn from where the player starts, high above the ground.
    const std::string view = "1 mouse 900 150\n";
    struct Shot {
        const char* name;
        std::string keys;
        RgbaImage image;
    };
    Shot shots[] = {
        {"default", "", {}},
        {"wireframe", "1 down F1\n2 up F1\n", {}},
        {"normals", "1 down N\n2 up N\n", {}},
        {"texcoords", "1 down T\n2 up T\n", {}},
    };
    for (Shot& shot : shots) {
        TestGame game(std::string("game-look-") + shot.name, Window{256, 256, 4, 1, 1, 120.0f, false});
        const GameRun run = game.play(4, 11, view + shot.keys, "shot.png");
        ASSERT_EQ(run.exitCode, 0) << shot.name << "\n" << run.output;
        EXPECT_FALSE(hasValidationErrorOrWarning(run.output)) << shot.name << "\n" << run.output;
        shot.image = game.image("shot.png");
        ASSERT_GT(shot.image.width, 0) << shot.name;
    }
    const RgbaImage& plain = shots[0].image;
    const RgbaImage& wireframe = shots[1].image;
    const RgbaImage& normals = shots[2].image;
    const RgbaImage& texcoords = shots[3].image;

    // The farm under a sky of the clear colour, lit and shadowed: far from a flat image.
    const ImageStats plainStats = statsOf(plain);
    EXPECT_GT(plainStats.skyShare, 0.02);
    EXPECT_LT(plainStats.skyShare, 0.9);
    EXPECT_GT(plainStats.spread, 10.0);
    // Lines leave the sky showing between the edges of every surface.
    EXPECT_GT(statsOf(wireframe).skyShare, plainStats.skyShare + 0.1);
    // The debug colourings replace the lit colours nearly everywhere.
    EXPECT_GT(shareOfDifferentPixels(plain, normals), 0.3);
    EXPECT_GT(shareOfDifferentPixels(plain, texcoords), 0.3);
    EXPECT_GT(shareOfDifferentPixels(normals, texcoords), 0.3);
    // Texture coordinates are drawn as (u, v, 0): no blue in the scenery but the outlines'.
    EXPECT_GT(shareOfSceneryPixels(texcoords, [](const uint8_t* p) { return p[2] <= 8; }), 0.9);
    EXPECT_LT(shareOfSceneryPixels(plain, [](const uint8_t* p) { return p[2] <= 8; }), 0.5);
}

TEST(HotReload, F5PicksUpAnEditedShaderAndSurvivesABrokenOne)
{
    SKIP_WITHOUT_DISPLAY();
    struct Case {
        const char* what;
        std::string source;
        bool reloads;
    };
    const Case cases[] = {
        {"solid magenta",
         "#version 450\nlayout(location = 0) out vec4 outColor;\n"
         "void main() { outColor = vec4(1.0, 0.0, 1.0, 1.0); }\n",
         true},
        {"broken", "#version 450\nthis is not a shader\n", false},
    };
    for (const Case& c : cases) {
        TestGame game("game-reload", Window{128, 128});
        // The shaders must be our own copy: the test rewrites one while the game runs.
        const fs::path shaders = game.tree.root() / "assets" / "shaders";
        fs::remove(shaders);
        fs::copy(repositoryRoot() / "assets" / "shaders", shaders, fs::copy_options::recursive);

        // F5 acts on release. Frame 20 leaves the test ample time to edit the file once the
        // first frame is out, yet comes long after that.
        const std::vector<std::string> args =
            game.arguments(26, 3, "1 mouse 900 150\n19 down F5\n20 up F5\n", "shot.png");
        LiveGame live(game.tree.executable(), args, game.scratch / "output.txt");
        ASSERT_TRUE(live.waitForOutput("Chickens collected!", std::chrono::seconds(240))) << c.what;
        std::ofstream(shaders / "texture_static_shadow.frag", std::ios::trunc) << c.source;
        const GameRun run = live.finish(std::chrono::seconds(240));

        ASSERT_FALSE(run.timedOut) << c.what << "\n" << run.output;
        EXPECT_EQ(run.exitCode, 0) << c.what << "\n" << run.output;
        EXPECT_NE(run.output.find("LOG:     About to hot-reload"), std::string::npos) << c.what << "\n" << run.output;
        EXPECT_TRUE(containsLines(run.output, {"Thank you for playing! :)"})) << c.what << "\n" << run.output;
        EXPECT_FALSE(hasValidationErrorOrWarning(run.output)) << c.what << "\n" << run.output;
        const bool compileError = run.output.find("ERROR:   Failed to") != std::string::npos;
        EXPECT_EQ(compileError, !c.reloads) << c.what << "\n" << run.output;
        const RgbaImage image = game.image("shot.png");
        ASSERT_GT(image.width, 0) << c.what;
        const double magenta = shareInRegion(image, 0.0, 0.0, 1.0, 1.0, isMagenta);
        if (c.reloads) {
            EXPECT_GT(magenta, 0.2) << c.what << ": the static meshes are drawn by the new shader";
        } else {
            EXPECT_EQ(magenta, 0.0) << c.what;
            EXPECT_GT(statsOf(image).spread, 10.0) << "the old pipelines keep drawing the lit farm";
        }
    }
}
