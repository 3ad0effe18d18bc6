#include "platform/Seams.h"

#include <GLFW/glfw3.h>

#include <random>
#include <utility>

namespace seams {
namespace {
KeySource keySource;
ClockSource clockSource;
CursorSource cursorSource;
std::optional<uint32_t> fixedSpawnSeed;
PadSource padSource;
// The joystick that plays: the first game pad plugged in keeps playing while others come and go.
// -1: none yet, the next reading looks for one.
int playingPad = -1;

void onJoystickConnection(int id, int event)
{
    if (event == GLFW_DISCONNECTED && id == playingPad) playingPad = -1;
    if (event == GLFW_CONNECTED && playingPad < 0 && glfwJoystickIsGamepad(id)) playingPad = id;
}
}  // namespace

bool isKeyDown(GLFWwindow* window, int key)
{
    if (keySource) return keySource(window, key);
    return window != nullptr && glfwGetKey(window, key) == GLFW_PRESS;
}

double currentTime()
{
    if (clockSource) return clockSource();
    return glfwGetTime();
}

void cursorPosition(GLFWwindow* window, double& x, double& y)
{
    if (cursorSource) {
        cursorSource(window, x, y);
        return;
    }
    x = 0.0;
    y = 0.0;
    if (window != nullptr) glfwGetCursorPos(window, &x, &y);
}

uint32_t spawnSeed()
{
    if (fixedSpawnSeed) return *fixedSpawnSeed;
    std::random_device device;
    return device();
}

PadReading padState()
{
    if (padSource) return padSource();
    return devicePadState();
}

PadReading devicePadState()
{
    PadReading reading;
    // Only a pad GLFW knows how to map plays; a joystick without a mapping is not read. Pads
    // plugged in before the start (no connection event) are found here.
    if (playingPad >= 0 && !glfwJoystickIsGamepad(playingPad)) playingPad = -1;
    for (int id = GLFW_JOYSTICK_1; playingPad < 0 && id <= GLFW_JOYSTICK_LAST; ++id)
        if (glfwJoystickIsGamepad(id)) playingPad = id;
    GLFWgamepadstate state;
    if (playingPad < 0 || !glfwGetGamepadState(playingPad, &state)) return reading;
    reading.connected = true;
    const char* name = glfwGetGamepadName(playingPad);
    reading.name = name != nullptr ? name : "";
    for (int b = 0; b <= GLFW_GAMEPAD_BUTTON_LAST; ++b) reading.buttons[b] = state.buttons[b];
    for (int a = 0; a <= GLFW_GAMEPAD_AXIS_LAST; ++a) reading.axes[a] = state.axes[a];
    return reading;
}

void setPadSource(PadSource source) { padSource = std::move(source); }

void watchPadConnections(bool watch) { glfwSetJoystickCallback(watch ? onJoystickConnection : nullptr); }

void setKeySource(KeySource source) { keySource = std::move(source); }
void setClockSource(ClockSource source) { clockSource = std::move(source); }
void setCursorSource(CursorSource source) { cursorSource = std::move(source); }
void setSpawnSeed(std::optional<uint32_t> seed) { fixedSpawnSeed = seed; }

KeySource keySourceInUse() { return keySource; }
ClockSource clockSourceInUse() { return clockSource; }
CursorSource cursorSourceInUse() { return cursorSource; }
std::optional<uint32_t> spawnSeedInUse() { return fixedSpawnSeed; }

}  // namespace seams
