// Recordings in the scripted-input format: what the recorder writes reads back as the same input,
// and a damaged recording loses only its damaged lines.
#include "app/entry/Automation.h"
#include "app/entry/LiveInputTap.h"
#include "app/entry/Recording.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <tuple>

namespace {

// Goes through the same stream interface that reads a recording file, so a missing final line end
// reaches the parser just as it would from disk.
InputScript parse(const std::string& text)
{
    std::istringstream in(text);
    return parseInputScript(in);
}

// What the game's own callbacks received behind the tap, one word per event.
std::vector<std::string> gameSaw;
// The action number keeps press (1), repeat (2) and release (0) apart in the log. A GLFW callback
// is a plain function pointer and cannot capture anything, so the log has to live outside the
// functions.
void gameKey(GLFWwindow*, int key, int, int action, int)
{
    gameSaw.push_back("key " + std::to_string(key) + " " + std::to_string(action));
}
void gameFocus(GLFWwindow*, int focused) { gameSaw.push_back("focus " + std::to_string(focused)); }
void gameSize(GLFWwindow*, int width, int height)
{
    gameSaw.push_back("size " + std::to_string(width) + "x" + std::to_string(height));
}
void gameIconify(GLFWwindow*, int iconified) { gameSaw.push_back("iconify " + std::to_string(iconified)); }

// Sets the kind alone and leaves the other fields at their defaults. The round trip below compares
// the fields a kind does not use as well, so the parser must leave those at the same defaults.
InputEvent makeEvent(InputEventKind kind)
{
    InputEvent event;
    event.kind = kind;
    return event;
}

}  // namespace

// Formats a header, steps and events, parses the text and compares the values for equality, not
// nearness. The formatting functions and the parser therefore have to change together.
TEST(Recording, EveryLineTheRecorderWritesReadsBackExactly)
{
    RecordingHeader header;
    header.version = "1.2.3";
    header.assets = "00ff00ff00ff00ff";
    // The largest 32-bit unsigned value, which a signed 32-bit read could not hold.
    header.seed = 4294967295u;
    header.width = 640;
    header.height = 360;
    header.staticChickens = 0;
    header.animatedChickens = 2;
    header.squirrels = 3;
    // 0.1 has no exact binary form, so the header must carry enough digits to give the same float
    // back.
    header.roundTime = 0.1f;

    std::vector<InputEvent> events;
    InputEvent down = makeEvent(InputEventKind::KeyDown);
    down.key = GLFW_KEY_LEFT_SHIFT;
    down.mods = GLFW_MOD_SHIFT | GLFW_MOD_SUPER;
    events.push_back(down);
    InputEvent up = makeEvent(InputEventKind::KeyUp);
    up.key = GLFW_KEY_Q;  // a key without a name goes by its number
    events.push_back(up);
    InputEvent move = makeEvent(InputEventKind::MouseMove);
    move.dx = 0.1 + 0.2;  // not what "0.3" reads as: only the exact digits give it back
    // So small that a fixed number of decimals would write it as zero; it survives only with an
    // exponent or its full digits.
    move.dy = -1e-300;
    events.push_back(move);
    InputEvent resize = makeEvent(InputEventKind::Resize);
    resize.width = 1;
    resize.height = 4096;
    events.push_back(resize);
    events.push_back(makeEvent(InputEventKind::Iconify));
    events.push_back(makeEvent(InputEventKind::Restore));
    InputEvent focus = makeEvent(InputEventKind::Focus);
    focus.focused = true;
    events.push_back(focus);
    // The game pad: plugged in, a button, an axis at an odd value and one a broken pad reports.
    events.push_back(makeEvent(InputEventKind::PadConnect));
    InputEvent button = makeEvent(InputEventKind::PadButtonDown);
    button.padControl = GLFW_GAMEPAD_BUTTON_X;
    events.push_back(button);
    // push_back stored a copy, so changing the kind here leaves the recorded button press alone.
    button.kind = InputEventKind::PadButtonUp;
    events.push_back(button);
    InputEvent axis = makeEvent(InputEventKind::PadAxis);
    axis.padControl = GLFW_GAMEPAD_AXIS_RIGHT_Y;
    axis.padValue = -0.1f + 0.2f;
    events.push_back(axis);
    axis.padControl = GLFW_GAMEPAD_AXIS_LEFT_TRIGGER;
    // Outside the -1 to 1 that GLFW gives for an axis. The format keeps it unlimited, so a replay
    // hands the game the same bad reading.
    axis.padValue = 7.5f;
    events.push_back(axis);
    events.push_back(makeEvent(InputEventKind::PadDisconnect));

    const double step = 1.0 / 3.0;
    std::string text = formatRecordingHeader(header) + "\n" + formatTimeStep(0, step) + "\n";
    // All events share frame 7, so only the order of their lines tells them apart; the comparison
    // by index below relies on that order surviving. They stand before their frame's step, and
    // that step is 0.0, which is a valid length.
    for (const InputEvent& event : events) text += formatInputEvent(7, event) + "\n";
    text += formatTimeStep(7, 0.0) + "\n";

    const InputScript script = parse(text);
    // The message is built only when the check fails, and then the list has a front element. The
    // assertion also stops the test before the header is read from a script that did not parse.
    ASSERT_TRUE(script.problems.empty()) << script.problems.front().text << "\n" << text;
    ASSERT_TRUE(script.header);
    EXPECT_EQ(script.header->version, header.version);
    EXPECT_EQ(script.header->assets, header.assets);
    EXPECT_EQ(std::tie(script.header->seed, script.header->width, script.header->height, script.header->staticChickens,
                       script.header->animatedChickens, script.header->squirrels, script.header->roundTime),
              std::tie(header.seed, header.width, header.height, header.staticChickens, header.animatedChickens,
                       header.squirrels, header.roundTime));
    ASSERT_EQ(script.steps.size(), 2u);
    EXPECT_EQ(script.steps[0].seconds, step);  // bit for bit, not nearly
    ASSERT_EQ(script.events.size(), events.size());
    for (size_t i = 0; i < events.size(); ++i) {
        const InputEvent& a = script.events[i];
        const InputEvent& b = events[i];
        EXPECT_EQ(std::tie(a.kind, a.key, a.mods, a.dx, a.dy, a.width, a.height, a.focused, a.padControl, a.padValue),
                  std::tie(b.kind, b.key, b.mods, b.dx, b.dy, b.width, b.height, b.focused, b.padControl, b.padValue))
            << "event " << i << ": " << formatInputEvent(7, b);
        // The frame comes from the number given to formatInputEvent, not from the event, so it is
        // checked apart from the other fields.
        EXPECT_EQ(a.frame, 7);
    }
    // A key the format cannot name is left out rather than written as something else.
    InputEvent unknown = makeEvent(InputEventKind::KeyDown);
    unknown.key = GLFW_KEY_UNKNOWN;
    EXPECT_EQ(formatInputEvent(1, unknown), "");
}

