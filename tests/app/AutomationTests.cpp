// The entry point's automation helpers: the input-script parser, its playback (on its own and
// on a hidden window) and the pixel reordering of frame captures.
#include "app/entry/Automation.h"
#include "app/entry/FrameCapture.h"
#include "app/game/Input.h"
#include "platform/InputSnapshot.h"
#include "platform/Seams.h"
#include "render/RenderToggles.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <tuple>

namespace {

// Gives the parser a stream, as it would read a file, so line numbers in problems count the
// newlines in `text`.
InputScript parse(const std::string& text)
{
    std::istringstream in(text);
    return parseInputScript(in);
}

}  // namespace

TEST(InputScript, ParsesEveryEventKindAndIgnoresCommentsAndBlankLines)
{
    const InputScript script = parse("# walk forward, look right, then leave\n"
                                     "\n"
                                     "0 down W\n"
                                     "  3   mouse 12.5 -4   # turn\n"
                                     "3 down E shift ctrl\n"
                                     "7 up W alt super\n"
                                     "9 down 256\n"
                                     "10 focus 0\n"
                                     "11 focus 1\n"
                                     "\t\n"
                                     "11 resize 640 480\n"
                                     "12 iconify\n"
                                     "13 restore\n");
    // The message is only evaluated when the assertion fails, so front() is not called on an empty
    // list.
    ASSERT_TRUE(script.problems.empty()) << script.problems.front().text;
    ASSERT_EQ(script.events.size(), 10u);

    const InputEvent& walk = script.events[0];
    EXPECT_EQ(std::tie(walk.frame, walk.kind, walk.key, walk.mods),
              std::make_tuple(int64_t{0}, InputEventKind::KeyDown, GLFW_KEY_W, 0));
    const InputEvent& turn = script.events[1];
    EXPECT_EQ(turn.kind, InputEventKind::MouseMove);
    EXPECT_EQ(turn.frame, 3);
    EXPECT_DOUBLE_EQ(turn.dx, 12.5);
    EXPECT_DOUBLE_EQ(turn.dy, -4.0);
    // Modifier words follow the key and are combined into one GLFW bit mask, here SHIFT | CONTROL.
    EXPECT_EQ(script.events[2].mods, GLFW_MOD_SHIFT | GLFW_MOD_CONTROL);
    EXPECT_EQ(std::tie(script.events[3].kind, script.events[3].mods),
              std::make_tuple(InputEventKind::KeyUp, GLFW_MOD_ALT | GLFW_MOD_SUPER));
    // The script gave this key as the number 256, which is GLFW's value for ESCAPE.
    EXPECT_EQ(script.events[4].key, GLFW_KEY_ESCAPE);
    EXPECT_EQ(std::tie(script.events[5].frame, script.events[5].kind, script.events[5].focused),
              std::make_tuple(int64_t{10}, InputEventKind::Focus, false));
    EXPECT_TRUE(script.events[6].focused);
    const InputEvent& resize = script.events[7];
    EXPECT_EQ(std::tie(resize.frame, resize.kind, resize.width, resize.height),
              std::make_tuple(int64_t{11}, InputEventKind::Resize, 640, 480));
    EXPECT_EQ(script.events[8].kind, InputEventKind::Iconify);
    EXPECT_EQ(script.events[9].kind, InputEventKind::Restore);
}

