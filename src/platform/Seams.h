#pragma once
// The three things the game reads from the outside world each frame, each behind one seam so
// that tests and scripted play (--fixed_dt, --input, --seed) can replace them while the game's
// logic stays the same:
//   - key state: by default glfwGetKey(window, key) == GLFW_PRESS;
//   - the clock: by default glfwGetTime();
//   - the cursor position: by default glfwGetCursorPos(window);
//   - the spawn generator's seed: by default one value from std::random_device;
//   - the game pad: by default the first connected joystick GLFW has a game pad mapping for.
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

struct GLFWwindow;

namespace seams {

// One reading of the game pad on GLFW's standard layout (GLFW_GAMEPAD_BUTTON_*, _AXIS_*).
struct PadReading {
    bool connected = false;
    const char* name = "";  // the device's name while connected
    unsigned char buttons[15] = {};
    float axes[6] = {};  // as the device reports them: may be out of range or NaN
};

bool isKeyDown(GLFWwindow* window, int key);
double currentTime();
void cursorPosition(GLFWwindow* window, double& x, double& y);
uint32_t spawnSeed();
PadReading padState();
// The device itself, whatever source is in place: what a recorder notes before the game reads it.
PadReading devicePadState();

using KeySource = std::function<bool(GLFWwindow* window, int key)>;
using ClockSource = std::function<double()>;
using CursorSource = std::function<void(GLFWwindow* window, double& x, double& y)>;
using PadSource = std::function<PadReading()>;

// An empty function restores the GLFW default.
void setKeySource(KeySource source);
void setClockSource(ClockSource source);
void setCursorSource(CursorSource source);
void setSpawnSeed(std::optional<uint32_t> seed);
void setPadSource(PadSource source);
// GLFW's joystick callback keeps the pad that plays: the first one plugged in, until unplugged.
void watchPadConnections(bool watch);

// The source in place now (empty: the GLFW default), so an override can put it back.
KeySource keySourceInUse();
ClockSource clockSourceInUse();
CursorSource cursorSourceInUse();
std::optional<uint32_t> spawnSeedInUse();

// Replaces one seam for the lifetime of the object and puts back what was there before, so a
// test or a scripted run never leaves its override behind, whichever way it ends.
template <typename Value, void (*set)(Value), Value (*inUse)()>
class ScopedOverride {
public:
    explicit ScopedOverride(Value value) : previous(inUse()) { set(std::move(value)); }
    ~ScopedOverride() { set(std::move(previous)); }
    ScopedOverride(const ScopedOverride&) = delete;
    ScopedOverride& operator=(const ScopedOverride&) = delete;

private:
    Value previous;
};

using ScopedKeySource = ScopedOverride<KeySource, setKeySource, keySourceInUse>;
using ScopedClockSource = ScopedOverride<ClockSource, setClockSource, clockSourceInUse>;
using ScopedCursorSource = ScopedOverride<CursorSource, setCursorSource, cursorSourceInUse>;
using ScopedSpawnSeed = ScopedOverride<std::optional<uint32_t>, setSpawnSeed, spawnSeedInUse>;

}  // namespace seams
