/*
 * Feeds key, cursor and focus events straight into the game's input functions and checks the state
 * they leave behind: render toggles, camera angles, screen switches and pause state. The plain
 * functions get local state, so most of their checks are tables of start, events and result. The
 * GLFW callbacks have fixed signatures and work on the shared renderToggles, screenSwitches and
 * camera, so their tests set these before the first call and reset the toggles and switches at the
 * end. Only the last test opens a window; the others pass a null one where a window is asked for.
 */
#include <gtest/gtest.h>

#include <GLFW/glfw3.h>

#include <vector>

#include "render/RenderToggles.h"
#include "app/game/Input.h"
#include "camera/CustomCamera.h"
#include "platform/Seams.h"

namespace {

struct KeyEvent {
    int key;
    int action;
};

// Takes the toggles by value, so the events change a copy and the case's start state stays as it
// was. closeRequests is only counted up, never cleared, so the caller must set it to zero first;
// null means the caller does not want the count.
RenderToggles applyAll(RenderToggles toggles, const std::vector<KeyEvent>& events, int* closeRequests = nullptr)
{
    for (const KeyEvent& event : events) {
        const bool close = applyKeyToToggles(toggles, event.key, event.action);
        if (close && closeRequests != nullptr) ++*closeRequests;
    }
    return toggles;
}

// Compares field by field. A field added to RenderToggles needs its comparison here too, or the
// tests that go through this function would not notice a change in it.
bool sameToggles(const RenderToggles& a, const RenderToggles& b)
{
    return a.wireframeMode == b.wireframeMode && a.cullingMode == b.cullingMode && a.showNormals == b.showNormals &&
           a.showTexCoords == b.showTexCoords;
}

}  // namespace

TEST(Input, TogglesActOnPressOnly)
{
    struct Case {
        const char* what;
        RenderToggles start;
        std::vector<KeyEvent> events;
        RenderToggles expected;
    };
    // The four values are wireframeMode, cullingMode, showNormals and showTexCoords, and {} is the
    // default state with everything off. F2 walks the culling mode 0, 1, 2 and back to 0. The last
    // case starts from values that are not the defaults, so an accidental reset would show up as
    // well as a flip.
    const Case cases[] = {
        {"F1 held with key repeat switches once",
         {},
         {{GLFW_KEY_F1, GLFW_PRESS},
          {GLFW_KEY_F1, GLFW_REPEAT},
          {GLFW_KEY_F1, GLFW_REPEAT},
          {GLFW_KEY_F1, GLFW_RELEASE}},
         {1, 0, false, false}},
        {"each new F1 press switches again",
         {},
         {{GLFW_KEY_F1, GLFW_PRESS}, {GLFW_KEY_F1, GLFW_RELEASE}, {GLFW_KEY_F1, GLFW_PRESS}},
         {0, 0, false, false}},
        {"F2 three times returns to no culling",
         {},
         {{GLFW_KEY_F2, GLFW_PRESS}, {GLFW_KEY_F2, GLFW_PRESS}, {GLFW_KEY_F2, GLFW_PRESS}},
         {}},
        {"F2 from back faces goes to front faces",
         {0, 1, false, false},
         {{GLFW_KEY_F2, GLFW_PRESS}},
         {0, 2, false, false}},
        {"F2 from front faces goes to none", {0, 2, false, false}, {{GLFW_KEY_F2, GLFW_PRESS}}, {0, 0, false, false}},
        {"N and T flip their flags", {}, {{GLFW_KEY_N, GLFW_PRESS}, {GLFW_KEY_T, GLFW_PRESS}}, {0, 0, true, true}},
        {"N twice is back off", {}, {{GLFW_KEY_N, GLFW_PRESS}, {GLFW_KEY_N, GLFW_PRESS}}, {}},
        {"movement, pick-up, restart and F5 are not toggles",
         {1, 2, true, false},
         {{GLFW_KEY_W, GLFW_PRESS},
          {GLFW_KEY_E, GLFW_PRESS},
          {GLFW_KEY_R, GLFW_PRESS},
          {GLFW_KEY_F5, GLFW_PRESS},
          {GLFW_KEY_F5, GLFW_RELEASE}},
         {1, 2, true, false}},
    };
    for (const Case& c : cases) {
        int closeRequests = 0;
        const RenderToggles result = applyAll(c.start, c.events, &closeRequests);
        EXPECT_TRUE(sameToggles(result, c.expected)) << c.what << ": got " << result.wireframeMode << result.cullingMode
                                                     << result.showNormals << result.showTexCoords;
        EXPECT_EQ(closeRequests, 0) << c.what;
    }
}

// The return value is the only way the close request gets out, as applyKeyToToggles has no window
// to close; its caller must act on it.
TEST(Input, EscapeClosesOnPressOnly)
{
    RenderToggles toggles;
    EXPECT_TRUE(applyKeyToToggles(toggles, GLFW_KEY_ESCAPE, GLFW_PRESS));
    EXPECT_FALSE(applyKeyToToggles(toggles, GLFW_KEY_ESCAPE, GLFW_REPEAT));
    EXPECT_FALSE(applyKeyToToggles(toggles, GLFW_KEY_ESCAPE, GLFW_RELEASE));
    EXPECT_TRUE(sameToggles(toggles, RenderToggles{}));
}

