// The game on screen, played headless with the fixed clock and seed: the HUD adds pixels only
// where it is laid out, the pause holds the game, the round-end banner comes and goes, the
// pick-up prompt agrees with E, and the mouse settings turn the camera.
#include "GameRunner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "hud/HudLogic.h"

namespace fs = std::filesystem;

namespace {

#define SKIP_WITHOUT_DISPLAY()                                                                                         \
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (source scripts/display.sh)"

struct Settings {
    int size = 256;  // square window
    int staticChickens = 1;
    int squirrels = 0;
    float time = 120.0f;
    bool hud = true;
    std::string camera = "yaw = 0\n";  // the scripts turn from +x
};

// A private copy of the game with the settings of one run.
struct HudGame {
    GameTree tree;
    fs::path scratch;

    HudGame(const std::string& name, const Settings& s)
        : tree(HENWARDEN_GAME_BINARY, name), scratch(makeScratchDirectory(name))
    {
        std::ostringstream window;
        window << "[window]\nwidth = " << s.size << "\nheight = " << s.size
               << "\nstatic_chickens = " << s.staticChickens << "\nanimated_chickens = 0\nsquirrels = " << s.squirrels
               << "\ntime = " << s.time << "\nhud = " << (s.hud ? "true" : "false") << "\n";
        tree.writeFile("assets/settings/window.ini", window.str());
        tree.writeFile("assets/settings/camera_front.ini", "[camera]\n" + s.camera);
        tree.writeFile("assets/settings/renderer_standard.ini", "[renderer]\n");
    }
    ~HudGame()
    {
        std::error_code ignored;
        fs::remove_all(scratch, ignored);
    }

    // Headless with the fixed clock and seed, the script, and the last frame captured.
    GameRun play(int frames, const std::string& script, double dt = 0.016, uint32_t seed = 2887,
                 std::vector<std::pair<std::string, std::string>> environment = {}) const
    {
        const fs::path input = scratch / "input.txt";
        std::ofstream(input) << script;
        GameRunOptions options;
        options.timeout = std::chrono::seconds(240);
        options.workingDirectory = scratch;
        options.environment = std::move(environment);
        return runGame(tree.executable(),
                       {"--run_headless", "--frames", std::to_string(frames), "--fixed_dt", std::to_string(dt),
                        "--seed", std::to_string(seed), "--input", input.string(), "--filename",
                        (scratch / "last.png").string()},
                       options);
    }
    RgbaImage image() const { return readPng(scratch / "last.png"); }
};

// One run's console and last frame.
struct Shot {
    GameRun run;
    RgbaImage image;
};

Shot shoot(const std::string& name, const Settings& settings, int frames, const std::string& script, double dt = 0.016,
           uint32_t seed = 2887)
{
    HudGame game(name, settings);
    Shot shot{game.play(frames, script, dt, seed), {}};
    shot.image = game.image();
    return shot;
}

// The game's own lines about the round: countdowns, counts, round ends.
std::vector<std::string> roundLines(const std::string& output)
{
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);)
        if (line.find("seconds left!") != std::string::npos || line.find("Chickens collected!") != std::string::npos ||
            line.rfind("***", 0) == 0)
            lines.push_back(line);
    return lines;
}

int countLines(const std::string& output, const std::string& wanted)
{
    std::istringstream in(output);
    int count = 0;
    for (std::string line; std::getline(in, line);) count += line == wanted ? 1 : 0;
    return count;
}

bool pixelDiffers(const RgbaImage& a, const RgbaImage& b, int x, int y, int tolerance)
{
    const size_t i = (size_t(y) * a.width + x) * 4;
    for (int c = 0; c < 3; ++c)
        if (std::abs(a.pixels[i + c] - b.pixels[i + c]) > tolerance) return true;
    return false;
}

struct Difference {
    int pixels = 0;
    int left = 1 << 30, right = -1;  // columns of the differing pixels
    int width() const { return right < left ? 0 : right - left + 1; }
};

// Where two pictures of one size differ, inside `r` (whole pixels touched by it), or outside
// every rectangle of `outside` when that is given instead.
Difference differenceIn(const RgbaImage& a, const RgbaImage& b, const HudRect& r, int tolerance = 8)
{
    Difference d;
    for (int y = std::max(0, int(r.y0)); y < std::min(a.height, int(std::ceil(r.y1))); ++y)
        for (int x = std::max(0, int(r.x0)); x < std::min(a.width, int(std::ceil(r.x1))); ++x)
            if (pixelDiffers(a, b, x, y, tolerance)) {
                ++d.pixels;
                d.left = std::min(d.left, x);
                d.right = std::max(d.right, x);
            }
    return d;
}

