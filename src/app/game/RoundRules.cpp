#include "app/game/RoundRules.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr float kMaxShownSeconds = 1.0e9f;
}  // namespace

RoundState startRoundState(float roundLength, int chickenTotal)
{
    // "time = nan" in the settings file would otherwise give a round that neither runs out nor
    // counts down; treat it like no time at all, which the player notices at once.
    if (std::isnan(roundLength)) roundLength = 0.0f;
    RoundState state;
    state.remainingTime = roundLength;
    state.countdownTimer = 0.0f;
    state.roundLength = roundLength;
    state.chickenTotal = chickenTotal;
    return state;
}

RoundStepResult stepRound(RoundState& state, float dt, bool restartKeyDown, int collectedCount, bool squirrelInPen)
{
    RoundStepResult result;

    // Once the time is gone it is not drained further, so a lost round never shows a negative
    // countdown however long the frame was.
    if (state.remainingTime > 0.0f) state.remainingTime -= dt;
    state.countdownTimer -= dt;
    state.secondsPlayed += dt;

    // Holding R restarts once: only the press edge counts.
    const bool restartRequested = restartKeyDown && !state.restartKeyWasDown;
    state.restartKeyWasDown = restartKeyDown;

    const bool allCollected = collectedCount >= state.chickenTotal;
    const bool timeUp = state.remainingTime <= 0.0f;
    if (allCollected || timeUp || squirrelInPen || restartRequested) {
        // The last chicken arriving in the frame the time runs out still wins.
        if (allCollected) {
            result.end = RoundEnd::Won;
        } else if (timeUp || squirrelInPen) {
            result.end = RoundEnd::Lost;
            // When the time runs out in the frame the squirrel gets in, the time comes first.
            result.lossCause = timeUp ? LossCause::TimeUp : LossCause::Squirrel;
        } else {
            result.end = RoundEnd::Restarted;
        }
        // A round lost on time lasted its length, even when the last frame overshot it.
        result.secondsPlayed = std::min(state.secondsPlayed, state.roundLength);
        state.secondsPlayed = 0.0f;
        state.countdownTimer = 0.0f;
        state.remainingTime = state.roundLength;
        return result;
    }

    if (state.countdownTimer <= 0.0f) {
        // lround rounds halves away from zero, which is what the player expects to read. The cap
        // keeps an endless round (time = inf) printable.
        const int seconds = static_cast<int>(std::lround(std::clamp(state.remainingTime, 0.0f, kMaxShownSeconds)));
        result.countdownSeconds = seconds;
        // Every ten seconds while there is time to spare, every second near the end.
        state.countdownTimer += seconds > 10 ? 10.0f : 1.0f;
    }
    return result;
}

bool takeCollectedCountChange(RoundState& state, int collectedCount)
{
    if (collectedCount == state.lastPrintedCount) return false;
    state.lastPrintedCount = collectedCount;
    return true;
}

const char* roundEndMessage(RoundEnd end)
{
    switch (end) {
    case RoundEnd::Won: return "*** You WIN! ***";
    case RoundEnd::Lost: return "*** You LOOSE! ***";
    case RoundEnd::Restarted: return "*** Restarting... ***";
    case RoundEnd::None: break;
    }
    return "";
}

std::string countdownLine(int seconds) { return "You have " + std::to_string(seconds) + " seconds left!\n"; }

std::string collectedLine(int collectedCount, int total)
{
    return std::to_string(collectedCount) + " / " + std::to_string(total) + " Chickens collected!";
}