// A problem costs the line it stands on and nothing more: the counts of steps and events show that
// the lines before and after it still came through.
TEST(Recording, EachDamagedLineIsReportedAndTheRestPlays)
{
    struct Case {
        const char* what;
        std::string text;
        int line;            // of the one problem; 0: none
        const char* reason;  // part of its text
        size_t steps;        // still played
        size_t events;
    };
    const std::string head = "recording version=1 seed=5\n";
    const Case cases[] = {
        {"cut in its last line", head + "0 dt 0.02\n0 down W\n1 dt 0.0", 4, "cut off", 1, 1},
        {"cut in a key line", head + "0 dt 0.02\n0 down W\n1 dt 0.02\n1 do", 5, "cut off", 2, 1},
        {"unknown line", head + "0 dt 0.02\n0 jump high\n1 dt 0.02\n", 3, "unknown event 'jump'", 2, 0},
        {"frames out of order", head + "5 dt 0.02\n3 down W\n6 dt 0.02\n6 up W\n", 3, "frames out of order", 2, 1},
        {"negative step", head + "0 dt -0.02\n1 dt 0.02\n", 2, "time step '-0.02'", 1, 0},
        {"NaN step", head + "0 dt nan\n1 dt 0.02\n", 2, "time step 'nan'", 1, 0},
        {"infinite step", head + "0 dt inf\n1 dt 0.02\n", 2, "time step 'inf'", 1, 0},
        {"second step of a frame", head + "0 dt 0.02\n0 dt 0.03\n", 3, "has a time step already", 1, 0},
        {"seed not a number", "recording seed=abc width=640\n0 dt 0.02\n", 1, "seed 'abc'", 1, 0},
        {"header not first", "0 dt 0.02\nrecording seed=1\n1 dt 0.02\n", 2, "first line", 2, 0},
        // A hand-written script keeps its freedoms: any frame order, no final line end needed.
        {"hand-written script", "5 down W\n3 up W\n0 dt 0.5", 0, "", 1, 2},
    };
    for (const Case& c : cases) {
        const InputScript script = parse(c.text);
        if (c.line == 0) {
            EXPECT_TRUE(script.problems.empty()) << c.what << ": " << script.problems.front().text;
        } else {
            // An assertion, because the next checks read the first problem and would run off an
            // empty list.
            ASSERT_EQ(script.problems.size(), 1u) << c.what;
            EXPECT_EQ(script.problems[0].line, c.line) << c.what;
            EXPECT_NE(script.problems[0].text.find(c.reason), std::string::npos)
                << c.what << ": " << script.problems[0].text;
        }
        EXPECT_EQ(script.steps.size(), c.steps) << c.what;
        EXPECT_EQ(script.events.size(), c.events) << c.what;
    }
    // The header keeps what it could read.
    const InputScript badSeed = parse("recording seed=abc width=640\n");
    // A bad value costs only its own field: the width stands after the seed on the same line and
    // is still read.
    ASSERT_TRUE(badSeed.header);
    EXPECT_FALSE(badSeed.header->seed);
    EXPECT_EQ(badSeed.header->width, 640);
}