int differencesOutside(const RgbaImage& a, const RgbaImage& b, const std::vector<HudRect>& inside, float slack)
{
    int count = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            const bool covered = std::any_of(inside.begin(), inside.end(), [&](const HudRect& r) {
                return x >= r.x0 - slack && x < r.x1 + slack && y >= r.y0 - slack && y < r.y1 + slack;
            });
            if (!covered && pixelDiffers(a, b, x, y, 0)) ++count;
        }
    return count;
}

int pixelsNear(const RgbaImage& image, const HudRect& r, int red, int green, int blue, int tolerance,
               int* left = nullptr, int* right = nullptr)
{
    int count = 0;
    for (int y = std::max(0, int(r.y0)); y < std::min(image.height, int(r.y1)); ++y)
        for (int x = std::max(0, int(r.x0)); x < std::min(image.width, int(r.x1)); ++x) {
            const uint8_t* p = &image.pixels[(size_t(y) * image.width + x) * 4];
            if (std::abs(p[0] - red) > tolerance || std::abs(p[1] - green) > tolerance ||
                std::abs(p[2] - blue) > tolerance)
                continue;
            ++count;
            if (left != nullptr) *left = std::min(*left, x);
            if (right != nullptr) *right = std::max(*right, x);
        }
    return count;
}

}  // namespace

TEST(Hud, OnAndOffDifferOnlyWhereTheHudIsLaidOut)
{
    SKIP_WITHOUT_DISPLAY();
    // At the size the game is played, without a squirrel, whose alert may go anywhere.
    Settings settings;
    settings.size = 800;
    settings.camera = "yaw = 90\npitch = 20\n";
    const Shot on = shoot("hud-on", settings, 10, "");
    settings.hud = false;
    const Shot off = shoot("hud-off", settings, 10, "");
    ASSERT_EQ(on.run.exitCode, 0) << on.run.output;
    ASSERT_EQ(off.run.exitCode, 0) << off.run.output;
    ASSERT_EQ(on.image.width, 800);
    ASSERT_EQ(off.image.width, 800);
    // The console does not know about the screen.
    EXPECT_EQ(roundLines(on.run.output), roundLines(off.run.output));

    const HudLayout layout = layoutHud(800, 800);
    // The first round's start shows the status, the goal line, the crosshair and the help hint;
    // nothing is in reach and no round has ended, so no prompt and no banner.
    EXPECT_GT(differenceIn(on.image, off.image, layout.status).pixels, 2000);
    EXPECT_GT(differenceIn(on.image, off.image, layout.goal).pixels, 2000);
    EXPECT_GT(differenceIn(on.image, off.image, layout.crosshair).pixels, 20);
    EXPECT_GT(differenceIn(on.image, off.image, layout.hint).pixels, 200);
    EXPECT_EQ(differenceIn(on.image, off.image, layout.prompt).pixels, 0);
    EXPECT_EQ(differenceIn(on.image, off.image, layout.banner).pixels, 0);
    // Everywhere else, the very same scene.
    EXPECT_EQ(
        differencesOutside(on.image, off.image, {layout.status, layout.goal, layout.crosshair, layout.hint}, 1.0f), 0);
}

TEST(Hud, ValidationStaysSilentThroughHelpFrameOverlayPauseBannerAndReload)
{
    SKIP_WITHOUT_DISPLAY();
    Settings settings;
    settings.squirrels = 1;
    settings.time = 3.0f;  // lost on time in frame 59 or 60 at 0.05 s a frame: the banner follows
    HudGame game("hud-validation", settings);
    const fs::path log = game.scratch / "validation.log";
    const std::string script = "2 down H\n3 up H\n"    // help on
                               "5 down F3\n6 up F3\n"  // the frame overlay on, with its timestamps
                               "8 down P\n9 up P\n"    // pause, with the menu over the help
                               "12 down P\n13 up P\n"
                               "15 down F5\n16 up F5\n"  // reload the shaders, HUD and all
                               "20 focus 0\n25 focus 1\n"
                               "27 down P\n28 up P\n"
                               "30 down H\n31 up H\n"
                               "65 down F3\n66 up F3\n";  // and off again after the banner
    const GameRun run = game.play(75, script, 0.05, 7, validationLogEnvironment(game.scratch / "layer", log));
    ASSERT_FALSE(run.timedOut) << run.output;
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("LOG:     About to hot-reload"), std::string::npos) << run.output;
    EXPECT_EQ(countLines(run.output, "*** You LOOSE! ***"), 1) << run.output;
    EXPECT_FALSE(hasValidationErrorOrWarning(run.output)) << run.output;
    EXPECT_EQ(readTextFile(log), "") << "objects left alive or late validation messages";
}

