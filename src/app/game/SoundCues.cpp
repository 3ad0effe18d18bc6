#include "app/game/SoundCues.h"

#include <algorithm>
#include <cmath>

#include "camera/CustomCamera.h"

float SoundRandom::unit()
{
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return float(z >> 40) * (1.0f / 16777216.0f);
}

float SoundRandom::range(float low, float high) { return low + (high - low) * unit(); }

void decideCues(CueState& state, const FrameFacts& frame, SoundRandom& random, std::vector<SoundCue>& cues)
{
    cues.clear();
    if (!state.started) {
        // The first frame has nothing to compare with: no step, no pick-up, no count.
        state.started = true;
        state.previousSole = frame.sole;
        state.wasGrounded = frame.grounded;
        state.strideLeft = kStrideLength * 0.5f;
        state.wasCarrying = frame.carrying;
        state.previousCollected = frame.collected;
    }
    const bool roundGoesOn = frame.round.end == RoundEnd::None;

    // ---- Feet ----
    if (frame.jumped) cues.push_back({CueKind::Jump, 0.5f, random.range(0.95f, 1.05f)});
    const glm::vec2 moved(frame.sole.x - state.previousSole.x, frame.sole.z - state.previousSole.z);
    const float distance = glm::length(moved);
    if (!frame.grounded) {
        state.airborne += frame.dt;
        // The landing is the step that ends a jump; the next footstep comes half a stride later.
        state.strideLeft = kStrideLength * 0.5f;
    } else {
        if (!state.wasGrounded && state.airborne >= kShortestFall)
            cues.push_back({CueKind::Land, std::clamp(0.4f + 0.6f * state.airborne, 0.4f, 1.0f), 1.0f});
        state.airborne = 0.0f;
        const bool teleported = distance > kFastestWalk * frame.dt + 0.05f;
        if (distance < 1e-4f || teleported) {
            // Standing still: starting to walk again gives the first step after half a stride.
            state.strideLeft = kStrideLength * 0.5f;
        } else {
            state.strideLeft -= distance;
            if (state.strideLeft <= 0.0f) {
                const bool raised = frame.sole.y < -kRaisedFloor;
                const float speed = frame.dt > 0.0f ? distance / frame.dt : 0.0f;
                const float gain = std::clamp(0.55f + 0.05f * speed, 0.55f, 0.95f) * random.range(0.85f, 1.0f);
                cues.push_back(
                    {raised ? CueKind::FootstepWood : CueKind::FootstepGrass, gain, random.range(0.92f, 1.08f)});
                state.strideLeft = std::max(state.strideLeft + kStrideLength, kStrideLength * 0.25f);
            }
        }
    }
    state.previousSole = frame.sole;
    state.wasGrounded = frame.grounded;

    // ---- Hands and the pen ----
    // A round's end lets go of the animal and moves the chickens out of the pen: its own sound
    // says so, not a drop or a count.
    if (frame.carrying && !state.wasCarrying) cues.push_back({CueKind::PickUp, 0.7f, 1.0f});
    if (!frame.carrying && state.wasCarrying && roundGoesOn) cues.push_back({CueKind::Drop, 0.7f, 1.0f});
    if (frame.collected > state.previousCollected && roundGoesOn) cues.push_back({CueKind::ChickenCounted, 0.8f, 1.0f});
    state.wasCarrying = frame.carrying;
    state.previousCollected = frame.collected;

    // ---- The round ----
    // The ticks follow the countdown lines of the last ten seconds; the last three sound higher.
    const int seconds = frame.round.countdownSeconds;
    if (roundGoesOn && seconds >= 1 && seconds <= 10)
        cues.push_back({CueKind::Tick, 0.7f, seconds <= 3 ? 1.35f : 1.0f});
    if (frame.round.end == RoundEnd::Won) cues.push_back({CueKind::Win, 0.9f, 1.0f});
    if (frame.round.end == RoundEnd::Lost) cues.push_back({CueKind::Lose, 0.9f, 1.0f});
}

AnimalVoice firstAnimalVoice(const CallInterval& interval, SoundRandom& random)
{
    return AnimalVoice{random.range(1.0f, interval.longest)};
}

bool stepAnimalVoice(AnimalVoice& voice, float dt, const CallInterval& interval, SoundRandom& random)
{
    voice.untilNextCall = std::min(voice.untilNextCall, interval.longest) - dt;
    if (voice.untilNextCall > 0.0f) return false;
    voice.untilNextCall = random.range(interval.shortest, interval.longest);
    return true;
}

ListenerPose listenerFor(const CustomCamera& camera)
{
    // The picture shows camera.right on its right (it is the view's x axis) and camera.up at
    // its bottom (Vulkan's y grows downwards; the view keeps it). OpenAL puts front × up on the
    // right speaker, so its up must be camera.up, which for a level view is the world's +y:
    // giving it the world's real up (−y) would swap the speakers against the picture.
    ListenerPose pose;
    pose.position = camera.position;
    pose.front = camera.front;
    pose.up = camera.up;
    return pose;
}
