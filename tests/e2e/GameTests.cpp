// The real game, played headless: start-up, round outcomes, a round won by honest scripted play,
// what the render toggles and the outlines look like, and shader hot reload while running.
#include "GameRunner.h"
#include "TestGame.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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
    // Under AddressSanitizer every freed block waits in a quarantine (256 MB by default) before it
    // is handed out again, so a game that frees a few megabytes a frame shows a peak that grows
    // with the frames played until that quarantine is full. A small one keeps the sanitizer's
    // noise below the growth this test looks for; a game built without it ignores the variable.
    const char* asanOptions = std::getenv("ASAN_OPTIONS");
    const std::optional<std::string> before = asanOptions ? std::optional<std::string>(asanOptions) : std::nullopt;
    ::setenv("ASAN_OPTIONS", ((before ? *before + ":" : std::string()) + "quarantine_size_mb=16").c_str(), 1);
    TestGame game("game-memory", Window{800, 800});
    const GameRun shortRun = game.play(10, 1);
    const GameRun longRun = game.play(70, 1);
    if (before)
        ::setenv("ASAN_OPTIONS", before->c_str(), 1);
    else
        ::unsetenv("ASAN_OPTIONS");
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

// The same round with the game pad alone: the right stick turns at 62.5 degrees a second, so a
// frame of 0.016 s at full deflection turns exactly one degree.
TEST(ScriptedPlay, TheGamePadAloneWinsTheRound)
{
    SKIP_WITHOUT_DISPLAY();
    TestGame game("game-pad-win", Window{128, 128, 1, 0, 0, 120.0f});
    game.tree.writeFile("assets/settings/camera_front.ini", std::string(kCameraIni) + "pad_look_speed = 62.5\n");
    const std::string script = "0 pad connect\n"
                               "1 pad axis RX 1\n"  // 90 frames: from +x to +z, towards the pen
                               "91 pad axis RX 0\n"
                               "91 pad axis RY 1\n"  // 25 frames: look down at the ground
                               "116 pad axis RY 0\n"
                               "116 pad axis LY -1\n"  // walk up to the chicken
                               "135 pad axis LY 0\n"
                               "137 pad down X\n"  // pick it up
                               "138 pad up X\n"
                               "141 pad axis RY -1\n"  // look ahead again
                               "166 pad axis RY 0\n"
                               "166 pad axis LY -1\n";  // through the gate
    const GameRun run = game.play(240, 2887, script);

    ASSERT_FALSE(run.timedOut) << run.output;
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(countLines(run.output, "*** You WIN! ***"), 1) << run.output;
    EXPECT_NE(run.output.find("INFO:    Game pad connected: Scripted pad"), std::string::npos) << run.output;
    EXPECT_FALSE(hasValidationErrorOrWarning(run.output)) << run.output;
}

// A pad that reports nonsense turns nothing, and one unplugged while playing pauses the game.
TEST(ScriptedPlay, ABrokenPadTurnsNothingAndUnpluggingOnePauses)
{
    SKIP_WITHOUT_DISPLAY();
    Window window{128, 128, 1, 0, 0, 120.0f};
    window.hud = false;
    TestGame game("game-pad-bad", window);
    const GameRun still = game.play(40, 5, "", "still.png");
    const GameRun broken = game.play(40, 5,
                                     "0 pad connect\n5 pad axis RX nan\n5 pad axis RY 0.1\n5 pad axis LX 0.05\n"
                                     "20 pad axis RX 0.1\n",
                                     "broken.png");
    ASSERT_EQ(broken.exitCode, 0) << broken.output;
    EXPECT_LT(shareOfDifferentPixels(game.image("still.png"), game.image("broken.png"), 8), 0.01) << "the view moved";

    // Unplugged at frame 10: the round stands still from then on, so the count ten seconds in
    // (frame 625) never comes.
    const GameRun unplugged = game.play(700, 5, "0 pad connect\n10 pad disconnect\n");
    ASSERT_EQ(unplugged.exitCode, 0) << unplugged.output;
    EXPECT_NE(unplugged.output.find("INFO:    Game pad disconnected"), std::string::npos) << unplugged.output;
    EXPECT_EQ(unplugged.output.find("You have 110 seconds left!"), std::string::npos)
        << "the clock ran on while the pad was gone";
}