// A paused game's timeline has the paused frames taken out: the same lines as a run that never
// paused and is that many frames shorter, the same picture at the end (the player, who falls
// at first, and the squirrel walking towards him stand where they would), and no line while
// paused.
TEST(Pause, HoldsTheRoundThePhysicsAndTheInputUntilResumed)
{
    SKIP_WITHOUT_DISPLAY();
    Settings settings;
    settings.squirrels = 1;
    settings.time = 2.0f;  // a countdown line every second, and a round end after two
    settings.camera = "yaw = -90\npitch = 10\n";
    // Paused from frame 10 up to frame 70: sixty frames, almost a second of the clock.
    const Shot reference = shoot("pause-reference", settings, 100, "");
    const Shot byKey = shoot("pause-key", settings, 160, "10 down P\n11 up P\n70 down P\n71 up P\n");
    // Keys, mouse motion and a lost focus meanwhile change nothing; the next P resumes.
    const Shot byFocus = shoot("pause-focus", settings, 160,
                               "10 focus 0\n30 down W\n35 mouse 300 100\n40 up W\n50 focus 1\n70 down P\n");
    const Shot unpaused = shoot("pause-none", settings, 160, "");

    for (const Shot* shot : {&reference, &byKey, &byFocus, &unpaused}) {
        ASSERT_EQ(shot->run.exitCode, 0) << shot->run.output;
        ASSERT_GT(shot->image.width, 0) << shot->run.output;
    }
    const std::vector<std::string> expected = {"You have 2 seconds left!", "0 / 1 Chickens collected!",
                                               "You have 1 seconds left!"};
    EXPECT_EQ(roundLines(reference.run.output), expected);
    EXPECT_EQ(roundLines(byKey.run.output), expected);
    EXPECT_EQ(roundLines(byFocus.run.output), expected);
    EXPECT_NE(roundLines(unpaused.run.output), expected) << "without the pause the round ends in these frames";

    const HudRect whole{0, 0, 256, 256};
    EXPECT_LT(differenceIn(reference.image, byKey.image, whole).pixels, 30);
    EXPECT_LT(differenceIn(reference.image, byFocus.image, whole).pixels, 30);
    EXPECT_GT(differenceIn(reference.image, unpaused.image, whole).pixels, 1000);
}

TEST(RoundEnd, BannerFollowsEachEndForAboutTwoSecondsAndTheConsoleIsUnchanged)
{
    SKIP_WITHOUT_DISPLAY();
    struct Case {
        const char* what;
        Settings settings;
        double dt;
        uint32_t seed;
        std::string script;
        int endFrame;  // the frame in which the rules end the round
        std::string line;
        int colour[3];
        bool wideTitle;  // "The squirrel got into the pen!" against the short titles
    };
    Settings won;
    Settings timeUp;
    timeUp.time = 3.0f;
    Settings squirrel;
    squirrel.squirrels = 1;
    const Case cases[] = {
        // Seed 2887 drops the hen before the pen's gate; the script carries her in.
        {"won",
         won,
         0.016,
         2887,
         "1 mouse 900 250\n75 down W\n94 up W\n96 down E\n97 up E\n100 mouse 0 -250\n101 down W\n",
         130,
         "*** You WIN! ***",
         {120, 235, 110},
         false},
        {"time up", timeUp, 0.05, 7, "", 59, "*** You LOOSE! ***", {255, 105, 85}, false},
        // Nobody stops the squirrel: it reaches the pen after about eight seconds.
        {"squirrel", squirrel, 0.05, 7, "", 163, "*** You LOOSE! ***", {255, 105, 85}, true},
    };
    const HudLayout layout = layoutHud(256, 256);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int framesPerSecond = static_cast<int>(1.0 / c.dt + 0.5);
        // A few frames after the end, and a few frames after two seconds more.
        const Shot shown =
            shoot("banner-shown", c.settings, c.endFrame + 1 + framesPerSecond / 4, c.script, c.dt, c.seed);
        const Shot gone = shoot("banner-gone", c.settings, c.endFrame + 1 + 2 * framesPerSecond + framesPerSecond / 4,
                                c.script, c.dt, c.seed);
        ASSERT_EQ(shown.run.exitCode, 0) << shown.run.output;
        ASSERT_EQ(gone.run.exitCode, 0) << gone.run.output;
        // The console says what it always said, once, whatever the screen shows.
        EXPECT_EQ(countLines(shown.run.output, c.line), 1) << shown.run.output;
        EXPECT_EQ(countLines(gone.run.output, c.line), 1) << gone.run.output;
        EXPECT_EQ(countLines(shown.run.output, "You have " + std::to_string(int(c.settings.time)) + " seconds left!"),
                  2)
            << "the next round starts at once with its full time";

        int left = 1 << 30, right = -1;
        const int title =
            pixelsNear(shown.image, layout.banner, c.colour[0], c.colour[1], c.colour[2], 24, &left, &right);
        EXPECT_GT(title, 40) << "the title in its colour";
        if (title > 0) {
            // At 256 pixels the title is 7 pixels a character: 30 characters against 8 or 11.
            if (c.wideTitle)
                EXPECT_GT(right - left, 150);
            else
                EXPECT_LT(right - left, 100);
        }
        EXPECT_EQ(pixelsNear(gone.image, layout.banner, c.colour[0], c.colour[1], c.colour[2], 24), 0);
    }
}

