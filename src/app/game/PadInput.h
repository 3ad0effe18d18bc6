#pragma once
// The game pad as the game reads it: sticks with a radial dead zone, the right stick's turn in
// degrees, the buttons' presses, and the pad coming and going. Pure: the reading comes from the
// pad seam (seams::padState), the caller applies what this works out.
#include <glm/glm.hpp>

#include "platform/Seams.h"

// A resting stick reads up to about 0.1 off centre; this much of the travel counts as centre.
inline constexpr float kPadDeadZone = 0.15f;

// A stick's (x, y) with NaN taken as centre and each axis clamped into [-1, 1], then the dead zone
// taken out radially: inside it nothing, beyond it the rest of the travel rescaled to 0..1 in the
// same direction, never longer than 1.
glm::vec2 padStick(float x, float y, float deadZone = kPadDeadZone);
// The right stick's turn in one frame, degrees: yaw to the right, pitch down for a stick pushed
// down (GLFW's y grows downwards), both at `degreesPerSecond` at full deflection.
glm::vec2 padLookTurn(glm::vec2 rightStick, float dt, float degreesPerSecond, bool invertY);

// What one frame of the pad asks of the game.
struct PadFrame {
    bool connectedNow = false;     // plugged in since the last frame
    bool disconnectedNow = false;  // unplugged since the last frame
    glm::vec2 walk{0.0f};          // left stick, x right, y forward, length 0..1
    glm::vec2 look{0.0f};          // right stick, x right, y down, length 0..1
    bool jump = false;             // A held
    bool pick = false;             // X held
    bool sprint = false;           // left bumper or left stick pressed
    bool pausePressed = false;     // Start, this frame only
    bool helpPressed = false;      // Back, this frame only
    bool used = false;             // any button or stick off centre: the pad is the device in use
};

// Turns each reading into a frame, remembering the last one for the presses and the connection.
class PadTracker {
public:
    PadFrame next(const seams::PadReading& reading);
    bool connected() const { return previous.connected; }

private:
    seams::PadReading previous;
};