TEST(ScriptedPlay, JumpingAtTheBoundaryFenceEndsWhereRunningIntoItDoes)
{
    SKIP_WITHOUT_DISPLAY();
    // No squirrel: its arrival in the pen would end the round and put the player back at the start.
    TestGame game("game-boundary", Window{128, 128, 1, 0, 0, 120.0f});
    // Facing +x from the start: open ground up to the boundary, 68 units off. 30 frames a second
    // keeps the run short.
    game.tree.writeFile("assets/settings/camera_front.ini", "[camera]\nyaw = 0\npitch = 0\n");
    game.fixedDt = "0.033";
    const std::string sprint = "0 down W\n0 down LEFT_SHIFT\n";
    std::string jumps;  // from 10 units before the fence on, each time the last jump is a second old
    for (int frame = 220; frame <= 316; frame += 32)
        jumps += std::to_string(frame) + " down SPACE\n" + std::to_string(frame + 2) + " up SPACE\n";
    // The last jump has landed well before the last frame.
    const GameRun ran = game.play(370, 7, sprint, "ran.png");
    ASSERT_EQ(ran.exitCode, 0) << ran.output;
    const RgbaImage pressedAgainstTheFence = game.image("ran.png");
    const GameRun jumped = game.play(370, 7, sprint + jumps, "jumped.png");
    ASSERT_EQ(jumped.exitCode, 0) << jumped.output;
    ASSERT_GT(pressedAgainstTheFence.width, 0);
    // Over the fence the player runs on, falls off the edge of the world and sees nothing but sky.
    EXPECT_LT(shareOfDifferentPixels(pressedAgainstTheFence, game.image("jumped.png")), 0.05);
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

TEST(Screenshots, AFarAnimalStillShowsItsOutlineAsABrightShape)
{
    SKIP_WITHOUT_DISPLAY();
    // Seed 563 drops the only chicken at about (39.9, 6.4): 38 units straight ahead of the
    // player's start at (2, 5), facing +x. By frame 80 the player has landed. The hen stands
    // about 8 pixels tall at 800 x 800; her hull's own 0.03 units showed as 6 yellow pixels.
    TestGame game("game-far", Window{800, 800, 1, 0, 0, 120.0f});
    const GameRun run = game.play(80, 563, {}, "far.png");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const RgbaImage image = game.image("far.png");
    ASSERT_GT(image.width, 0);

    int count = 0, left = image.width, right = -1, top = image.height, bottom = -1;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if (isOutlineYellow(&image.pixels[(size_t(y) * image.width + x) * 4])) {
                ++count;
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    // A rim at least 2 pixels wide around her, in one place: a shape, not a few specks.
    EXPECT_GE(count, 30);
    EXPECT_GE(right - left + 1, 7);
    EXPECT_GE(bottom - top + 1, 7);
    EXPECT_LE(right - left + 1, 20) << "one animal, not a spread of yellow";
    EXPECT_LE(bottom - top + 1, 20) << "one animal, not a spread of yellow";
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

TEST(HotReload, F5PicksUpAnEditedShaderAndSurvivesABrokenOrMissingOne)
{
    SKIP_WITHOUT_DISPLAY();
    struct Case {
        const char* what;
        std::string file;                   // under assets/shaders
        std::optional<std::string> source;  // none: the file is removed, as an editor saving by renaming does
        bool reloads;
        std::string report;  // what the console says about it
    };
    const Case cases[] = {
        {"solid magenta", "texture_shadow.frag",
         "#version 450\nlayout(location = 0) out vec4 outColor;\n"
         "void main() { outColor = vec4(1.0, 0.0, 1.0, 1.0); }\n",
         true, "LOG:     Loading shader file from path["},
        {"broken", "texture_shadow.frag", "#version 450\nthis is not a shader\n", false, "ERROR:   Failed to parse"},
        // Every object shader includes the frame block: the reload reads it again and fails.
        {"broken include", "include/frame_block.glsl", "this is not a block\n", false, "ERROR:   Failed to parse"},
        {"missing", "texture_shadow.frag", std::nullopt, false, "ERROR:   Failed to load shader["},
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
        if (c.source) {
            std::ofstream(shaders / c.file, std::ios::trunc) << *c.source;
        } else {
            fs::remove(shaders / c.file);
        }
        const GameRun run = live.finish(std::chrono::seconds(240));

        ASSERT_FALSE(run.timedOut) << c.what << "\n" << run.output;
        EXPECT_EQ(run.exitCode, 0) << c.what << "\n" << run.output;
        EXPECT_NE(run.output.find("LOG:     About to hot-reload"), std::string::npos) << c.what << "\n" << run.output;
        EXPECT_TRUE(containsLines(run.output, {"Thank you for playing! :)"})) << c.what << "\n" << run.output;
        EXPECT_FALSE(hasValidationErrorOrWarning(run.output)) << c.what << "\n" << run.output;
        const size_t reload = run.output.find("LOG:     About to hot-reload");
        EXPECT_NE(run.output.find(c.report, reload), std::string::npos) << c.what << "\n" << run.output;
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

// ---- Window changes ----

// The frames of a run that drew something, from the game's frame statistics.
std::string drawnFrames(const fs::path& statsFile)
{
    std::string drawn;
    std::istringstream lines(readTextFile(statsFile));
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '#' || line.rfind("frame,", 0) == 0) continue;
        const size_t comma = line.find(',');
        if (comma != std::string::npos && comma + 1 < line.size()) drawn += line[comma + 1];
    }
    return drawn;
}

GameRun playWatched(const TestGame& game, const std::vector<std::string>& arguments, const fs::path& statsFile = {})
{
    GameRunOptions options;
    options.environment = validationLogEnvironment(game.scratch / "layer", game.scratch / "validation.log");
    if (!statsFile.empty()) options.environment.emplace_back("HENWARDEN_FRAME_STATS", statsFile.string());
    options.workingDirectory = game.scratch;
    options.timeout = std::chrono::seconds(240);
    return runGame(game.tree.executable(), arguments, options);
}

TEST(WindowChanges, AFullScreenWindowDrawsAtTheScreensSizeNotTheSettings)
{
    SKIP_WITHOUT_DISPLAY();
    Window window{800, 800};
    window.fullscreen = true;
    TestGame game("full-screen", window);
    const GameRun run = playWatched(game, game.arguments(3, 1, {}, "frame.png"));

    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_FALSE(hasValidationErrorOrWarning(run.output)) << run.output;
    EXPECT_EQ(readTextFile(game.scratch / "validation.log"), "");
    // The virtual X server's screen (scripts/display.sh) is 1280 x 1024.
    const RgbaImage frame = game.image("frame.png");
    EXPECT_EQ(std::make_pair(frame.width, frame.height), std::make_pair(1280, 1024));
    EXPECT_LT(statsOf(frame).skyShare, 0.9) << "the farm is drawn across the whole screen";
}

TEST(WindowChanges, AGameStartedWithoutTheFocusShowsTheFarmFromThePlayersEye)
{
    SKIP_WITHOUT_DISPLAY();
    // Paused before its first update, the game still draws: the camera must already be at the
    // player's eye, level, with the ground filling the lower half rather than seen edge-on.
    Window window{128, 128};
    window.hud = false;
    TestGame game("unfocused-start", window);
    const GameRun run = game.play(2, 1, "0 focus 0\n", "frame.png");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const RgbaImage frame = game.image("frame.png");
    ASSERT_GT(frame.width, 0);
    const ClearColour clear = clearColourAsStored();
    const auto isSky = [&](const uint8_t* p) {
        return std::abs(p[0] - clear.r) <= 2 && std::abs(p[1] - clear.g) <= 2 && std::abs(p[2] - clear.b) <= 2;
    };
    // Just below the horizon the sky shows past the world's edge; lower down only ground does.
    EXPECT_LT(shareInRegion(frame, 0.0, 0.65, 1.0, 1.0, isSky), 0.02) << "sky below the horizon";
    EXPECT_GT(shareInRegion(frame, 0.0, 0.0, 1.0, 0.4, isSky), 0.3) << "no sky above it either";
}

// The player's options: changed in the pause menu (arrow keys and SPACE) and with F11, kept in
// the config folder the run was given, and there at the next start. The shipped files stay as
// they were, and full screen goes on and off without a validation line.
TEST(PlayerOptions, ChangedInTheMenuAndWithF11TheyAreThereAtTheNextStart)
{
    SKIP_WITHOUT_DISPLAY();
    TestGame game("player-options", Window{256, 256});
    const fs::path config = game.scratch / "config";
    const auto play = [&](int frames, const std::string& script, const std::string& capture) {
        GameRunOptions options;
        options.environment = validationLogEnvironment(game.scratch / "layer", game.scratch / "validation.log");
        options.environment.emplace_back("XDG_CONFIG_HOME", config.string());
        options.workingDirectory = game.scratch;
        options.timeout = std::chrono::seconds(240);
        return runGame(game.tree.executable(), game.arguments(frames, 1, script, capture), options);
    };
    const auto shipped = [&] {
        std::string all;
        for (const char* name : {"window.ini", "camera_front.ini", "renderer_standard.ini"})
            all += readTextFile(game.tree.root() / "assets/settings" / name);
        return all;
    };
    const std::string shippedBefore = shipped();

    // Paused, down twice to "Invert mouse Y", ticked, resumed; then full screen with F11, which
    // the end of the game keeps.
    const GameRun first = play(40,
                               "5 down P\n6 up P\n10 down DOWN\n11 up DOWN\n14 down DOWN\n15 up DOWN\n"
                               "18 down SPACE\n19 up SPACE\n24 down P\n25 up P\n"
                               "30 down F11\n31 up F11\n",
                               "first.png");
    ASSERT_EQ(first.exitCode, 0) << first.output;
    const std::string written = readTextFile(config / "henwarden/options.ini");
    EXPECT_NE(written.find("invert_y = true"), std::string::npos) << written;
    EXPECT_NE(written.find("fullscreen = true"), std::string::npos) << written;
    EXPECT_EQ(game.image("first.png").width, 1280) << "F11 made the window full screen";

    // The second run starts full screen; F11 takes it back to the window's size.
    const GameRun second = play(20, "10 down F11\n11 up F11\n", "second.png");
    ASSERT_EQ(second.exitCode, 0) << second.output;
    const RgbaImage windowed = game.image("second.png");
    EXPECT_EQ(std::make_pair(windowed.width, windowed.height), std::make_pair(256, 256));
    EXPECT_NE(readTextFile(config / "henwarden/options.ini").find("fullscreen = false"), std::string::npos);

    for (const GameRun* run : {&first, &second}) EXPECT_FALSE(hasValidationErrorOrWarning(run->output)) << run->output;
    EXPECT_EQ(readTextFile(game.scratch / "validation.log"), "");
    EXPECT_EQ(shipped(), shippedBefore);
}

TEST(PlayerOptions, ADamagedFileAndAnUnwritableFolderWarnAndTheGamePlaysOn)
{
    SKIP_WITHOUT_DISPLAY();
    TestGame game("player-options-bad", Window{128, 128});
    // A damaged file: two bad values, each named once, the rest of the file still used.
    const fs::path config = game.scratch / "config";
    fs::create_directories(config / "henwarden");
    std::ofstream(config / "henwarden/options.ini") << "[options]\nfov = wide\nvolume = 7\ninvert_y = true\n";
    GameRunOptions options;
    options.environment.emplace_back("XDG_CONFIG_HOME", config.string());
    options.workingDirectory = game.scratch;
    const GameRun damaged = runGame(game.tree.executable(), game.arguments(5, 1), options);
    ASSERT_EQ(damaged.exitCode, 0) << damaged.output;
    EXPECT_EQ(countLines(damaged.output, "You have 120 seconds left!"), 1) << damaged.output;
    EXPECT_NE(damaged.output.find("WARNING: Option 'fov' = 'wide'"), std::string::npos) << damaged.output;
    EXPECT_NE(damaged.output.find("WARNING: Option 'volume' = 7"), std::string::npos) << damaged.output;

    // A config "folder" that is a file: one WARNING when the options are saved, and the round
    // goes on to its last frame.
    std::ofstream(game.scratch / "blocked") << "a file, not a folder";
    options.environment = {{"XDG_CONFIG_HOME", (game.scratch / "blocked").string()}};
    const GameRun blocked =
        runGame(game.tree.executable(), game.arguments(30, 1, "5 down F11\n6 up F11\n", "blocked.png"), options);
    ASSERT_EQ(blocked.exitCode, 0) << blocked.output;
    EXPECT_EQ(lineIndex(blocked.output, "WARNING: Could not save the options") != std::string::npos, true)
        << blocked.output;
    int warnings = 0;
    std::istringstream lines(blocked.output);
    for (std::string line; std::getline(lines, line);) warnings += line.rfind("WARNING: Could not save", 0) == 0;
    EXPECT_EQ(warnings, 1) << blocked.output;
    EXPECT_GT(game.image("blocked.png").width, 0);
}

TEST(WindowChanges, ResizedMinimisedAndRestoredTheGameGoesOnAtTheNewSize)
{
    SKIP_WITHOUT_DISPLAY();
    TestGame game("window-changes", Window{256, 256});
    const fs::path statsFile = game.scratch / "stats.csv";
    const std::string script = "5 resize 400 300\n"
                               "15 iconify\n"
                               "25 restore\n"
                               "35 resize 320 240\n";
    const GameRun run = playWatched(game, game.arguments(50, 3, script, "frame.png"), statsFile);

    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_FALSE(hasValidationErrorOrWarning(run.output)) << run.output;
    EXPECT_EQ(readTextFile(game.scratch / "validation.log"), "") << "a renewed swapchain left something behind";
    // Minimised from frame 15 to 24: nothing presented, everything else drawn.
    const std::string drawn = drawnFrames(statsFile);
    ASSERT_EQ(drawn.size(), 50u) << drawn;
    EXPECT_EQ(drawn.substr(0, 15), std::string(15, '1')) << drawn;
    EXPECT_EQ(drawn.substr(15, 10), std::string(10, '0')) << drawn;
    EXPECT_EQ(drawn.substr(25), std::string(25, '1')) << drawn;
    // The round went on without losing its place: one opening line, nothing else from the rules.
    EXPECT_EQ(countLines(run.output, "You have 120 seconds left!"), 1) << run.output;
    const RgbaImage frame = game.image("frame.png");
    EXPECT_EQ(std::make_pair(frame.width, frame.height), std::make_pair(320, 240));
    EXPECT_LT(statsOf(frame).skyShare, 0.9) << "the last frame shows the farm, not an empty clear";
}
