// The game pad's sticks and buttons as the game reads them: the dead zone, the look speed, bad
// readings, presses and the pad coming and going.
#include <gtest/gtest.h>

#include <GLFW/glfw3.h>

#include <cmath>
#include <limits>

#include "app/game/PadInput.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(PadInput, TheRightStickTurnsByItsDeflectionPastTheDeadZone)
{
    // 120 degrees a second, one frame of 1/60 s: 2 degrees at full deflection.
    struct Case {
        float x, y;
        bool invertY;
        float yaw, pitch;  // degrees this frame
    };
    const Case cases[] = {
        {0.0f, 0.0f, false, 0.0f, 0.0f},
        {0.1f, -0.1f, false, 0.0f, 0.0f},   // a resting stick's drift (0.14 off centre) turns nothing
        {0.15f, 0.0f, false, 0.0f, 0.0f},   // the dead zone's edge
        {1.0f, 0.0f, false, 2.0f, 0.0f},    // full right
        {-1.0f, 0.0f, false, -2.0f, 0.0f},  // full left
        {0.575f, 0.0f, false, 1.0f, 0.0f},  // half of the travel past the dead zone: half the speed
        {0.0f, 1.0f, false, 0.0f, 2.0f},    // pulled towards the player: looks down (+y is down)
        {0.0f, 1.0f, true, 0.0f, -2.0f},    // ... or up, inverted as the mouse is
        {0.0f, -0.575f, false, 0.0f, -1.0f},
        // Diagonal: the dead zone is round, so the same deflection turns at the same rate.
        {0.7071068f, 0.7071068f, false, 1.4142135f, 1.4142135f},
        // A pad reporting past its travel turns no faster than at full deflection.
        {3.0f, 0.0f, false, 2.0f, 0.0f},
        {1.0f, 1.0f, false, 1.4142135f, 1.4142135f},
        // NaN is a stick at rest, not a spin.
        {kNaN, 0.0f, false, 0.0f, 0.0f},
        {kNaN, kNaN, false, 0.0f, 0.0f},
        {0.0f, std::numeric_limits<float>::infinity(), false, 0.0f, 2.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "stick " << c.x << ", " << c.y << (c.invertY ? " inverted" : ""));
        const glm::vec2 turn = padLookTurn(padStick(c.x, c.y), 1.0f / 60.0f, 120.0f, c.invertY);
        EXPECT_NEAR(turn.x, c.yaw, 1e-4f);
        EXPECT_NEAR(turn.y, c.pitch, 1e-4f);
    }
    // No time, no turn; a bad frame time is no turn either.
    EXPECT_EQ(padLookTurn(glm::vec2(1.0f), 0.0f, 120.0f, false), glm::vec2(0.0f));
    EXPECT_EQ(padLookTurn(glm::vec2(1.0f), kNaN, 120.0f, false), glm::vec2(0.0f));
}

TEST(PadInput, ButtonsPressOnceSticksWalkAndUnpluggingIsNoticedOnce)
{
    PadTracker tracker;
    seams::PadReading pad;
    EXPECT_FALSE(tracker.next(pad).connectedNow) << "no pad yet";

    pad.connected = true;
    pad.buttons[GLFW_GAMEPAD_BUTTON_START] = GLFW_PRESS;
    pad.axes[GLFW_GAMEPAD_AXIS_LEFT_Y] = -1.0f;  // pushed away from the player
    pad.buttons[GLFW_GAMEPAD_BUTTON_LEFT_BUMPER] = GLFW_PRESS;
    PadFrame frame = tracker.next(pad);
    EXPECT_TRUE(frame.connectedNow);
    EXPECT_TRUE(frame.pausePressed);
    EXPECT_TRUE(frame.sprint);
    EXPECT_TRUE(frame.used);
    EXPECT_NEAR(frame.walk.y, 1.0f, 1e-6f) << "forward";
    EXPECT_NEAR(frame.walk.x, 0.0f, 1e-6f);

    // Start still held: no second press.
    frame = tracker.next(pad);
    EXPECT_FALSE(frame.connectedNow);
    EXPECT_FALSE(frame.pausePressed);

    // Everything let go, sticks resting within the dead zone: the pad is not in use.
    pad = seams::PadReading{};
    pad.connected = true;
    pad.axes[GLFW_GAMEPAD_AXIS_RIGHT_X] = 0.08f;
    frame = tracker.next(pad);
    EXPECT_FALSE(frame.used);
    EXPECT_EQ(frame.look, glm::vec2(0.0f));

    pad.connected = false;
    EXPECT_TRUE(tracker.next(pad).disconnectedNow);
    EXPECT_FALSE(tracker.next(pad).disconnectedNow) << "reported once";
}

}  // namespace
