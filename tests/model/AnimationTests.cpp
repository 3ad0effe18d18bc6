// Playback of clips and the skeleton's matrices, against values worked out by hand.
#include <cmath>
#include <functional>
#include <iostream>

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include "model/Animation.h"

using namespace RuzAdorirUzizoz;
using Armature::Joint;
using Armature::Skeleton;

namespace {

// One joint (node 7) moved by one channel of one sampler.
struct OneJointClip {
    Skeleton skeleton;
    // Held by shared pointer so that a test can push the clip into a set and still read its time
    // and flags afterwards.
    std::shared_ptr<SkeletalAnimation> clip = std::make_shared<SkeletalAnimation>("clip");

    // The path and interpolation are the constants of AnimationChannel and AnimationSampler. The
    // times must not be empty, because the first and last are read below; values may be fewer than
    // times, which one test uses on purpose.
    OneJointClip(int path, int interpolation, std::vector<float> times, std::vector<glm::vec4> values)
    {
        skeleton.joints.resize(1);
        skeleton.finalJointMatrices.resize(1);
        // Node 7 maps to joint 0, so code that took the node number for the joint index would miss
        // the only joint.
        skeleton.nodeToJoint[7] = 0;
        clip->samplers.push_back({std::move(times), std::move(values), interpolation});
        // In order: the path, the index of the sampler, and the node that is moved.
        clip->channels.push_back({path, 0, 7});
        // Read from the sampler, because the times parameter has been moved from by now.
        clip->firstKeyFrameTime = clip->samplers[0].timestamps.front();
        clip->lastKeyFrameTime = clip->samplers[0].timestamps.back();
    }
    // Sets the play position so that the next update lands exactly on t.
    void playAt(float t)
    {
        // The time is written directly and then advanced by zero, so the pose is sampled at t
        // itself with no rounding from an added step.
        clip->currentKeyFrameTime = t;
        clip->Update(0.0f, skeleton);
    }
    const Joint& joint() const { return skeleton.joints[0]; }
};

std::string capturedStdout(const std::function<void()>& action)
{
    testing::internal::CaptureStdout();
    action();
    // Text still in the buffer of std::cout has to go out before the capture ends, or it would be
    // missing from the result.
    std::cout.flush();
    return testing::internal::GetCapturedStdout();
}

// Runs each row once as a translation and once as a scale, so both paths must share the same
// interpolation rules.
TEST(Animation, KeyFrameInterpolationTable)
{
    struct Case {
        const char* name;
        int interpolation;
        std::vector<float> times;
        float t;
        glm::vec3 expected;
    };
    // A row uses only as many of these values as it has key times, so two-key rows see 0 and 2.
    const std::vector<glm::vec4> values = {{0, 0, 0, 0}, {2, 0, 0, 0}, {4, 0, 0, 0}};
    // Worked example: with keys at 0, 1, 2 the time 1.25 is a quarter into the second interval, so
    // x = 2 + 0.25 * (4 - 2) = 2.5. With keys 0, 1, 1 the time 1 ends the first interval (x = 2)
    // and also fits the empty second one; the later one wins with 4, and its zero length must not
    // turn into a division by zero.
    const std::vector<Case> cases = {
        {"linear between", AnimationSampler::LINEAR, {0, 1}, 0.5f, {1, 0, 0}},
        {"linear at the last key", AnimationSampler::LINEAR, {0, 1}, 1.0f, {2, 0, 0}},
        {"linear at the first key", AnimationSampler::LINEAR, {0, 1}, 0.0f, {0, 0, 0}},
        {"linear quarter of second interval", AnimationSampler::LINEAR, {0, 1, 2}, 1.25f, {2.5f, 0, 0}},
        {"step between", AnimationSampler::STEP, {0, 1}, 0.5f, {0, 0, 0}},
        {"step never reaches the last key", AnimationSampler::STEP, {0, 1}, 1.0f, {0, 0, 0}},
        {"step at an inner key: later interval wins", AnimationSampler::STEP, {0, 1, 2}, 1.0f, {2, 0, 0}},
        {"linear at a repeated key time", AnimationSampler::LINEAR, {0, 1, 1}, 1.0f, {4, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const int path : {AnimationChannel::TRANSLATION, AnimationChannel::SCALE}) {
            OneJointClip fixture(path, c.interpolation, c.times,
                                 std::vector<glm::vec4>(values.begin(), values.begin() + c.times.size()));
            fixture.playAt(c.t);
            const glm::vec3 got =
                path == AnimationChannel::TRANSLATION ? fixture.joint().translation : fixture.joint().scale;
            EXPECT_NEAR(got.x, c.expected.x, 1e-6f);
            // Exact, since y is 0 in each key and no blend of zeros can differ from zero.
            EXPECT_EQ(got.y, 0.0f);
        }
    }
}

TEST(Animation, TimeOutsideTheKeysOrBadChannelsLeaveThePose)
{
    OneJointClip fixture(AnimationChannel::TRANSLATION, AnimationSampler::LINEAR, {1, 2}, {{1, 0, 0, 0}, {2, 0, 0, 0}});
    // No key holds 9, so a write by the update could not go unnoticed.
    fixture.skeleton.joints[0].translation = glm::vec3(9);
    // Half a second before the first key at 1: the pose is left alone rather than held at the
    // first key's value.
    fixture.playAt(0.5f);
    EXPECT_EQ(fixture.joint().translation, glm::vec3(9));

    // A channel whose sampler or node is unknown, and a sampler with fewer values than keys.
    fixture.clip->channels = {{AnimationChannel::TRANSLATION, 3, 7},
                              {AnimationChannel::TRANSLATION, 0, 8},
                              {AnimationChannel::kUnsupportedPath, 0, 7}};
    // 1.5 lies between the keys, so only the faults in the channels can keep the pose: there is no
    // sampler 3, node 8 has no joint, and the last path is unsupported.
    fixture.playAt(1.5f);
    EXPECT_EQ(fixture.joint().translation, glm::vec3(9));
    fixture.clip->channels = {{AnimationChannel::TRANSLATION, 0, 7}};
    // Two key times but one value remain, so blending at 1.5 would read a second value that is not
    // there.
    fixture.clip->samplers[0].values.pop_back();
    fixture.playAt(1.5f);
    EXPECT_EQ(fixture.joint().translation, glm::vec3(9));
}

TEST(Animation, CubicSplineIsReportedAndNotApplied)
{
    OneJointClip fixture(AnimationChannel::TRANSLATION, AnimationSampler::CUBICSPLINE, {0, 1},
                         {{1, 0, 0, 0}, {2, 0, 0, 0}});
    const std::string out = capturedStdout([&] { fixture.playAt(0.5f); });
    EXPECT_EQ(out, "SkeletalAnimation::Update(...): CubicSpline not implemented yet\n");
    // Neither key's x, 1 or 2, nor a blend of them reaches the joint.
    EXPECT_EQ(fixture.joint().translation, glm::vec3(0));
}

TEST(Animation, RotationsTakeTheShorterArc)
{
    const glm::quat identity(1, 0, 0, 0);
    // A quaternion and its negative are the same rotation. Without the sign flip for the shorter
    // arc, the blend would drift away and end at the negated one for a = 1; here it has to be the
    // identity at each step.
    const glm::quat negated(-1, 0, 0, 0);
    for (const float a : {0.0f, 0.25f, 0.5f, 1.0f}) {
        const glm::quat r = slerpNormalized(identity, negated, a);
        EXPECT_EQ(r, identity) << a;
    }
    // Halfway between no turn and a half turn about z is a quarter turn about z.
    const glm::quat halfTurn(0, 0, 0, 1);
    // A quarter turn has a half angle of 45 degrees, so w = cos 45 and z = sin 45, both sqrt(0.5).
    const glm::quat quarter = slerpNormalized(identity, halfTurn, 0.5f);
    EXPECT_NEAR(quarter.z, std::sqrt(0.5f), 1e-6f);
    EXPECT_NEAR(quarter.w, std::sqrt(0.5f), 1e-6f);
    // A zero result has no direction: the identity comes back.
    EXPECT_EQ(slerpNormalized(glm::quat(0, 0, 0, 0), glm::quat(0, 0, 0, 0), 0.5f), identity);

    // Keys store x, y, z, w while the glm::quat constructor takes w first. So {0, 0, 0, 1} is no
    // turn and {0, 0, 1, 0} is the half turn about z; mixing up the two orders would swap them.
    OneJointClip fixture(AnimationChannel::ROTATION, AnimationSampler::LINEAR, {0, 1}, {{0, 0, 0, 1}, {0, 0, 1, 0}});
    fixture.playAt(0.5f);
    EXPECT_NEAR(fixture.joint().rotation.z, std::sqrt(0.5f), 1e-6f);
    EXPECT_NEAR(fixture.joint().rotation.w, std::sqrt(0.5f), 1e-6f);
    OneJointClip step(AnimationChannel::ROTATION, AnimationSampler::STEP, {0, 1}, {{0, 0, 1, 0}, {0, 0, 0, 1}});
    step.playAt(0.5f);
    // Step holds the first key, the half turn: z = 1, written last because w comes first.
    EXPECT_EQ(step.joint().rotation, glm::quat(0, 0, 0, 1));
}

TEST(Animation, LoopingDropsTheOvershootAndOneShotClipsStop)
{
    OneJointClip fixture(AnimationChannel::TRANSLATION, AnimationSampler::LINEAR, {0, 1}, {{0, 0, 0, 0}, {2, 0, 0, 0}});
    SkeletalAnimation& clip = *fixture.clip;
    clip.repeat = true;
    // 0.98 + 0.05 = 1.03 passes the last key at 1. The time goes back to 0, not to the 0.03 left
    // over.
    clip.currentKeyFrameTime = 0.98f;
    clip.Update(0.05f, fixture.skeleton);
    EXPECT_EQ(clip.currentKeyFrameTime, 0.0f);
    EXPECT_EQ(fixture.joint().translation, glm::vec3(0));

    // After Start the first pose is that of first key + dt.
    clip.repeat = false;
    clip.Start();
    // A quarter of the way from 0 to 2 gives x = 0.5.
    clip.Update(0.25f, fixture.skeleton);
    EXPECT_NEAR(fixture.joint().translation.x, 0.5f, 1e-6f);
    // The update that passes the last key still runs; every later one only says it is stopped.
    EXPECT_EQ(capturedStdout([&] { clip.Update(1.0f, fixture.skeleton); }), "");
    // 0.25 + 1.0: the time is left past the last key, not clamped to it, and this is what stops
    // the next update.
    EXPECT_NEAR(clip.currentKeyFrameTime, 1.25f, 1e-6f);
    EXPECT_EQ(capturedStdout([&] { clip.Update(0.1f, fixture.skeleton); }),
              "SkeletalAnimation::Update(...): animation is not running\n");
    EXPECT_NEAR(clip.currentKeyFrameTime, 1.25f, 1e-6f);
    // Turning repeat back on wraps at the next update.
    clip.repeat = true;
    // No new Start is needed: 1.35 is past the last key and a repeating clip wraps.
    clip.Update(0.1f, fixture.skeleton);
    EXPECT_EQ(clip.currentKeyFrameTime, 0.0f);
}

TEST(Animation, SetAdvancesOncePerFrameCounter)
{
    // Ten seconds long, so that the steps below never wrap, and x equals the time in seconds.
    OneJointClip fixture(AnimationChannel::TRANSLATION, AnimationSampler::LINEAR, {0, 10},
                         {{0, 0, 0, 0}, {10, 0, 0, 0}});
    SkeletalAnimations set;
    set.Push(fixture.clip);
    // The set acts on its current clip, so this has to come before SetRepeat; without a current
    // clip that call would do nothing.
    set.SetCurrent(0);
    set.Start(0);
    set.SetRepeat(true);
    EXPECT_TRUE(fixture.clip->repeat);
    float dt = 1.0f;
    set.Update(dt, fixture.skeleton, 1);  // equals the initial counter: skipped
    EXPECT_EQ(fixture.clip->currentKeyFrameTime, 0.0f);
    set.Update(dt, fixture.skeleton, 2);
    // The same frame number again: the clip must not move twice in one frame, however often the
    // set is updated.
    set.Update(dt, fixture.skeleton, 2);
    EXPECT_EQ(fixture.clip->currentKeyFrameTime, 1.0f);
    set.Update(dt, fixture.skeleton, 3);
    EXPECT_EQ(fixture.clip->currentKeyFrameTime, 2.0f);
    EXPECT_EQ(fixture.joint().translation, glm::vec3(2, 0, 0));
    EXPECT_EQ(set.lastFrameCounter, 3);
}

// Bad calls must leave the set as it was. Start and Push report them on stderr, while SetCurrent
// ignores a bad index without a word.
TEST(Animation, SetIndicesOutOfRangeAndNullClips)
{
    SkeletalAnimations set;
    Skeleton skeleton;
    float dt = 0.1f;
    set.SetRepeat(true);          // no current clip: nothing to do
    set.Update(dt, skeleton, 5);  // nor here
    auto clip = std::make_shared<SkeletalAnimation>("only");
    set.Push(clip);
    set.SetCurrent(0);

    testing::internal::CaptureStderr();
    set.Start(5);
    set.SetCurrent(5);
    set.SetCurrent(-1);
    set.Push(nullptr);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err,
              "SkeletalAnimations::Start() - index out of range\nSkeletalAnimations::Push() - animation is null\n");
    // Neither 5 nor -1 replaced the current clip, and the null clip was not added to the list.
    EXPECT_EQ(set.current, clip.get());
    EXPECT_EQ(set.animationList.size(), 1u);
}

void expectMatrixNear(const glm::mat4& got, const glm::mat4& expected)
{
    // glm matrices are indexed by column first, then row.
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) EXPECT_NEAR(got[c][r], expected[c][r], 1e-5f) << "column " << c << " row " << r;
}