TEST(Input, MouseOffsetsStartAtZeroAndFollowTheCursor)
{
    MouseLook look;
    // Starting away from zero proves that the first call writes both offsets instead of leaving
    // them alone.
    float dx = -1.0f;
    float dy = -1.0f;
    // A captured cursor's coordinates grow without bound; the first frame never turns.
    takeMouseOffset(look, 1.0e9 + 250.0, -3.0e8, dx, dy);
    EXPECT_EQ(dx, 0.0f);
    EXPECT_EQ(dy, 0.0f);
    // Near 1e9 neighbouring floats are 64 apart: both x positions would narrow to the same float
    // and the 3.5 step would be lost.
    takeMouseOffset(look, 1.0e9 + 253.5, -3.0e8 - 2.0, dx, dy);
    EXPECT_EQ(dx, 3.5f);  // the difference is taken in double before narrowing
    EXPECT_EQ(dy, -2.0f);
    // The same position again gives zero, because each offset is measured from the previous call
    // and not from the first.
    takeMouseOffset(look, 1.0e9 + 253.5, -3.0e8 - 2.0, dx, dy);
    EXPECT_EQ(dx, 0.0f);
    EXPECT_EQ(dy, 0.0f);
}

TEST(Input, MouseLookTurnsTheCameraThroughTheCursorSeam)
{
    double cursorX = 400.0;
    double cursorY = 300.0;
    // The lambda holds both variables by reference, so changing them below moves the cursor that
    // the next applyMouseLook reads. It ignores the window, which is why null will do.
    const seams::ScopedCursorSource cursor([&](GLFWwindow*, double& x, double& y) {
        x = cursorX;
        y = cursorY;
    });
    camera.yaw = 10.0f;
    camera.pitch = 100.0f;  // out of range, as a settings file may give it
    MouseLook look;
    applyMouseLook(look, nullptr);
    EXPECT_FLOAT_EQ(camera.yaw, 10.0f);
    EXPECT_FLOAT_EQ(camera.pitch, 89.0f) << "the first frame clamps the pitch even without motion";

    cursorX += 50.0;
    cursorY -= 20.0;
    applyMouseLook(look, nullptr);
    // Both axes come out at 0.1 degrees per cursor unit: 10 + 50 * 0.1 = 15 and 89 - 20 * 0.1 =
    // 87. The pitch moves on from the clamped 89; from the original 100 it would be 98 and end at
    // 89 again.
    EXPECT_FLOAT_EQ(camera.yaw, 15.0f);
    EXPECT_FLOAT_EQ(camera.pitch, 87.0f);
}

TEST(Input, KeyCallbackRefusesUntilTheCameraIsReady)
{
    renderToggles = RenderToggles{};
    camera.initialized = false;
    testing::internal::CaptureStdout();
    gameKeyCallback(nullptr, GLFW_KEY_F1, 0, GLFW_PRESS, 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "CustomCamera is not initialized\n");
    EXPECT_EQ(renderToggles.wireframeMode, 0);

    camera.initialized = true;
    // The refused press is dropped, not kept for later: had it been applied now as well, two
    // switches would have brought the mode back to 0.
    gameKeyCallback(nullptr, GLFW_KEY_F1, 0, GLFW_PRESS, 0);
    EXPECT_EQ(renderToggles.wireframeMode, 1);
    renderToggles = RenderToggles{};
}

TEST(Input, HelpAndPauseKeysAndWhatAPausedGameStillTakes)
{
    renderToggles = RenderToggles{};
    screenSwitches = ScreenSwitches{};
    camera.initialized = true;

    // The repeat after the press must not flip the help off again, so the check below covers both
    // events.
    gameKeyCallback(nullptr, GLFW_KEY_H, 0, GLFW_PRESS, 0);
    gameKeyCallback(nullptr, GLFW_KEY_H, 0, GLFW_REPEAT, 0);
    gameKeyCallback(nullptr, GLFW_KEY_P, 0, GLFW_RELEASE, 0);
    EXPECT_TRUE(screenSwitches.helpVisible);
    EXPECT_FALSE(screenSwitches.pauseRequests.toggle) << "a release asks for nothing";
    gameKeyCallback(nullptr, GLFW_KEY_P, 0, GLFW_PRESS, 0);
    EXPECT_TRUE(screenSwitches.pauseRequests.toggle);
    gameKeyCallback(nullptr, GLFW_KEY_F3, 0, GLFW_PRESS, 0);
    gameKeyCallback(nullptr, GLFW_KEY_F3, 0, GLFW_RELEASE, 0);
    EXPECT_TRUE(screenSwitches.frameOverlay);

    // Paused: the render toggles rest, H, F3 and P still act.
    screenSwitches = ScreenSwitches{};
    // The switches were just reset, so the flags checked below can only come from keys pressed
    // during the pause.
    screenSwitches.paused = true;
    gameKeyCallback(nullptr, GLFW_KEY_F1, 0, GLFW_PRESS, 0);
    gameKeyCallback(nullptr, GLFW_KEY_N, 0, GLFW_PRESS, 0);
    EXPECT_TRUE(sameToggles(renderToggles, RenderToggles{}));
    gameKeyCallback(nullptr, GLFW_KEY_H, 0, GLFW_PRESS, 0);
    gameKeyCallback(nullptr, GLFW_KEY_P, 0, GLFW_PRESS, 0);
    gameKeyCallback(nullptr, GLFW_KEY_F3, 0, GLFW_PRESS, 0);
    EXPECT_TRUE(screenSwitches.helpVisible);
    EXPECT_TRUE(screenSwitches.pauseRequests.toggle);
    EXPECT_TRUE(screenSwitches.frameOverlay);

    // Only a lost focus asks for a pause.
    screenSwitches = ScreenSwitches{};
    gameFocusCallback(nullptr, GLFW_TRUE);
    EXPECT_FALSE(screenSwitches.pauseRequests.focusLost);
    gameFocusCallback(nullptr, GLFW_FALSE);
    EXPECT_TRUE(screenSwitches.pauseRequests.focusLost);
    screenSwitches = ScreenSwitches{};
}

