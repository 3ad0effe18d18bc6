#pragma once
// The rules of one round: a fixed time to carry every chicken into the pen; a squirrel in the pen
// or running out of time loses; R restarts at any moment. Pure bookkeeping: the caller reads the
// keys and the physics world, prints the lines and resets the world, so the rules can be checked
// frame by frame without a window or a physics scene.
#include <string>

struct RoundState {
    float remainingTime = 120.0f;  // seconds left; may end slightly below zero and stay there
    float countdownTimer = 0.0f;   // seconds until the next "seconds left" line
    float roundLength = 120.0f;    // what remainingTime returns to when a round ends
    float secondsPlayed = 0.0f;  // time since the round started; unlike remainingTime, also counts in an endless round
    int chickenTotal = 5;        // chickens needed to win; squirrels do not count
    int lastPrintedCount = -1;   // collected count at the last count line; survives round ends
    bool restartKeyWasDown = false;
};

enum class RoundEnd { None, Won, Lost, Restarted };
// Why a round was lost. The console says the same for both; the screen tells them apart.
enum class LossCause { None, TimeUp, Squirrel };

struct RoundStepResult {
    RoundEnd end = RoundEnd::None;          // anything else: print its message, reset the world, draw nothing
    LossCause lossCause = LossCause::None;  // set with RoundEnd::Lost
    float secondsPlayed = 0.0f;             // with a round end: how long the round lasted, within [0, length]
    int countdownSeconds = -1;              // >= 0: print the countdown line with this many seconds
};

RoundState startRoundState(float roundLength, int chickenTotal);
// One frame of the rules, after the physics update: timers, the R edge, the end decision, and
// for a round that goes on the countdown. A round end already restores the timers.
RoundStepResult stepRound(RoundState& state, float dt, bool restartKeyDown, int collectedCount, bool squirrelInPen);
// True when the collected count differs from the last one printed (and remembers it).
bool takeCollectedCountChange(RoundState& state, int collectedCount);

const char* roundEndMessage(RoundEnd end);                 // without the end of line
std::string countdownLine(int seconds);                    // with its "\n"
std::string collectedLine(int collectedCount, int total);  // without the end of line
