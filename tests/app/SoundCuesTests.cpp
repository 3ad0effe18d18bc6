// Which sounds a frame calls for: footsteps that follow the walking speed, change with the floor
// and stop in the air, the landing, the player's hands, the pen, the round's ticks and end, the
// animals' calls, and the listener's right on the picture's right.
#include "app/game/SoundCues.h"

#include "camera/CustomCamera.h"

#include <gtest/gtest.h>

#include <glm/glm.hpp>

#include <string>
#include <vector>

namespace {

constexpr float kDt = 0.016f;

int count(const std::vector<SoundCue>& cues, CueKind kind)
{
    int n = 0;
    for (const SoundCue& cue : cues) n += cue.kind == kind ? 1 : 0;
    return n;
}

// Runs `frames` frames of the player moving along x at `speed`, and returns every cue with the
// frame it came in.
struct Heard {
    std::vector<std::pair<int, SoundCue>> cues;
    int count(CueKind kind) const
    {
        int n = 0;
        for (const auto& [frame, cue] : cues) n += cue.kind == kind ? 1 : 0;
        return n;
    }
};

Heard walk(float speed, float soleY, bool grounded, int frames)
{
    CueState state;
    SoundRandom random;
    std::vector<SoundCue> cues;
    Heard heard;
    FrameFacts frame;
    frame.dt = kDt;
    frame.grounded = grounded;
    for (int i = 0; i < frames; ++i) {
        frame.sole = glm::vec3(speed * kDt * float(i), soleY, 3.0f);
        decideCues(state, frame, random, cues);
        for (const SoundCue& cue : cues) heard.cues.push_back({i, cue});
    }
    return heard;
}

}  // namespace

TEST(SoundCues, FootstepsFollowTheWalkingSpeedAndTheFloorAndStopInTheAir)
{
    struct Case {
        const char* what;
        float speed;
        float soleY;
        bool grounded;
        CueKind step;
        int steps;  // in 3 s: the first after half a stride, then one per stride
    };
    const Case cases[] = {
        {"walking on grass", 5.0f, -0.05f, true, CueKind::FootstepGrass, 9},     // 15 m
        {"sprinting on grass", 8.0f, -0.05f, true, CueKind::FootstepGrass, 14},  // 24 m
        {"walking on the deck", 5.0f, -1.25f, true, CueKind::FootstepWood, 9},   // 1.2 above the ground
        {"walking on a hay bale", 5.0f, -0.5f, true, CueKind::FootstepWood, 9},
        {"standing", 0.0f, -0.05f, true, CueKind::FootstepGrass, 0},
        {"in the air", 5.0f, -1.0f, false, CueKind::FootstepGrass, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Heard heard = walk(c.speed, c.soleY, c.grounded, int(3.0f / kDt));
        EXPECT_EQ(heard.count(c.step), c.steps);
        EXPECT_EQ(heard.count(c.step == CueKind::FootstepGrass ? CueKind::FootstepWood : CueKind::FootstepGrass), 0);
        if (c.steps >= 2) {
            // Evenly spaced: one stride's time apart.
            const float interval = kStrideLength / c.speed;
            for (size_t i = 2; i < heard.cues.size(); ++i)
                EXPECT_NEAR(float(heard.cues[i].first - heard.cues[i - 1].first) * kDt, interval, kDt);
        }
    }
}

TEST(SoundCues, LandingEndsAFallButNotAStepDownAndTeleportsMakeNoSteps)
{
    CueState state;
    SoundRandom random;
    std::vector<SoundCue> cues;
    FrameFacts frame;
    frame.dt = kDt;
    frame.grounded = true;
    decideCues(state, frame, random, cues);

    // A jump, half a second in the air while walking, then the ground again.
    frame.jumped = true;
    frame.grounded = false;
    decideCues(state, frame, random, cues);
    EXPECT_EQ(count(cues, CueKind::Jump), 1);
    frame.jumped = false;
    std::vector<CueKind> heard;
    for (int i = 0; i < 31; ++i) {
        frame.sole.x += 5.0f * kDt;
        decideCues(state, frame, random, cues);
        for (const SoundCue& cue : cues) heard.push_back(cue.kind);
    }
    EXPECT_TRUE(heard.empty()) << "sounds in the air";
    frame.grounded = true;
    decideCues(state, frame, random, cues);
    ASSERT_EQ(cues.size(), 1u);
    EXPECT_EQ(cues[0].kind, CueKind::Land);

    // Stepping off a low ledge: airborne for a few frames only.
    frame.grounded = false;
    for (int i = 0; i < 5; ++i) decideCues(state, frame, random, cues);
    frame.grounded = true;
    decideCues(state, frame, random, cues);
    EXPECT_EQ(count(cues, CueKind::Land), 0);

    // The round's reset carries the player back to the start: no footstep for those metres.
    frame.sole += glm::vec3(30.0f, 0.0f, 10.0f);
    decideCues(state, frame, random, cues);
    EXPECT_TRUE(cues.empty());
}

TEST(SoundCues, HandsThePenAndTheRoundCallForTheirSoundsInTheirFrame)
{
    struct Step {
        const char* what;
        bool carrying;
        int collected;
        RoundEnd end;
        int countdown;
        std::vector<CueKind> expected;
    };
    const Step steps[] = {
        {"first frame: nothing to compare with", false, 0, RoundEnd::None, 120, {}},
        {"a hen picked up", true, 0, RoundEnd::None, -1, {CueKind::PickUp}},
        {"carried into the pen", true, 1, RoundEnd::None, -1, {CueKind::ChickenCounted}},
        {"put down inside", false, 1, RoundEnd::None, -1, {CueKind::Drop}},
        {"ten seconds left", false, 1, RoundEnd::None, 10, {CueKind::Tick}},
        {"eleven is not yet the end", false, 1, RoundEnd::None, 11, {}},
        {"picked up again", true, 1, RoundEnd::None, -1, {CueKind::PickUp}},
        // The round ends while she is carried: the reset lets go of her, which is no drop.
        {"time is up", false, 1, RoundEnd::Lost, -1, {CueKind::Lose}},
        // The respawn moves her out of the pen: no sound for a shrinking count.
        {"a new round", false, 0, RoundEnd::None, 120, {}},
        // The last hen wins in the frame she enters: the fanfare, not the count.
        {"the last hen in", false, 1, RoundEnd::Won, -1, {CueKind::Win}},
        {"restarted by R", false, 0, RoundEnd::Restarted, -1, {}},
    };
    CueState state;
    SoundRandom random;
    std::vector<SoundCue> cues;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        FrameFacts frame;
        frame.dt = kDt;
        frame.grounded = true;
        frame.carrying = step.carrying;
        frame.collected = step.collected;
        frame.round.end = step.end;
        frame.round.countdownSeconds = step.countdown;
        decideCues(state, frame, random, cues);
        std::vector<CueKind> kinds;
        for (const SoundCue& cue : cues) kinds.push_back(cue.kind);
        EXPECT_EQ(kinds, step.expected);
    }
}