TEST(InputScript, MalformedLinesAreSkippedWithTheirLineNumbers)
{
    struct Case {
        const char* line;
        const char* reason;  // part of the problem text
    };
    // 31 and 349 lie just outside the accepted key numbers 32 to 348, and "esc" fails where "ESC"
    // is accepted, so names are case-sensitive. Surplus words are rejected as firmly as missing
    // ones.
    const Case cases[] = {
        {"5", "expected"},
        {"-1 down W", "frame '-1'"},
        {"2.5 down W", "frame '2.5'"},
        {"x down W", "frame 'x'"},
        {"1 press W", "unknown event 'press'"},
        {"1 down", "expected '<frame> down <KEY>"},
        {"1 down Q", "unknown key 'Q'"},
        {"1 down esc", "unknown key 'esc'"},
        {"1 down 31", "unknown key '31'"},
        {"1 down 349", "unknown key '349'"},
        {"1 up W caps", "unknown modifier 'caps'"},
        {"1 mouse 3", "expected '<frame> mouse <dx> <dy>'"},
        {"1 mouse 3 4 5", "expected '<frame> mouse <dx> <dy>'"},
        {"1 mouse 3 up", "not two numbers"},
        {"1 resize 640", "expected '<frame> resize <width> <height>'"},
        {"1 resize 0 480", "not two positive whole numbers"},
        {"1 resize 640.5 480", "not two positive whole numbers"},
        {"1 iconify now", "expected '<frame> iconify'"},
        {"1 focus", "expected '<frame> focus 0|1'"},
        {"1 focus yes", "expected '<frame> focus 0|1'"},
        {"1 focus 0 1", "expected '<frame> focus 0|1'"},
    };
    // Each bad line sits between two good ones, so the numbering and the recovery both show.
    std::string text;
    for (const Case& c : cases) text += std::string(c.line) + "\n0 down A\n";
    const InputScript script = parse(text);

    // Each case adds one good line, so equal counts mean that no bad line produced an event and no
    // good line was lost after one.
    EXPECT_EQ(script.events.size(), std::size(cases));
    // Stops the test here on a mismatch, since the loop indexes problems by case number.
    ASSERT_EQ(script.problems.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].line);
        EXPECT_EQ(script.problems[i].line, static_cast<int>(2 * i + 1));
        // Looks for a fragment only, so the rest of the message can be reworded without touching
        // the table.
        EXPECT_NE(script.problems[i].text.find(cases[i].reason), std::string::npos) << script.problems[i].text;
    }
}