TEST(Prompt, ShowsExactlyWhenEWouldPickAnAnimalUp)
{
    SKIP_WITHOUT_DISPLAY();
    // Seed 2887: the player walks up to the hen and looks down at her; E picks her up at frame 96.
    const std::string toTheHen = "1 mouse 900 250\n75 down W\n94 up W\n";
    const std::string pressE = "96 down E\n97 up E\n";
    // Looking up into the sky from where he starts, with nothing in reach.
    const std::string toTheSky = "1 mouse 0 -700\n";
    const std::string pressEAtTheSky = "4 down E\n5 up E\n";
    struct Case {
        const char* what;
        int frames;
        std::string script;
        bool prompt;  // a prompt is drawn
    };
    // The layout's box is sized for "E: pick up" in the widest text the HUD may use; the typeface's
    // letters are narrower than that, and a shorter prompt is narrower still.
    const HudLayout layout = layoutHud(256, 256);
    const int pickUpWidth = static_cast<int>(layout.prompt.x1 - layout.prompt.x0);
    const Case cases[] = {
        {"aiming at the hen", 96, toTheHen, true},
        {"carrying the hen", 100, toTheHen + pressE, true},
        {"aiming at the sky", 4, toTheSky, false},
        {"after E at the sky", 8, toTheSky + pressEAtTheSky, false},  // nothing picked, so no "E: drop"
    };
    int widths[4] = {};
    for (size_t i = 0; i < 4; ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        Settings settings;
        const Shot on = shoot("prompt-on", settings, c.frames, c.script);
        settings.hud = false;
        const Shot off = shoot("prompt-off", settings, c.frames, c.script);
        ASSERT_EQ(on.run.exitCode, 0) << on.run.output;
        ASSERT_EQ(off.run.exitCode, 0) << off.run.output;
        const Difference prompt = differenceIn(on.image, off.image, layout.prompt);
        widths[i] = prompt.width();
        if (c.prompt) {
            EXPECT_LE(prompt.width(), pickUpWidth + 3) << prompt.pixels << " pixels differ";
            EXPECT_GT(prompt.width(), pickUpWidth / 2) << prompt.pixels << " pixels differ";
        } else {
            EXPECT_EQ(prompt.width(), 0) << prompt.pixels << " pixels differ";
        }
    }
    // "E: drop": three characters less than "E: pick up".
    EXPECT_LT(widths[1], widths[0] - 8);
}

TEST(MouseSettings, SensitivityScalesTheTurnAndInvertFlipsItUpAndDown)
{
    SKIP_WITHOUT_DISPLAY();
    const auto view = [](const std::string& name, const std::string& camera, const std::string& mouse) {
        Settings settings;
        settings.hud = false;
        settings.camera = camera;
        return shoot(name, settings, 4, "1 mouse " + mouse + "\n");
    };
    const Shot doubled = view("mouse-doubled", "yaw = 0\nsensitivity = 0.2\n", "450 0");
    const Shot plain = view("mouse-plain", "yaw = 0\n", "900 0");
    const Shot half = view("mouse-half", "yaw = 0\n", "450 0");
    const Shot inverted = view("mouse-inverted", "yaw = 90\ninvert_y = true\n", "0 200");
    const Shot upwards = view("mouse-up", "yaw = 90\n", "0 -200");
    const Shot downwards = view("mouse-down", "yaw = 90\n", "0 200");
    for (const Shot* shot : {&doubled, &plain, &half, &inverted, &upwards, &downwards})
        ASSERT_GT(shot->image.width, 0) << shot->run.output;

    const HudRect whole{0, 0, 256, 256};
    EXPECT_EQ(differenceIn(doubled.image, plain.image, whole).pixels, 0)
        << "0.2 turns 450 pixels as far as 0.1 turns 900";
    EXPECT_GT(differenceIn(doubled.image, half.image, whole).pixels, 5000);
    EXPECT_EQ(differenceIn(inverted.image, upwards.image, whole).pixels, 0) << "inverted, down looks up";
    EXPECT_GT(differenceIn(inverted.image, downwards.image, whole).pixels, 5000);
}