TEST(SoundCues, TheLastThreeTicksSoundHigher)
{
    CueState state;
    SoundRandom random;
    std::vector<SoundCue> cues;
    FrameFacts frame;
    frame.grounded = true;
    std::vector<float> pitches;
    for (int seconds = 10; seconds >= 0; --seconds) {
        frame.round.countdownSeconds = seconds;
        decideCues(state, frame, random, cues);
        for (const SoundCue& cue : cues) pitches.push_back(cue.pitch);
    }
    // Ten ticks, none for "0 seconds left" (the round is over in the next frame).
    ASSERT_EQ(pitches.size(), 10u);
    for (size_t i = 0; i < 7; ++i) EXPECT_EQ(pitches[i], 1.0f);
    for (size_t i = 7; i < 10; ++i) EXPECT_GT(pitches[i], 1.0f);
}

TEST(SoundCues, AnimalsCallAtRandomIntervalsAndACarriedHenSoonProtests)
{
    SoundRandom random;
    const float dt = 0.05f;
    AnimalVoice hen = firstAnimalVoice(kChickenCalls, random);
    EXPECT_GE(hen.untilNextCall, 1.0f);
    EXPECT_LE(hen.untilNextCall, kChickenCalls.longest);
    std::vector<float> callTimes;
    for (int i = 0; i < int(120.0f / dt); ++i)
        if (stepAnimalVoice(hen, dt, kChickenCalls, random)) callTimes.push_back(float(i) * dt);
    ASSERT_GE(callTimes.size(), 8u);
    float shortest = 1e9f, longest = 0.0f;
    for (size_t i = 1; i < callTimes.size(); ++i) {
        shortest = std::min(shortest, callTimes[i] - callTimes[i - 1]);
        longest = std::max(longest, callTimes[i] - callTimes[i - 1]);
    }
    EXPECT_GE(shortest, kChickenCalls.shortest - dt);
    EXPECT_LE(longest, kChickenCalls.longest + dt);
    EXPECT_GT(longest - shortest, 2.0f) << "the same interval every time";

    // Picked up just after a call: she protests within the carried interval, not ten seconds on.
    AnimalVoice carried{11.0f};
    int frames = 0;
    while (!stepAnimalVoice(carried, dt, kCarriedChickenCalls, random)) ++frames;
    EXPECT_LE(float(frames) * dt, kCarriedChickenCalls.longest);
}

TEST(SoundCues, TheListenersRightIsThePicturesRight)
{
    // OpenAL plays front × up on the right speaker; the picture shows camera.right on its right.
    for (float yaw : {0.0f, 90.0f, -135.0f}) {
        for (float pitch : {0.0f, 40.0f, -60.0f}) {
            SCOPED_TRACE("yaw " + std::to_string(yaw) + ", pitch " + std::to_string(pitch));
            CustomCamera eye(glm::vec3(2.0f, -1.6f, 5.0f));
            eye.yaw = yaw;
            eye.pitch = pitch;
            eye.recomputeBasis();
            eye.viewportWidth = eye.viewportHeight = 800.0f;
            const ListenerPose ear = listenerFor(eye);
            const glm::vec3 speakersRight = glm::cross(ear.front, ear.up);
            EXPECT_NEAR(glm::dot(speakersRight, eye.right), 1.0f, 1e-4f);
            EXPECT_EQ(ear.position, eye.position);
            // Something ahead and to that side lands in the right half of the picture.
            const glm::vec4 clip =
                eye.viewProjectionMatrix() * glm::vec4(eye.position + 5.0f * eye.front + speakersRight, 1.0f);
            EXPECT_GT(clip.x / clip.w, 0.1f);
        }
    }
}