TEST(InputScript, EveryKeyNameDrivesWhatTheGameDoesWithThatKey)
{
    // Held keys reach the frame's key snapshot, each its own field and no other.
    const std::pair<const char*, bool InputSnapshot::*> held[] = {
        {"W", &InputSnapshot::forward},         {"S", &InputSnapshot::back},     {"A", &InputSnapshot::left},
        {"D", &InputSnapshot::right},           {"E", &InputSnapshot::pick},     {"R", &InputSnapshot::restart},
        {"LEFT_SHIFT", &InputSnapshot::sprint}, {"SPACE", &InputSnapshot::jump}, {"32", &InputSnapshot::jump},
    };
    // Adds the bools as integers, so 1 means exactly one field is set. A field left out of this
    // sum could be set by the wrong key without the test noticing.
    const auto heldCount = [](const InputSnapshot& in) {
        return in.forward + in.back + in.left + in.right + in.sprint + in.jump + in.pick + in.restart;
    };
    for (const auto& [name, field] : held) {
        // A new playback per key, so a key held by an earlier row cannot count towards this one.
        InputPlayback playback(parse(std::string("0 down ") + name + "\n").events);
        // Answers key queries from the playback instead of the keyboard. Declared after the
        // playback, so it is destroyed first and its captured reference stays valid.
        const seams::ScopedKeySource keys([&playback](GLFWwindow*, int key) { return playback.isKeyDown(key); });
        // Parsing alone holds nothing down; the key only counts once its frame is applied. The
        // null window will do because the key source above ignores it.
        EXPECT_EQ(heldCount(readInputSnapshot(nullptr)), 0) << name;
        playback.applyFrame(0, [](int, int, int) {});
        const InputSnapshot input = readInputSnapshot(nullptr);
        // `field` is a pointer to member, so this reads the one field the row names; the count
        // below rules out the others.
        EXPECT_TRUE(input.*field) << name;
        EXPECT_EQ(heldCount(input), 1) << name;
    }

    // Pressed keys reach the key callback as the key the game's switches act on.
    struct Press {
        const char* name;
        bool closes;                                                   // ESC
        bool (*changed)(const RenderToggles&, const ScreenSwitches&);  // what one press flips
    };
    // ESC has no state check because its effect is the return value of applyKeyToToggles, gathered
    // in `closes`.
    const Press pressed[] = {
        {"ESC", true, nullptr},
        {"F1", false, [](const RenderToggles& t, const ScreenSwitches&) { return t.wireframeMode == 1; }},
        {"F2", false, [](const RenderToggles& t, const ScreenSwitches&) { return t.cullingMode == 1; }},
        {"N", false, [](const RenderToggles& t, const ScreenSwitches&) { return t.showNormals; }},
        {"T", false, [](const RenderToggles& t, const ScreenSwitches&) { return t.showTexCoords; }},
        {"H", false, [](const RenderToggles&, const ScreenSwitches& s) { return s.helpVisible; }},
        {"P", false, [](const RenderToggles&, const ScreenSwitches& s) { return s.pauseRequests.toggle; }},
        {"F3", false, [](const RenderToggles&, const ScreenSwitches& s) { return s.frameOverlay; }},
        {"F11", false, [](const RenderToggles&, const ScreenSwitches& s) { return s.fullScreenToggle; }},
    };
    for (const Press& press : pressed) {
        // Fresh state for each key, so a switch flipped by an earlier row cannot make a later one
        // pass.
        RenderToggles toggles;
        ScreenSwitches screen;
        bool closes = false;
        InputPlayback playback(parse(std::string("0 down ") + press.name + "\n").events);
        playback.applyFrame(0, [&](int key, int action, int) {
            // The call stands left of || so that it runs for every event; the other way round, it
            // would be skipped once `closes` is true.
            closes = applyKeyToToggles(toggles, key, action) || closes;
            applyKeyToScreen(screen, key, action);
        });
        EXPECT_EQ(closes, press.closes) << press.name;
        if (press.changed != nullptr) EXPECT_TRUE(press.changed(toggles, screen)) << press.name;
    }

    // F5 goes to the framework's reload watcher, which the game installs for GLFW's F5; the right
    // SHIFT is a modifier only. Numbers name GLFW's keys from 32 to 348.
    const std::pair<const char*, int> delivered[] = {
        {"F5", GLFW_KEY_F5}, {"RIGHT_SHIFT", GLFW_KEY_RIGHT_SHIFT}, {"87", GLFW_KEY_W}, {"348", GLFW_KEY_LAST}};
    for (const auto& [name, expected] : delivered) {
        // No row expects 0, so a key that is never delivered fails the comparison.
        int key = 0;
        InputPlayback playback(parse(std::string("0 down ") + name + "\n").events);
        playback.applyFrame(0, [&key](int k, int, int) { key = k; });
        EXPECT_EQ(key, expected) << name;
    }

    // A number must be decimal and fill the whole name: 0x20 is 32 in hexadecimal and 32x begins
    // with a valid number, yet both are refused. 31 and 349 are the nearest values outside the
    // range.
    for (const char* unknown : {"", "Q", "F4", "31", "349", "0x20", "32x"})
        EXPECT_FALSE(inputKeyFromName(unknown)) << unknown;
}

