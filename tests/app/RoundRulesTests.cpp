/*
 * Plays rounds with made-up frame times, pen counts and key states, without a window or a clock.
 * stepRound takes the frame's time off a RoundState, decides whether the round ends and, if not,
 * says whether a countdown line is due. When a round ends it resets that same state, so the next
 * call already belongs to the next round. What a reset leaves alone is the memory of the restart
 * key being held and of the last collected count. The text functions only turn the results into
 * lines.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "app/game/RoundRules.h"

namespace {

// Plays a round with nothing happening and records (frame, seconds) of every countdown line
// until the round ends; frame numbers count from 1.
struct PlayedRound {
    std::vector<std::pair<int, int>> countdowns;
    // Stays 0 if the round outlasts maxFrames, as no real frame has that number.
    int endFrame = 0;
    RoundEnd end = RoundEnd::None;
};

// Works on the caller's state and stops at the frame that ends the round, so the caller can check
// what the reset left behind and play on from there.
PlayedRound playIdleRound(RoundState& state, float dt, int maxFrames)
{
    PlayedRound played;
    for (int frame = 1; frame <= maxFrames; ++frame) {
        const RoundStepResult step = stepRound(state, dt, false, 0, false);
        if (step.end != RoundEnd::None) {
            played.endFrame = frame;
            played.end = step.end;
            break;
        }
        // -1 means no line this frame, while 0 is a real count, so zero has to pass.
        if (step.countdownSeconds >= 0) played.countdowns.emplace_back(frame, step.countdownSeconds);
    }
    return played;
}

}  // namespace

TEST(RoundRules, FirstFrameOfDefaultRoundShowsFullTimeAndNoChickens)
{
    RoundState state = startRoundState(120.0f, 4 + 1);
    // The first frame's dt carries the loading time.
    const RoundStepResult step = stepRound(state, 0.4f, false, 0, false);
    EXPECT_EQ(step.end, RoundEnd::None);
    // 120 - 0.4 leaves 119.6, which rounds to 120: a slow first frame still shows the full time.
    EXPECT_EQ(step.countdownSeconds, 120);
    EXPECT_EQ(countdownLine(step.countdownSeconds), "You have 120 seconds left!\n");
    // The first call reports a change even for a count of 0, so a new game shows its starting
    // line.
    ASSERT_TRUE(takeCollectedCountChange(state, 0));
    EXPECT_EQ(collectedLine(0, state.chickenTotal), "0 / 5 Chickens collected!");
}

TEST(RoundRules, CountdownEveryTenSecondsThenEverySecondUntilTimeRunsOut)
{
    // dt 0.25 is exact in binary, so the frame numbers below are exact too.
    RoundState state = startRoundState(30.0f, 1);
    const PlayedRound played = playIdleRound(state, 0.25f, 1000);

    std::vector<std::pair<int, int>> expected = {{1, 30}, {40, 20}, {80, 10}};
    // At four frames a second, s seconds are left at frame 120 - 4 * s: 9 at frame 84 and 1 at
    // frame 116. Frame 120 has none left and ends the round instead of printing 0.
    for (int seconds = 9; seconds >= 1; --seconds) expected.emplace_back(120 - 4 * seconds, seconds);
    EXPECT_EQ(played.countdowns, expected);
    EXPECT_EQ(played.endFrame, 120);
    EXPECT_EQ(played.end, RoundEnd::Lost);
    // The round starts over at once with the full time and an immediate countdown line.
    EXPECT_FLOAT_EQ(state.remainingTime, 30.0f);
    EXPECT_EQ(stepRound(state, 0.25f, false, 0, false).countdownSeconds, 30);
}

TEST(RoundRules, CountdownRoundsHalvesAwayFromZero)
{
    struct Case {
        float remainingBefore;
        float dt;
        int seconds;
        float nextLineIn;
    };
    // With 0.25 left and a step of 0.125 the round still runs but its rounded count is 0, so a
    // line saying 0 seconds is possible.
    const Case cases[] = {
        {11.0f, 0.5f, 11, 10.0f},  // 10.5: banker's rounding would say 10
        {10.0f, 0.5f, 10, 1.0f},   // 9.5 shows 10, and from 10 on the lines come every second
        {0.75f, 0.25f, 1, 1.0f},
        {0.25f, 0.125f, 0, 1.0f},
        {INFINITY, 0.5f, 1000000000, 10.0f},  // an endless round shows a capped count, never garbage
    };
    for (const Case& c : cases) {
        RoundState state = startRoundState(100.0f, 1);
        state.remainingTime = c.remainingBefore;
        const RoundStepResult step = stepRound(state, c.dt, false, 0, false);
        EXPECT_EQ(step.end, RoundEnd::None) << c.remainingBefore;
        EXPECT_EQ(step.countdownSeconds, c.seconds) << c.remainingBefore;
        // The frame that prints a line also takes its own dt off the new interval: 10 - 0.5 = 9.5
        // in the first case.
        EXPECT_FLOAT_EQ(state.countdownTimer, c.nextLineIn - c.dt) << c.remainingBefore;
    }
}

// The order is won, time up, squirrel, restart: the first that applies decides, and the others are
// ignored in that frame.
TEST(RoundRules, RoundEndPrecedence)
{
    struct Case {
        const char* what;
        float remainingBefore;  // with dt 0.5, 0.5 or less runs out this frame
        int collected;
        int total;
        bool squirrelInPen;
        bool restartKey;
        RoundEnd end;
        LossCause cause = LossCause::None;
    };
    // A win needs at least the total in the pen, so a round without chickens is won in its first
    // frame with 0 of 0. With 0.5 s left and a step of 0.5 the time is up, yet 5 of 5 still wins.
    const Case cases[] = {
        {"nothing happens", 50.0f, 2, 5, false, false, RoundEnd::None},
        {"all collected", 50.0f, 5, 5, false, false, RoundEnd::Won},
        {"more than the total in the pen", 50.0f, 6, 5, false, false, RoundEnd::Won},
        {"last chicken as time runs out", 0.5f, 5, 5, false, false, RoundEnd::Won},
        {"all collected while a squirrel gets in", 50.0f, 5, 5, true, true, RoundEnd::Won},
        {"time runs out", 0.5f, 4, 5, false, false, RoundEnd::Lost, LossCause::TimeUp},
        {"time runs out on a restart", 0.5f, 0, 5, false, true, RoundEnd::Lost, LossCause::TimeUp},
        {"time runs out as a squirrel gets in", 0.5f, 0, 5, true, false, RoundEnd::Lost, LossCause::TimeUp},
        {"squirrel in the pen", 50.0f, 4, 5, true, false, RoundEnd::Lost, LossCause::Squirrel},
        {"squirrel in the pen on a restart", 50.0f, 0, 5, true, true, RoundEnd::Lost, LossCause::Squirrel},
        {"restart", 50.0f, 4, 5, false, true, RoundEnd::Restarted},
        {"no chickens at all", 50.0f, 0, 0, false, false, RoundEnd::Won},
    };
    for (const Case& c : cases) {
        RoundState state = startRoundState(100.0f, c.total);
        state.remainingTime = c.remainingBefore;
        // Not due in this frame and not zero, so the zero checked below can only come from the
        // reset.
        state.countdownTimer = 3.0f;
        const RoundStepResult step = stepRound(state, 0.5f, c.restartKey, c.collected, c.squirrelInPen);
        EXPECT_EQ(step.end, c.end) << c.what;
        EXPECT_EQ(step.lossCause, c.cause) << c.what;
        if (c.end == RoundEnd::None) continue;
        EXPECT_EQ(step.countdownSeconds, -1) << c.what << ": no countdown in a frame that ends the round";
        EXPECT_FLOAT_EQ(state.remainingTime, 100.0f) << c.what;
        EXPECT_FLOAT_EQ(state.countdownTimer, 0.0f) << c.what;
    }
}

TEST(RoundRules, EachRoundEndSaysHowLongTheRoundLasted)
{
    struct Case {
        const char* what;
        float length;
        int frames;  // frames of 0.25 s before the one that ends the round
        int collected;
        float played;
    };
    // The ending frame counts too: 39 + 1 frames of 0.25 s make 10 s. In the endless round the
    // time played cannot be the length minus what remains, as infinity minus infinity is NaN.
    const Case cases[] = {
        {"won after 10 s", 120.0f, 39, 5, 10.0f},
        {"won in the first frame", 120.0f, 0, 5, 0.25f},
        // The last frame overshoots the time by 0.15 s; the round still lasted its length.
        {"lost on time", 2.1f, 8, 0, 2.1f},
        {"won in an endless round", INFINITY, 399, 5, 100.0f},
    };
    for (const Case& c : cases) {
        RoundState state = startRoundState(c.length, 5);
        for (int frame = 0; frame < c.frames; ++frame)
            ASSERT_EQ(stepRound(state, 0.25f, false, 0, false).end, RoundEnd::None) << c.what;
        const RoundStepResult end = stepRound(state, 0.25f, false, c.collected, false);
        ASSERT_NE(end.end, RoundEnd::None) << c.what;
        EXPECT_FLOAT_EQ(end.secondsPlayed, c.played) << c.what;
        // The next round counts from zero again.
        stepRound(state, 0.25f, false, 0, false);
        const RoundStepResult next = stepRound(state, 0.25f, false, 5, false);
        EXPECT_FLOAT_EQ(next.secondsPlayed, 0.5f) << c.what;
    }
}

// The restart resets the round but not the memory of the held key; otherwise each frame up to 200
// would restart again. All 300 frames last 4.8 s, so the time limit cannot interfere.
TEST(RoundRules, HoldingRestartsOnceAndEachNewPressRestartsAgain)
{
    RoundState state = startRoundState(120.0f, 5);
    std::vector<int> restartFrames;
    for (int frame = 0; frame < 300; ++frame) {
        const bool down = frame < 200 || frame >= 250;  // held 200 frames, released, pressed again
        if (stepRound(state, 0.016f, down, 0, false).end == RoundEnd::Restarted) restartFrames.push_back(frame);
    }
    EXPECT_EQ(restartFrames, (std::vector<int>{0, 250}));
}

// The reset brings back the same zero length, so the next frame loses again. NaN has to become 0
// on the way: comparisons with it are false, so the time would never run out.
TEST(RoundRules, ZeroOrUnreadableRoundLengthLosesEveryFrame)
{
    for (float length : {0.0f, NAN}) {
        RoundState state = startRoundState(length, 5);
        for (int frame = 0; frame < 5; ++frame) {
            const RoundStepResult step = stepRound(state, 0.016f, false, 0, false);
            EXPECT_EQ(step.end, RoundEnd::Lost) << length << " frame " << frame;
            EXPECT_EQ(state.remainingTime, 0.0f) << length;
        }
    }
}

TEST(RoundRules, CollectedCountLinesFollowEveryChangeAcrossRoundEnds)
{
    RoundState state = startRoundState(10.0f, 2);
    std::vector<int> printed;
    // With a total of 2, both frames with a count of 2 win the round, yet the 2 is printed once.
    // Equal counts in a row give one line, and a falling count gives one as well.
    const int counts[] = {0, 0, 1, 1, 2, 2, 1, 0, 0};
    for (int count : counts) {
        // A win in the middle does not reset what was printed: the count follows the pen.
        stepRound(state, 0.1f, false, count, false);
        if (takeCollectedCountChange(state, count)) printed.push_back(count);
    }
    EXPECT_EQ(printed, (std::vector<int>{0, 1, 2, 1, 0}));
}

TEST(RoundRules, MessagesAreExact)
{
    EXPECT_STREQ(roundEndMessage(RoundEnd::Won), "*** You WIN! ***");
    EXPECT_STREQ(roundEndMessage(RoundEnd::Lost), "*** You LOOSE! ***");
    EXPECT_STREQ(roundEndMessage(RoundEnd::Restarted), "*** Restarting... ***");
    // The countdown line brings its own line end, the collected line does not, so whoever prints
    // that one has to add it.
    EXPECT_EQ(countdownLine(7), "You have 7 seconds left!\n");
    EXPECT_EQ(collectedLine(3, 12), "3 / 12 Chickens collected!");
}
