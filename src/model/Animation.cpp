/*
 * Plays key-frame clips by writing translations, rotations and scales into a skeleton's joints.
 * The set of clips lets one update through per frame counter value and hands it to the current
 * clip, which moves its play position and then samples its channels at that time. Each channel
 * links a sampler, which holds times and values, to a glTF node, which the skeleton maps to a
 * joint. A clip has to be pushed and then selected by its index in the list before anything moves.
 */
#include "Animation.h"

#include <cmath>
#include <iostream>
#include <limits>

namespace RuzAdorirUzizoz {

glm::quat slerpNormalized(const glm::quat& q0, const glm::quat& q1In, float a)
{
    glm::quat q1 = q1In;
    float c = q0.x * q1.x + q0.y * q1.y + q0.z * q1.z + q0.w * q1.w;
    // q and -q are the same rotation: flip to take the shorter way round.
    if (c < 0.0f) {
        q1 = -q1;
        c = -c;
    }
    // The two branches leave r in x, y, z, w fields; it is brought to unit length once, below.
    glm::quat r;
    if (c > 1.0f - std::numeric_limits<float>::epsilon()) {
        // Nearly parallel: sin(theta) would vanish, so blend linearly.
        r.x = q1.x * a + q0.x * (1.0f - a);
        r.y = q1.y * a + q0.y * (1.0f - a);
        r.z = q1.z * a + q0.z * (1.0f - a);
        r.w = q1.w * a + q0.w * (1.0f - a);
    } else {
        // For unit quaternions theta is half the angle of the rotation between them. Two rotations
        // 90 degrees apart give c = 0.707 and theta = 45 degrees; at a = 0.5 both weights are
        // sin(22.5) / sin(45) = 0.541.
        const float theta = std::acos(c);
        const float s0 = std::sin((1.0f - a) * theta);
        const float s1 = std::sin(a * theta);
        const float s = std::sin(theta);
        r.x = (q0.x * s0 + q1.x * s1) / s;
        r.y = (q0.y * s0 + q1.y * s1) / s;
        r.z = (q0.z * s0 + q1.z * s1) / s;
        r.w = (q0.w * s0 + q1.w * s1) / s;
    }
    const float length = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z + r.w * r.w);
    // Written as a negation so that a NaN length also ends in the identity instead of being
    // divided by.
    if (!(length > 0.0f)) return glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    const float inv = 1.0f / length;
    return glm::quat(r.w * inv, r.x * inv, r.y * inv, r.z * inv);
}

void SkeletalAnimation::Start() { currentKeyFrameTime = firstKeyFrameTime; }