// The key and focus callbacks only leave requests; applyPauseRequests settles them together. A
// lost focus beats the other two, so a frame that contains one ends paused whatever else was
// asked.
TEST(Pause, RequestsOfOneFrameGiveOneChange)
{
    struct Case {
        const char* what;
        bool pausedBefore;
        PauseRequests requests;
        bool pausedAfter;
        PauseChange change;
    };
    // The requests are in the order toggle, resume, focusLost. PauseChange reports a change, not
    // the state: a lost focus during a pause leaves the game paused and gives None.
    const Case cases[] = {
        {"nothing asked", false, {}, false, PauseChange::None},
        {"P pauses", false, {true, false, false}, true, PauseChange::Paused},
        {"P resumes", true, {true, false, false}, false, PauseChange::Resumed},
        {"Resume resumes", true, {false, true, false}, false, PauseChange::Resumed},
        {"Resume while playing changes nothing", false, {false, true, false}, false, PauseChange::None},
        {"a lost focus pauses", false, {false, false, true}, true, PauseChange::Paused},
        {"a lost focus keeps a pause", true, {false, false, true}, true, PauseChange::None},
        {"P and a lost focus in one frame still pause", false, {true, false, true}, true, PauseChange::Paused},
        {"a lost focus wins over Resume", true, {false, true, true}, true, PauseChange::None},
        {"P and Resume together resume once", true, {true, true, false}, false, PauseChange::Resumed},
    };
    for (const Case& c : cases) {
        // Both arguments are changed by the call, hence the copies of the constant case.
        bool paused = c.pausedBefore;
        PauseRequests requests = c.requests;
        EXPECT_EQ(applyPauseRequests(paused, requests), c.change) << c.what;
        EXPECT_EQ(paused, c.pausedAfter) << c.what;
        EXPECT_FALSE(requests.toggle || requests.resume || requests.focusLost) << c.what << ": requests are used up";
    }
}

// With a real (hidden) window: the installed chain reaches the game's callback and ESC closes.
TEST(Input, InstalledCallbacksForwardToTheGameAndEscapeClosesTheWindow)
{
    if (glfwInit() != GLFW_TRUE) GTEST_SKIP() << "no display for a GLFW window";
    // Without a client API GLFW makes no OpenGL context, and the callbacks need none.
    glfwWindowHint(GLFW_CLIENT_API, GLFW_NO_API);
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    GLFWwindow* window = glfwCreateWindow(64, 64, "input test", nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    renderToggles = RenderToggles{};
    camera.initialized = true;

    installKeyCallbacks(window);
    // GLFW has no getter for callbacks. Setting one returns the one before, so it is taken out
    // with null and put back at once.
    GLFWkeyfun installed = glfwSetKeyCallback(window, nullptr);
    glfwSetKeyCallback(window, installed);
    ASSERT_NE(installed, nullptr);
    EXPECT_NE(installed, &gameKeyCallback) << "the F5 watcher sits in front of the game's callback";

    installed(window, GLFW_KEY_N, 0, GLFW_PRESS, 0);
    EXPECT_TRUE(renderToggles.showNormals) << "the watcher forwards keys to the game";
    installed(window, GLFW_KEY_ESCAPE, 0, GLFW_RELEASE, 0);
    EXPECT_FALSE(glfwWindowShouldClose(window));
    // Paused or not, ESC ends the game at once.
    screenSwitches.paused = true;
    installed(window, GLFW_KEY_ESCAPE, 0, GLFW_PRESS, 0);
    // The callback only raises the window's close flag; the window lives on until it is destroyed
    // below.
    EXPECT_TRUE(glfwWindowShouldClose(window));
    screenSwitches = ScreenSwitches{};
    EXPECT_EQ(glfwSetWindowFocusCallback(window, nullptr), &gameFocusCallback);

    renderToggles = RenderToggles{};
    glfwDestroyWindow(window);
    glfwTerminate();
}
