#pragma once
// Which of the game's sounds a frame calls for, decided from what the frame did: footsteps that
// follow the walking speed and stop in the air, jump and landing, pick-up and drop, a chicken
// counted into the pen, the last seconds' ticks and the end of a round; and when each animal
// calls. Pure bookkeeping: no device and no physics world, so every rule can be checked frame by
// frame. GameSounds turns the cues into sound.
#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

#include "app/game/RoundRules.h"

class CustomCamera;

enum class CueKind { FootstepGrass, FootstepWood, Jump, Land, PickUp, Drop, ChickenCounted, Tick, Win, Lose };
inline constexpr int kCueKindCount = 10;

struct SoundCue {
    CueKind kind = CueKind::Tick;
    float gain = 1.0f;   // 0..1
    float pitch = 1.0f;  // 1: as recorded
};

// What one frame did, read after the round step.
struct FrameFacts {
    float dt = 0.0f;        // seconds
    glm::vec3 sole{0.0f};   // the bottom of the player's capsule, world units (+y is down)
    bool grounded = false;  // standing on walkable ground after this frame's move
    bool jumped = false;    // a jump started in this frame
    bool carrying = false;  // an animal is carried after this frame
    int collected = 0;      // chickens in the pen after this frame
    RoundStepResult round;  // this frame's round step
};

// A small seeded generator (SplitMix64): the same calls give the same sounds on every run.
struct SoundRandom {
    uint64_t state = 0x5EED'50D5ull;
    float unit();  // [0, 1)
    float range(float low, float high);
};

struct CueState {
    bool started = false;
    glm::vec3 previousSole{0.0f};
    bool wasGrounded = false;
    float airborne = 0.0f;    // seconds since the feet left the ground
    float strideLeft = 0.0f;  // metres to walk until the next footstep
    bool wasCarrying = false;
    int previousCollected = 0;
};

// Tuning, in world units and seconds.
inline constexpr float kStrideLength = 1.7f;   // one footstep per this much walked: 0.34 s walking, 0.21 s sprinting
inline constexpr float kRaisedFloor = 0.2f;    // soles this far above the ground stand on wood (deck, hay, props)
inline constexpr float kShortestFall = 0.25f;  // shorter airborne spells land without a sound
inline constexpr float kFastestWalk = 12.0f;   // faster horizontal motion is a teleport (respawn, reset)

// Appends this frame's cues (after clearing `cues`); `random` varies the footsteps.
void decideCues(CueState& state, const FrameFacts& frame, SoundRandom& random, std::vector<SoundCue>& cues);

// ---- Animal calls ----
struct CallInterval {
    float shortest = 1.0f;  // seconds between two calls of one animal
    float longest = 2.0f;
};
inline constexpr CallInterval kChickenCalls{4.0f, 12.0f};
inline constexpr CallInterval kCarriedChickenCalls{1.2f, 3.0f};  // a carried hen protests
inline constexpr CallInterval kSquirrelCalls{2.5f, 6.0f};

struct AnimalVoice {
    float untilNextCall = 0.0f;  // seconds
};
// A voice whose first call comes at a random moment within the interval, so that the farm does
// not start in chorus.
AnimalVoice firstAnimalVoice(const CallInterval& interval, SoundRandom& random);
// Counts down by dt; true when the animal calls in this frame (the next wait is then drawn from
// `interval`, or cut short to it when the animal's mood changed, as a hen picked up does).
bool stepAnimalVoice(AnimalVoice& voice, float dt, const CallInterval& interval, SoundRandom& random);

// ---- The ear ----
struct ListenerPose {
    glm::vec3 position{0.0f};
    glm::vec3 front{0.0f, 0.0f, -1.0f};
    glm::vec3 up{0.0f, 1.0f, 0.0f};  // OpenAL's right is front × up
};
// The listener at the camera, with the speakers' right on the picture's right.
ListenerPose listenerFor(const CustomCamera& camera);
