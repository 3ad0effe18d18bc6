#include "app/entry/LiveInputTap.h"

#include <GLFW/glfw3.h>

#include <cstring>
#include <iterator>

#include "app/entry/Automation.h"

namespace {

// The callbacks that were in place when the tap went in front of them: events go on to these.
GLFWkeyfun keyTarget = nullptr;
GLFWwindowfocusfun focusTarget = nullptr;
GLFWwindowsizefun sizeTarget = nullptr;
GLFWwindowiconifyfun iconifyTarget = nullptr;
// Where the seam last put the cursor: a replay starts it at (0, 0) and adds up the motion, so the
// motion is measured from the sum, not from the last reading, and no rounding piles up.
double cursorX = 0.0;
double cursorY = 0.0;
// The game pad as noted last: the game reads this very reading until the next frame's note.
seams::PadReading padSeen;

void tapKey(GLFWwindow* window, int key, int scancode, int action, int mods)
{
    // Repeats change nothing the game reads: the key stays held.
    if (action != GLFW_REPEAT) {
        InputEvent event;
        event.kind = action == GLFW_PRESS ? InputEventKind::KeyDown : InputEventKind::KeyUp;
        event.key = key;
        event.mods = mods;
        noteInput(event);
    }
    if (keyTarget != nullptr) keyTarget(window, key, scancode, action, mods);
}

void tapFocus(GLFWwindow* window, int focused)
{
    InputEvent event;
    event.kind = InputEventKind::Focus;
    event.focused = focused == GLFW_TRUE;
    noteInput(event);
    if (focusTarget != nullptr) focusTarget(window, focused);
}

void tapSize(GLFWwindow* window, int width, int height)
{
    // A minimised window reports a zero size: the iconify event says all there is to say.
    if (width > 0 && height > 0) {
        InputEvent event;
        event.kind = InputEventKind::Resize;
        event.width = width;
        event.height = height;
        noteInput(event);
    }
    if (sizeTarget != nullptr) sizeTarget(window, width, height);
}

void tapIconify(GLFWwindow* window, int iconified)
{
    InputEvent event;
    event.kind = iconified == GLFW_TRUE ? InputEventKind::Iconify : InputEventKind::Restore;
    noteInput(event);
    if (iconifyTarget != nullptr) iconifyTarget(window, iconified);
}

}  // namespace

void startLiveInputTap(GLFWwindow* window)
{
    cursorX = 0.0;
    cursorY = 0.0;
    padSeen = seams::PadReading{};
    seams::setPadSource([] { return padSeen; });
    refreshLiveInputTap(window);
    focusTarget = glfwSetWindowFocusCallback(window, tapFocus);
    sizeTarget = glfwSetWindowSizeCallback(window, tapSize);
    iconifyTarget = glfwSetWindowIconifyCallback(window, tapIconify);
}

void refreshLiveInputTap(GLFWwindow* window)
{
    const GLFWkeyfun current = glfwSetKeyCallback(window, tapKey);
    if (current != tapKey) keyTarget = current;
}

void noteLiveCursor(GLFWwindow* window)
{
    double x = 0.0;
    double y = 0.0;
    glfwGetCursorPos(window, &x, &y);
    if (x == cursorX && y == cursorY) return;
    InputEvent event;
    event.kind = InputEventKind::MouseMove;
    event.dx = x - cursorX;
    event.dy = y - cursorY;
    cursorX += event.dx;
    cursorY += event.dy;
    noteInput(event);
}

void noteLivePad()
{
    const seams::PadReading reading = seams::devicePadState();
    const auto note = [](InputEventKind kind, int control = 0, float value = 0.0f) {
        InputEvent event;
        event.kind = kind;
        event.padControl = control;
        event.padValue = value;
        noteInput(event);
    };
    if (reading.connected != padSeen.connected)
        note(reading.connected ? InputEventKind::PadConnect : InputEventKind::PadDisconnect);
    // A replay's pad starts at rest when it is plugged in, as the scripted pad does.
    const seams::PadReading before = reading.connected && !padSeen.connected ? seams::PadReading{} : padSeen;
    if (reading.connected) {
        for (int b = 0; b < static_cast<int>(std::size(reading.buttons)); ++b)
            if ((reading.buttons[b] != 0) != (before.buttons[b] != 0))
                note(reading.buttons[b] != 0 ? InputEventKind::PadButtonDown : InputEventKind::PadButtonUp, b);
        for (int a = 0; a < static_cast<int>(std::size(reading.axes)); ++a) {
            // Compared as bits: a NaN the pad keeps reporting is not a change every frame.
            if (std::memcmp(&reading.axes[a], &before.axes[a], sizeof(float)) != 0)
                note(InputEventKind::PadAxis, a, reading.axes[a]);
        }
    }
    padSeen = reading;
}

void stopLiveInputTap(GLFWwindow* window)
{
    if (window != nullptr) {
        const GLFWkeyfun current = glfwSetKeyCallback(window, keyTarget);
        if (current != tapKey) glfwSetKeyCallback(window, current);
        glfwSetWindowFocusCallback(window, focusTarget);
        glfwSetWindowSizeCallback(window, sizeTarget);
        glfwSetWindowIconifyCallback(window, iconifyTarget);
    }
    seams::setPadSource({});
    keyTarget = nullptr;
    focusTarget = nullptr;
    sizeTarget = nullptr;
    iconifyTarget = nullptr;
}