TEST(InputPlayback, AppliesFramesInOrderAndKeepsFileOrderWithinAFrame)
{
    // Listed out of frame order on purpose; frame 2's W release must follow its press.
    const InputScript script = parse("2 down W\n"
                                     "0 mouse 10 5\n"
                                     "2 up W shift\n"
                                     "1 down E\n"
                                     "2 mouse -3 1\n"
                                     "5 up E\n"
                                     "4 focus 0\n");
    InputPlayback playback(script.events);
    std::vector<std::tuple<int, int, int>> delivered;
    // Focus changes come through the same sequence, as key -1 with the focus as the action.
    const auto record = [&delivered](int key, int action, int mods) { delivered.emplace_back(key, action, mods); };
    const auto recordFocus = [&delivered](bool focused) { delivered.emplace_back(-1, focused ? 1 : 0, 0); };

    // Frame 0 holds only a mouse move, so the cursor goes from the origin to (10, 5) and no key
    // arrives.
    playback.applyFrame(0, record);
    EXPECT_TRUE(delivered.empty());
    EXPECT_DOUBLE_EQ(playback.cursorX(), 10.0);
    EXPECT_DOUBLE_EQ(playback.cursorY(), 5.0);

    playback.applyFrame(1, record);
    EXPECT_TRUE(playback.isKeyDown(GLFW_KEY_E));
    playback.applyFrame(2, record);
    // Press and release both fall in frame 2, so W is up again afterwards; the delivered list
    // below shows that the press was still reported.
    EXPECT_FALSE(playback.isKeyDown(GLFW_KEY_W));
    EXPECT_TRUE(playback.isKeyDown(GLFW_KEY_E));
    // Mouse events are offsets that add up: 10 - 3 = 7 and 5 + 1 = 6.
    EXPECT_DOUBLE_EQ(playback.cursorX(), 7.0);
    EXPECT_DOUBLE_EQ(playback.cursorY(), 6.0);
    const std::vector<std::tuple<int, int, int>> expected = {
        {GLFW_KEY_E, GLFW_PRESS, 0},
        {GLFW_KEY_W, GLFW_PRESS, 0},
        {GLFW_KEY_W, GLFW_RELEASE, GLFW_MOD_SHIFT},
    };
    EXPECT_EQ(delivered, expected);

    // Frames the caller did not visit are caught up with, never replayed.
    playback.applyFrame(9, record, {}, recordFocus);
    // The same frame again must deliver nothing: three entries from before plus the focus change
    // and the E release make the five expected below.
    playback.applyFrame(9, record, {}, recordFocus);
    EXPECT_FALSE(playback.isKeyDown(GLFW_KEY_E));
    ASSERT_EQ(delivered.size(), 5u);
    // Focus loss belongs to frame 4 and the release to frame 5, so catching up sorts them by frame
    // although the script lists the release first.
    EXPECT_EQ(delivered[3], std::make_tuple(-1, 0, 0));
    EXPECT_EQ(delivered[4], std::make_tuple(GLFW_KEY_E, GLFW_RELEASE, 0));
}

TEST(FrameCapture, PixelsAreReorderedToRgbaForEveryReadableFormat)
{
    // Two four-byte pixels with eight different values, so a byte moved to the wrong place or a
    // second pixel left alone shows up.
    const std::vector<uint8_t> stored = {1, 2, 3, 4, 5, 6, 7, 8};
    struct Case {
        VkFormat format;
        bool readable;
        std::vector<uint8_t> rgba;
    };
    // For the BGRA formats the first and third byte of each pixel trade places: 1 2 3 4 becomes 3
    // 2 1 4. RGBA passes through as it is, and an unsupported format returns false with the bytes
    // untouched.
    const Case cases[] = {
        {VK_FORMAT_B8G8R8A8_SRGB, true, {3, 2, 1, 4, 7, 6, 5, 8}},
        {VK_FORMAT_B8G8R8A8_UNORM, true, {3, 2, 1, 4, 7, 6, 5, 8}},
        {VK_FORMAT_R8G8B8A8_SRGB, true, stored},
        {VK_FORMAT_R8G8B8A8_UNORM, true, stored},
        {VK_FORMAT_A2B10G10R10_UNORM_PACK32, false, stored},
        {VK_FORMAT_R16G16B16A16_SFLOAT, false, stored},
    };
    for (const Case& c : cases) {
        // A copy for each case, because the conversion works in place.
        std::vector<uint8_t> pixels = stored;
        EXPECT_EQ(swizzleToRgba(c.format, pixels), c.readable) << c.format;
        EXPECT_EQ(pixels, c.rgba) << c.format;
    }
}

namespace {

// What the window's key callback received, in order: key, scancode, action, mods.
std::vector<std::tuple<int, int, int, int>> receivedKeys;
// GLFW takes plain function pointers, which cannot capture, so the recorders write to
// namespace-level vectors that the test clears first.
void recordKey(GLFWwindow*, int key, int scancode, int action, int mods)
{
    receivedKeys.emplace_back(key, scancode, action, mods);
}
void recordKeyElsewhere(GLFWwindow* window, int key, int scancode, int action, int mods)
{
    // The offset lies far above GLFW's modifier bits, so a release without modifiers is recorded
    // as 1000 and cannot be taken for one from recordKey.
    recordKey(window, key, scancode, action, mods + 1000);  // tells the replacement apart
}
std::vector<int> receivedFocus;
void recordFocus(GLFWwindow*, int focused) { receivedFocus.push_back(focused); }

}  // namespace