TEST(Skeleton, UpdateComposesLocalGlobalAndFinalMatrices)
{
    // Root at (1, 0, 0); its child turned a quarter about z, offset (0, 2, 0), scaled by 3;
    // a third joint hangs off the root too, after the child.
    Skeleton skeleton;
    skeleton.joints.resize(3);
    skeleton.joints[0].translation = {1, 0, 0};
    // Joint 2 comes after joint 1, so a walk that passed the child's matrix on to its sibling
    // would show up in joint 2.
    skeleton.joints[0].children = {1, 2};
    skeleton.joints[1].translation = {0, 2, 0};
    skeleton.joints[1].rotation = glm::quat(std::sqrt(0.5f), 0, 0, std::sqrt(0.5f));
    skeleton.joints[1].scale = {3, 3, 3};
    skeleton.joints[2].translation = {0, 0, 5};
    // Takes the bind position (1, 2, 0) to the joint's own origin, which is what an inverse bind
    // matrix is for.
    skeleton.joints[1].inverseBindMatrix = glm::translate(glm::mat4(1.0f), glm::vec3(-1, -2, 0));
    skeleton.joints[0].inverseBindMatrix = glm::mat4(1.0f);
    skeleton.joints[2].inverseBindMatrix = glm::mat4(1.0f);
    const glm::mat4 model = glm::translate(glm::mat4(1.0f), glm::vec3(0, 0, 10));
    skeleton.Update(model);

    // Child local, by hand: x -> 3y, y -> -3x, z -> 3z, then + (0, 2, 0).
    const glm::mat4 childLocal(glm::vec4(0, 3, 0, 0), glm::vec4(-3, 0, 0, 0), glm::vec4(0, 0, 3, 0),
                               glm::vec4(0, 2, 0, 1));
    expectMatrixNear(skeleton.joints[1].localMatrix, childLocal);
    const glm::mat4 childGlobal(glm::vec4(0, 3, 0, 0), glm::vec4(-3, 0, 0, 0), glm::vec4(0, 0, 3, 0),
                                glm::vec4(1, 2, 0, 1));
    expectMatrixNear(skeleton.joints[1].globalMatrix, childGlobal);
    // The root's offset plus its own: (1, 0, 0) + (0, 0, 5), without the turn or scale of joint 1.
    expectMatrixNear(skeleton.joints[2].globalMatrix, glm::translate(glm::mat4(1.0f), glm::vec3(1, 0, 5)));
    // The test never sized this list; Update has to grow it to one matrix per joint.
    ASSERT_EQ(skeleton.finalJointMatrices.size(), 3u);
    // The bind position (1, 2, 0) of joint 1 lands on its animated origin (1, 2, 0) moved by the model matrix.
    const glm::vec4 bindPoint = skeleton.finalJointMatrices[1] * glm::vec4(1, 2, 0, 1);
    EXPECT_NEAR(bindPoint.x, 1.0f, 1e-5f);
    EXPECT_NEAR(bindPoint.y, 2.0f, 1e-5f);
    EXPECT_NEAR(bindPoint.z, 10.0f, 1e-5f);
    // One unit along x from the bind point turns to three units along y.
    const glm::vec4 offPoint = skeleton.finalJointMatrices[1] * glm::vec4(2, 2, 0, 1);
    // The inverse bind takes (2, 2, 0) to (1, 0, 0), the turn and scale make that (0, 3, 0), and
    // the joint's origin at y = 2 brings y to 5.
    EXPECT_NEAR(offPoint.y, 5.0f, 1e-5f);
    expectMatrixNear(skeleton.finalJointMatrices[0], glm::translate(glm::mat4(1.0f), glm::vec3(1, 0, 10)));
}

TEST(Skeleton, LoopsAndBadChildIndicesInAHandMadeSkeletonAreIgnored)
{
    Skeleton skeleton;
    skeleton.joints.resize(2);
    // Of these children only 1 exists; 5 and -1 must be passed over without reading outside the
    // list.
    skeleton.joints[0].children = {1, 5, -1};
    // Joint 1 names its parent and itself, so a walk that did not track visited joints would never
    // end.
    skeleton.joints[1].children = {0, 1};
    skeleton.joints[1].translation = {0, 1, 0};
    skeleton.Update(glm::mat4(1.0f));
    EXPECT_EQ(skeleton.finalJointMatrices.size(), 2u);
    EXPECT_EQ(skeleton.joints[1].globalMatrix, glm::translate(glm::mat4(1.0f), glm::vec3(0, 1, 0)));

    // With no joints there is no root to start from, and Update must cope with that.
    Skeleton empty;
    empty.Update(glm::mat4(1.0f));
    EXPECT_TRUE(empty.finalJointMatrices.empty());
}

}  // namespace
