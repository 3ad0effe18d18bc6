/*
 * Turns one raw pad reading per frame into walking, looking and button requests. PadTracker::next
 * sends both sticks through padStick and finds presses and plugging by comparing with the reading
 * it kept, so it needs the readings in order, once each. padLookTurn is a separate step that makes
 * degrees of a stick already processed.
 */
#include "app/game/PadInput.h"

#include <GLFW/glfw3.h>

#include <algorithm>
#include <cmath>

namespace {

float axisValue(float value)
{
    // std::clamp would pass a NaN through, since every comparison with it is false.
    if (std::isnan(value)) return 0.0f;
    return std::clamp(value, -1.0f, 1.0f);
}

bool pressed(const seams::PadReading& now, const seams::PadReading& before, int button)
{
    return now.buttons[button] == GLFW_PRESS && before.buttons[button] != GLFW_PRESS;
}

}  // namespace

glm::vec2 padStick(float x, float y, float deadZone)
{
    const glm::vec2 stick(axisValue(x), axisValue(y));
    const float length = glm::length(stick);
    // Also keeps both divisions below away from zero.
    if (length <= deadZone || deadZone >= 1.0f) return glm::vec2(0.0f);
    // With a dead zone of 0.15, a length of 0.575 gives 0.425 / 0.85 = 0.5. A corner reading of
    // (1, 1) has length 1.41 and is capped at 1.
    const float scaled = std::min(1.0f, (length - deadZone) / (1.0f - deadZone));
    return stick / length * scaled;
}

glm::vec2 padLookTurn(glm::vec2 rightStick, float dt, float degreesPerSecond, bool invertY)
{
    // Written as a negation so that a NaN dt is refused too.
    if (!(dt > 0.0f) || !std::isfinite(dt) || !std::isfinite(degreesPerSecond)) return glm::vec2(0.0f);
    const float turn = degreesPerSecond * dt;
    return glm::vec2(rightStick.x * turn, (invertY ? -rightStick.y : rightStick.y) * turn);
}

PadFrame PadTracker::next(const seams::PadReading& reading)
{
    PadFrame frame;
    frame.connectedNow = reading.connected && !previous.connected;
    frame.disconnectedNow = !reading.connected && previous.connected;
    if (reading.connected) {
        const auto held = [&](int button) { return reading.buttons[button] == GLFW_PRESS; };
        const glm::vec2 left = padStick(reading.axes[GLFW_GAMEPAD_AXIS_LEFT_X], reading.axes[GLFW_GAMEPAD_AXIS_LEFT_Y]);
        frame.walk = glm::vec2(left.x, -left.y);  // pushed away (GLFW's -y) walks forward
        frame.look = padStick(reading.axes[GLFW_GAMEPAD_AXIS_RIGHT_X], reading.axes[GLFW_GAMEPAD_AXIS_RIGHT_Y]);
        frame.jump = held(GLFW_GAMEPAD_BUTTON_A);
        frame.pick = held(GLFW_GAMEPAD_BUTTON_X);
        frame.sprint = held(GLFW_GAMEPAD_BUTTON_LEFT_BUMPER) || held(GLFW_GAMEPAD_BUTTON_LEFT_THUMB);
        frame.pausePressed = pressed(reading, previous, GLFW_GAMEPAD_BUTTON_START);
        frame.helpPressed = pressed(reading, previous, GLFW_GAMEPAD_BUTTON_BACK);
        bool anyButton = false;
        for (unsigned char button : reading.buttons) anyButton = anyButton || button == GLFW_PRESS;
        frame.used = anyButton || frame.walk != glm::vec2(0.0f) || frame.look != glm::vec2(0.0f);
    }
    // Stored only after the comparisons above, which need the older reading.
    previous = reading;
    if (!reading.connected) previous = seams::PadReading{};
    return frame;
}