TEST(Recording, AFrameWithoutAStepPlaysWithTheOneBefore)
{
    // Out of order in a hand-written file; a frame number far out costs nothing until it comes.
    StepPlayback steps({{4, 0.125}, {0, 0.5}, {1, 0.25}, {int64_t{1} << 62, 2.0}});
    std::vector<double> played;
    for (int64_t frame = 0; frame < 6; ++frame) played.push_back(steps.stepInto(frame));
    EXPECT_EQ(played, (std::vector<double>{0.5, 0.25, 0.25, 0.25, 0.125, 0.125}));
    // The count is the last frame's number plus one, not the number of steps given, so four steps
    // can stand for far more frames than could be stored one by one. No steps at all give 0.
    EXPECT_EQ(steps.frameCount(), (int64_t{1} << 62) + 1);
    EXPECT_EQ(StepPlayback({}).frameCount(), 0);
}

TEST(Recording, TheRecorderWritesARecordingTheParserReadsAndRefusesAnUnwritablePath)
{
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "henwarden-recorder-test.txt";
    RecordingHeader header;
    header.version = "9";
    header.assets = "ab";
    header.seed = 12;
    SessionRecorder recorder;
    ASSERT_TRUE(recorder.open(path.string(), header));
    // beginFrame sets the frame under which note writes, so it has to come before the events of
    // that frame.
    recorder.beginFrame(0, 0.25);
    InputEvent press = makeEvent(InputEventKind::KeyDown);
    press.key = GLFW_KEY_E;
    press.frame = 99;  // the recorder's own frame counts, not what the event says
    recorder.note(press);
    recorder.beginFrame(1, 0.5);
    // Closing puts everything written into the file before it is opened for reading below.
    recorder.close();

    std::ifstream in(path);
    const InputScript script = parseInputScript(in);
    EXPECT_TRUE(script.problems.empty());
    ASSERT_TRUE(script.header);
    EXPECT_EQ(script.header->seed, 12u);
    ASSERT_EQ(script.events.size(), 1u);
    EXPECT_EQ(std::tie(script.events[0].frame, script.events[0].key), std::make_tuple(int64_t{0}, GLFW_KEY_E));
    EXPECT_EQ(script.steps.size(), 2u);
    in.close();  // Windows removes no file that is still open
    std::filesystem::remove(path);

    SessionRecorder unwritable;
    testing::internal::CaptureStdout();
    // The folder does not exist, so no file can be created. open reports this by its return value
    // and a printed warning, and the recorder stays closed.
    EXPECT_FALSE(unwritable.open("/nonexistent-folder/recording.txt", header));
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("WARNING"), std::string::npos) << printed;
    EXPECT_FALSE(unwritable.isOpen());
}

