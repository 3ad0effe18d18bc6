#pragma once
// Key-frame clips that move a skeleton's joints, and the set of clips a model owns.
// Times are in seconds throughout: key-frame time stamps as stored in the file, the play
// position and the time step given to Update.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "model/Skeleton.h"

namespace RuzAdorirUzizoz {

struct AnimationSampler {
    enum InterpolationMethod { LINEAR = 0, STEP = 1, CUBICSPLINE = 2 };
    std::vector<float> timestamps;  // seconds, as stored in the file
    std::vector<glm::vec4> values;  // translation or scale as (x, y, z, 0); rotation as (x, y, z, w)
    int32_t interpolation = LINEAR;
};

struct AnimationChannel {
    enum PathType { TRANSLATION = 0, ROTATION = 1, SCALE = 2 };
    static constexpr int32_t kUnsupportedPath = -1;  // e.g. morph weights: kept, never played
    int32_t path = kUnsupportedPath;
    int32_t samplerIndex = -1;  // into the clip's samplers
    int32_t node = -1;          // the glTF node it moves
};

class SkeletalAnimation {
public:
    explicit SkeletalAnimation(std::string animationName = {}) : name(std::move(animationName)) {}

    // Rewinds to the first key frame.
    void Start();
    // Advances the play position by dt and poses the animated joints of the skeleton.
    void Update(float dt, Armature::Skeleton& skeleton);

    std::vector<AnimationSampler> samplers;
    std::vector<AnimationChannel> channels;
    std::string name;
    bool repeat = false;
    float firstKeyFrameTime = 0.0f;    // first time stamp of sampler 0
    float lastKeyFrameTime = 0.0f;     // last time stamp of sampler 0
    float currentKeyFrameTime = 0.0f;  // play position
};

class SkeletalAnimations {
public:
    void Push(std::shared_ptr<SkeletalAnimation> animation);
    void SetCurrent(int32_t index);  // out of range: ignored
    void Start(uint32_t index);      // makes the clip current and rewinds it
    void SetRepeat(bool repeat);     // of the current clip
    // Plays the current clip at most once per frame counter value.
    void Update(float& dt, Armature::Skeleton& skeleton, int32_t frameCounter);

    std::map<std::string, std::shared_ptr<SkeletalAnimation>> animationsByName;  // latest clip of each name
    std::vector<std::shared_ptr<SkeletalAnimation>> animationList;               // registration order
    SkeletalAnimation* current = nullptr;                                        // not owning
    int32_t lastFrameCounter = 1;
};

// Spherical interpolation of two rotations (x, y, z, w) along the shorter arc, normalised;
// a zero-length result becomes the identity.
glm::quat slerpNormalized(const glm::quat& q0, const glm::quat& q1, float a);

}  // namespace RuzAdorirUzizoz