void SkeletalAnimation::Update(float dt, Armature::Skeleton& skeleton)
{
    // A clip that does not repeat is no longer applied once its position has passed the end. The
    // joints keep what was last written to them until Start rewinds the clip.
    if (!repeat && currentKeyFrameTime > lastKeyFrameTime) {
        std::cout << "SkeletalAnimation::Update(...): animation is not running" << std::endl;
        return;
    }
    currentKeyFrameTime += dt;
    // The overshoot is dropped on purpose: the loop restarts exactly at its first key frame.
    if (repeat && currentKeyFrameTime > lastKeyFrameTime) currentKeyFrameTime = firstKeyFrameTime;
    const float t = currentKeyFrameTime;

    for (const AnimationChannel& channel : channels) {
        if (channel.path < AnimationChannel::TRANSLATION || channel.path > AnimationChannel::SCALE) continue;
        // Channels aimed at missing samplers or at nodes outside the skin were reported at load.
        if (channel.samplerIndex < 0 || static_cast<size_t>(channel.samplerIndex) >= samplers.size()) continue;
        // The lookup yields an index into joints, which is range-checked before use because it
        // comes from the skeleton's data.
        const auto found = skeleton.nodeToJoint.find(channel.node);
        if (found == skeleton.nodeToJoint.end() || found->second < 0 ||
            static_cast<size_t>(found->second) >= skeleton.joints.size())
            continue;
        const AnimationSampler& sampler = samplers[static_cast<size_t>(channel.samplerIndex)];
        Armature::Joint& joint = skeleton.joints[static_cast<size_t>(found->second)];
        // The loop reads entry i + 1 of both arrays, so it needs at least two time stamps and a
        // value for each. A sampler with a single key frame therefore leaves its joint alone.
        if (sampler.timestamps.size() < 2 || sampler.values.size() < sampler.timestamps.size()) continue;

        // No early exit: at an inner key frame both neighbouring intervals apply and the later wins.
        for (size_t i = 0; i + 1 < sampler.timestamps.size(); ++i) {
            const float t0 = sampler.timestamps[i];
            const float t1 = sampler.timestamps[i + 1];
            // A time outside the sampler's own range matches no interval, and the joint keeps its
            // present value.
            if (!(t0 <= t && t <= t1)) continue;
            const glm::vec4& A = sampler.values[i];
            const glm::vec4& B = sampler.values[i + 1];
            switch (sampler.interpolation) {
            case AnimationSampler::LINEAR: {
                // Two key frames at the same time would divide zero by zero; take the later one.
                const float a = t1 > t0 ? (t - t0) / (t1 - t0) : 1.0f;
                if (channel.path == AnimationChannel::ROTATION) {
                    // Key values store w last, while the quaternion constructor takes it first.
                    joint.rotation = slerpNormalized(glm::quat(A.w, A.x, A.y, A.z), glm::quat(B.w, B.x, B.y, B.z), a);
                } else {
                    // With t0 = 1, t1 = 3 and t = 1.5, a is 0.25, so the result is a quarter of B
                    // plus three quarters of A.
                    const glm::vec3 value = glm::vec3(B) * a + glm::vec3(A) * (1.0f - a);
                    (channel.path == AnimationChannel::TRANSLATION ? joint.translation : joint.scale) = value;
                }
                break;
            }
            case AnimationSampler::STEP:
                // A step holds the earlier key's value through the interval. At t1 the following
                // interval, if there is one, overwrites it with the value of its own first key.
                if (channel.path == AnimationChannel::ROTATION) {
                    joint.rotation = glm::quat(A.w, A.x, A.y, A.z);
                } else {
                    (channel.path == AnimationChannel::TRANSLATION ? joint.translation : joint.scale) = glm::vec3(A);
                }
                break;
            case AnimationSampler::CUBICSPLINE:
                std::cout << "SkeletalAnimation::Update(...): CubicSpline not implemented yet" << std::endl;
                break;
            default: break;
            }
        }
    }
}

void SkeletalAnimations::Push(std::shared_ptr<SkeletalAnimation> animation)
{
    if (!animation) {
        std::cerr << "SkeletalAnimations::Push() - animation is null" << std::endl;
        return;
    }
    // The map takes a copy of the pointer before the next line moves it away. A repeated name
    // replaces the map entry, but the list keeps both clips, so existing indices stay valid.
    animationsByName[animation->name] = animation;
    animationList.push_back(std::move(animation));
}

// Switches clips without rewinding: the chosen clip goes on from its own play position, unlike
// with Start.
void SkeletalAnimations::SetCurrent(int32_t index)
{
    if (index >= 0 && static_cast<size_t>(index) < animationList.size())
        current = animationList[static_cast<size_t>(index)].get();
}

void SkeletalAnimations::Start(uint32_t index)
{
    if (index >= animationList.size()) {
        std::cerr << "SkeletalAnimations::Start() - index out of range" << std::endl;
        return;
    }
    // The raw pointer stays valid while the list shares ownership of the clip; growth of the
    // vector does not move the clip itself.
    current = animationList[index].get();
    current->Start();
}

void SkeletalAnimations::SetRepeat(bool repeat)
{
    if (current) current->repeat = repeat;
}

void SkeletalAnimations::Update(float& dt, Armature::Skeleton& skeleton, int32_t frameCounter)
{
    // The clip advances at most once per counter value, however many meshes share the skeleton.
    if (frameCounter == lastFrameCounter) return;
    lastFrameCounter = frameCounter;
    if (current) current->Update(dt, skeleton);
}

}  // namespace RuzAdorirUzizoz
