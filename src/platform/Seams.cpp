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

void setKeySource(KeySource source) { keySource = std::move(source); }
void setClockSource(ClockSource source) { clockSource = std::move(source); }
void setCursorSource(CursorSource source) { cursorSource = std::move(source); }
void setSpawnSeed(std::optional<uint32_t> seed) { fixedSpawnSeed = seed; }

KeySource keySourceInUse() { return keySource; }
ClockSource clockSourceInUse() { return clockSource; }
CursorSource cursorSourceInUse() { return cursorSource; }
std::optional<uint32_t> spawnSeedInUse() { return fixedSpawnSeed; }

}  // namespace seams