TEST(ScriptedInput, ReachesTheGamesCallbackAndSeamsOnARealWindow)
{
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (source scripts/display.sh)";
    ASSERT_EQ(glfwInit(), GLFW_TRUE);
    // No OpenGL context is needed, as the test only exercises input callbacks.
    glfwWindowHint(GLFW_CLIENT_API, GLFW_NO_API);
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    GLFWwindow* window = glfwCreateWindow(128, 128, "scripted input", nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    // The vectors outlive a single run, so entries from a repeated run in the same process would
    // otherwise be counted.
    receivedKeys.clear();
    receivedFocus.clear();
    // Installed before scripted input starts, as a game would do; the script's events are expected
    // to arrive at these two functions.
    glfwSetKeyCallback(window, recordKey);
    glfwSetWindowFocusCallback(window, recordFocus);

    InputPlayback playback(parse("0 down ESC ctrl\n0 mouse 4 -2\n1 up ESC\n1 focus 0\n1 focus 1\n2 down W\n").events);
    startScriptedInput(window, playback);
    // Live focus changes no longer reach the game: the window's own focus callback is another.
    const GLFWwindowfocusfun shield = glfwSetWindowFocusCallback(window, nullptr);
    // GLFW's setter returns the callback it replaces, so setting null is the way to read the
    // current one; the next line puts it back.
    EXPECT_NE(shield, &recordFocus);
    glfwSetWindowFocusCallback(window, shield);
    applyScriptedInput(window, 0);
    EXPECT_TRUE(seams::isKeyDown(window, GLFW_KEY_ESCAPE));
    double x = 0, y = 0;
    seams::cursorPosition(window, x, y);
    // The scripted offsets add to a cursor starting at (0, 0), so the seam reports (4, -2)
    // wherever the real pointer is.
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(4.0, -2.0));

    // The game installs another callback mid-run (as a restart might): scripted keys follow it.
    glfwSetKeyCallback(window, recordKeyElsewhere);
    // Setting a callback directly on the window displaces whatever was there, so the shield is put
    // up again before the next scripted frame.
    shieldLiveKeyEvents(window);
    applyScriptedInput(window, 1);
    EXPECT_FALSE(seams::isKeyDown(window, GLFW_KEY_ESCAPE));

    // Scancodes depend on the platform, so the expected one is asked from GLFW, which must still
    // be initialised at this point.
    const int escape = glfwGetKeyScancode(GLFW_KEY_ESCAPE);
    const std::vector<std::tuple<int, int, int, int>> expected = {
        {GLFW_KEY_ESCAPE, escape, GLFW_PRESS, GLFW_MOD_CONTROL},
        {GLFW_KEY_ESCAPE, escape, GLFW_RELEASE, 1000},
    };
    // The press in frame 0 went to the first callback with CONTROL; the release in frame 1 went to
    // the replacement, as its 0 + 1000 shows.
    EXPECT_EQ(receivedKeys, expected);
    // Both focus changes of frame 1 arrive, in file order, although the window itself is hidden.
    EXPECT_EQ(receivedFocus, (std::vector<int>{GLFW_FALSE, GLFW_TRUE}));

    // Afterwards the window gives live keys to the game's callback again, and the seams are live.
    stopScriptedInput(window);
    // Setting null again serves to read the callback: it must be the one installed mid-run, not
    // the one present when scripting began.
    EXPECT_EQ(glfwSetKeyCallback(window, nullptr), &recordKeyElsewhere);
    EXPECT_EQ(glfwSetWindowFocusCallback(window, nullptr), &recordFocus);
    // The script's W press belongs to frame 2, which was never applied, so nothing scripted may
    // show up here.
    EXPECT_FALSE(seams::isKeyDown(window, GLFW_KEY_W));
    glfwDestroyWindow(window);
    glfwTerminate();
}