TEST(Recording, TheLiveTapPassesEveryEventOnAndNotesWhatAReplayNeeds)
{
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (source scripts/display.sh)";
    ASSERT_EQ(glfwInit(), GLFW_TRUE);
    glfwWindowHint(GLFW_CLIENT_API, GLFW_NO_API);
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    GLFWwindow* window = glfwCreateWindow(128, 128, "live tap", nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    // The log outlives a single run of the test, so a repeated run would otherwise start with the
    // old events.
    gameSaw.clear();
    // The game's callbacks go in before the tap starts, so that it finds them, can forward to them
    // and can put them back when it stops.
    glfwSetKeyCallback(window, gameKey);
    glfwSetWindowFocusCallback(window, gameFocus);
    glfwSetWindowSizeCallback(window, gameSize);
    glfwSetWindowIconifyCallback(window, gameIconify);
    std::vector<std::string> noted;
    // The lambda refers to the local list, so the observer must be removed before this test ends.
    // The 3 is just the frame number that each noted line begins with.
    setInputObserver([&noted](const InputEvent& event) { noted.push_back(formatInputEvent(3, event)); });
    startLiveInputTap(window);

    // What the window system would deliver, straight to whatever the window now calls.
    const GLFWkeyfun key = glfwSetKeyCallback(window, nullptr);
    glfwSetKeyCallback(window, key);
    const GLFWwindowfocusfun focus = glfwSetWindowFocusCallback(window, nullptr);
    glfwSetWindowFocusCallback(window, focus);
    const GLFWwindowsizefun size = glfwSetWindowSizeCallback(window, nullptr);
    glfwSetWindowSizeCallback(window, size);
    const GLFWwindowiconifyfun iconify = glfwSetWindowIconifyCallback(window, nullptr);
    glfwSetWindowIconifyCallback(window, iconify);
    ASSERT_NE(key, &gameKey);
    key(window, GLFW_KEY_W, 0, GLFW_PRESS, GLFW_MOD_SHIFT);
    // The game must see the repeat, but it is not noted: a replay gets by with the press and the
    // release.
    key(window, GLFW_KEY_W, 0, GLFW_REPEAT, GLFW_MOD_SHIFT);
    key(window, GLFW_KEY_W, 0, GLFW_RELEASE, 0);
    focus(window, GLFW_FALSE);
    iconify(window, GLFW_TRUE);
    // A minimised window reports size 0x0. The game gets it, while the notes leave it out, as the
    // iconify line already stands for it.
    size(window, 0, 0);
    iconify(window, GLFW_FALSE);
    size(window, 640, 480);
    // A replay's cursor starts at (0, 0): the first note moves it to where the live one is, the
    // next notes nothing, as the cursor stands still.
    noteLiveCursor(window);
    noteLiveCursor(window);
    double x = 0.0;
    double y = 0.0;
    glfwGetCursorPos(window, &x, &y);
    // Eight events went in and six lines are expected: the key repeat and the 0x0 size are
    // missing.
    std::vector<std::string> expected = {"3 down W shift", "3 up W",    "3 focus 0",
                                         "3 iconify",      "3 restore", "3 resize 640 480"};
    // Where the cursor stands depends on the display, so the expected move is built from the real
    // position and left out when that is (0, 0).
    if (x != 0.0 || y != 0.0) {
        InputEvent toCursor = makeEvent(InputEventKind::MouseMove);
        toCursor.dx = x;
        toCursor.dy = y;
        expected.push_back(formatInputEvent(3, toCursor));
    }
    EXPECT_EQ(noted, expected);
    EXPECT_EQ(gameSaw, (std::vector<std::string>{"key 87 1", "key 87 2", "key 87 0", "focus 0", "iconify 1", "size 0x0",
                                                 "iconify 0", "size 640x480"}));

    // The game installs another key callback (as a restart might): the tap goes back in front of it.
    glfwSetKeyCallback(window, gameKey);
    refreshLiveInputTap(window);
    // key still holds the tap's own callback. Setting it returns what the refresh had installed,
    // which must no longer be the game's.
    EXPECT_NE(glfwSetKeyCallback(window, key), &gameKey);

    stopLiveInputTap(window);
    setInputObserver({});
    // Each setter returns the callback that was in place, which shows that stopping the tap gave
    // all four back to the game.
    EXPECT_EQ(glfwSetKeyCallback(window, nullptr), &gameKey);
    EXPECT_EQ(glfwSetWindowFocusCallback(window, nullptr), &gameFocus);
    EXPECT_EQ(glfwSetWindowSizeCallback(window, nullptr), &gameSize);
    EXPECT_EQ(glfwSetWindowIconifyCallback(window, nullptr), &gameIconify);
    glfwDestroyWindow(window);
    glfwTerminate();
}
