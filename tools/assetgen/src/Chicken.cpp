// The walking chicken: a low-poly hen about 5 units tall, feet on y = 0, facing +z,
// rigidly skinned to 13 joints, with a one-second looping walk.
//
// The game draws this one file two ways: static chickens as 0.1 × position, animated
// ones as T(0, 0.7, 0) · Rx(90°) · S(0.1) · skinned position. The root joint carries
// the compensation C = T(0, 0, 7) · Rx(-90°) on top of its authored (identity) transform,
// while the inverse bind matrices invert the authored joint transforms only; so at bind
// pose every joint's global × inverse bind = C and both draws coincide. The root is
// never animated, so C holds for the whole clip.

#include "Assets.h"
#include "GltfWriter.h"
#include "MeshBuilder.h"

#include <glm/gtc/quaternion.hpp>

#include <array>
#include <cmath>

namespace {

enum Joint {
    kRoot,
    kBody,
    kNeck,
    kHead,
    kTail,
    kWingL,
    kWingR,
    kThighL,
    kShinL,
    kFootL,
    kThighR,
    kShinR,
    kFootR,
    kJointCount
};

struct ChickenJoint {
    const char* name;
    int parent;          // -1 for the root
    glm::vec3 position;  // authored bind position, model space
};

// Local joint rotations of one key of the walk; the body also dips by bodyDrop.
struct ChickenPose {
    std::array<glm::quat, kJointCount> rotation;
    float bodyDrop = 0.0f;
};

// C = T(0, 0, 7) · Rx(-90°): undoes the game's T(0, 0.7, 0) · Rx(90°) at a tenth of the size.
const glm::vec3 kCompensationTranslation(0.0f, 0.0f, 7.0f);
glm::quat compensationRotation()
{
    const float h = std::sqrt(0.5f);
    return glm::quat(h, -h, 0.0f, 0.0f);  // w, x, y, z
}

enum Part { Feathers, WingFeathers, Horn, Red, Black, PartCount };

struct PartInfo {
    const char* name;
    glm::vec4 colour;
};

const std::array<PartInfo, PartCount> kParts = {{
    {"chicken_feathers", {0.96f, 0.95f, 0.90f, 1.0f}},
    {"chicken_wings", {0.86f, 0.80f, 0.68f, 1.0f}},
    {"chicken_beak_legs", {0.98f, 0.62f, 0.10f, 1.0f}},
    {"chicken_comb", {0.86f, 0.10f, 0.10f, 1.0f}},
    {"chicken_eyes", {0.05f, 0.05f, 0.06f, 1.0f}},
}};

// Authored joint positions: every joint starts unrotated, so locals are plain offsets.
const std::array<ChickenJoint, kJointCount> kJoints = {{
    {"root", -1, {0.0f, 0.0f, 0.0f}},
    {"body", kRoot, {0.0f, 2.3f, 0.0f}},
    {"neck", kBody, {0.0f, 3.0f, 0.85f}},
    {"head", kNeck, {0.0f, 3.85f, 1.15f}},
    {"tail", kBody, {0.0f, 2.8f, -1.1f}},
    {"wing_l", kBody, {1.0f, 2.85f, 0.35f}},
    {"wing_r", kBody, {-1.0f, 2.85f, 0.35f}},
    {"thigh_l", kBody, {0.45f, 1.75f, 0.0f}},
    {"shin_l", kThighL, {0.45f, 1.05f, 0.1f}},
    {"foot_l", kShinL, {0.45f, 0.2f, 0.05f}},
    {"thigh_r", kBody, {-0.45f, 1.75f, 0.0f}},
    {"shin_r", kThighR, {-0.45f, 1.05f, 0.1f}},
    {"foot_r", kShinR, {-0.45f, 0.2f, 0.05f}},
}};

VertexStyle bound(int joint)
{
    VertexStyle style;
    style.joint = joint;
    return style;
}

void buildGeometry(std::array<Mesh, PartCount>& m)
{
    // Body, tilted so the tail end rides higher than the breast.
    addShape(m[Feathers], sphereShape(10, 7), T(0.0f, 2.4f, -0.05f) * Rx(-10.0f) * S(1.08f, 1.0f, 1.4f), bound(kBody));
    // Tail feathers fanning up and back.
    const Shape cone = prismShape(5, 0.42f, 0.0f, 0.0f, 1.0f);
    for (float x : {-0.28f, 0.0f, 0.28f})
        addShape(m[Feathers], cone,
                 alongSegment({x * 0.5f, 2.55f, -1.0f}, {x, 3.75f - std::abs(x), -1.75f}, 1.0f, 0.45f, {1, 0, 0}),
                 bound(kTail));
    // Neck and head.
    addShape(m[Feathers], prismShape(8, 0.44f, 0.34f, 0.0f, 1.0f),
             alongSegment({0.0f, 2.75f, 0.7f}, {0.0f, 3.95f, 1.1f}), bound(kNeck));
    addShape(m[Feathers], sphereShape(8, 6), T(0.0f, 4.05f, 1.15f) * S(0.55f), bound(kHead));
    // Fluffy thighs.
    for (int side : {kThighL, kThighR}) {
        float x = kJoints[size_t(side)].position.x;
        addShape(m[Feathers], sphereShape(8, 5), T(x, 1.72f, 0.0f) * S(0.32f, 0.45f, 0.38f), bound(side));
    }
    // Wings folded along the flanks, tips hanging back.
    for (int side : {kWingL, kWingR}) {
        float x = kJoints[size_t(side)].position.x;
        addShape(m[WingFeathers], sphereShape(8, 6), T(x * 1.06f, 2.5f, -0.1f) * Rx(-15.0f) * S(0.2f, 0.6f, 1.0f),
                 bound(side));
    }
    // Beak, comb, wattle and eyes all ride on the head.
    addShape(m[Horn], prismShape(6, 0.17f, 0.0f, 0.0f, 1.0f), alongSegment({0.0f, 3.98f, 1.55f}, {0.0f, 3.88f, 2.05f}),
             bound(kHead));
    for (int k = 0; k < 3; ++k)
        addShape(m[Red], sphereShape(6, 4),
                 T(0.0f, 4.6f + 0.06f * float(k == 1), 0.85f + 0.2f * float(k)) * S(0.1f, 0.22f, 0.14f), bound(kHead));
    addShape(m[Red], sphereShape(6, 4), T(0.0f, 3.6f, 1.5f) * S(0.1f, 0.2f, 0.12f), bound(kHead));
    for (float x : {-0.42f, 0.42f}) addShape(m[Black], sphereShape(6, 4), T(x, 4.15f, 1.45f) * S(0.1f), bound(kHead));
    // Legs: shins down to the ankles, three toes forward and one back.
    for (int side : {0, 1}) {
        int shin = side == 0 ? kShinL : kShinR, foot = side == 0 ? kFootL : kFootR;
        float x = kJoints[size_t(shin)].position.x;
        addShape(m[Horn], prismShape(6, 0.1f, 0.08f, 0.0f, 1.0f), alongSegment({x, 1.4f, 0.06f}, {x, 0.1f, 0.06f}),
                 bound(shin));
        for (float spread : {-0.3f, 0.0f, 0.3f})
            addShape(m[Horn], boxShape({-0.5f, 0.0f, -0.5f}, {0.5f, 1.0f, 0.5f}),
                     alongSegment({x, 0.07f, 0.0f}, {x + spread, 0.07f, 0.62f}, 0.13f, 0.14f), bound(foot));
        addShape(m[Horn], boxShape({-0.5f, 0.0f, -0.5f}, {0.5f, 1.0f, 0.5f}),
                 alongSegment({x, 0.07f, 0.05f}, {x, 0.07f, -0.3f}, 0.12f, 0.14f), bound(foot));
    }
}

glm::vec3 localTranslation(int joint, const ChickenPose& pose)
{
    const ChickenJoint& j = kJoints[size_t(joint)];
    glm::vec3 local = j.parent < 0 ? j.position : j.position - kJoints[size_t(j.parent)].position;
    if (joint == kBody) local.y -= pose.bodyDrop;
    return local;
}

ChickenPose walkPose(float t)
{
    // t in [0, 1): one full stride of each leg. The left leg is in stance around t = 0,
    // swings forward around t = 0.5; the right leg is half a cycle behind.
    const float twoPi = 6.28318530718f;
    ChickenPose pose;
    pose.rotation.fill(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    auto rx = [](float deg) { return glm::angleAxis(glm::radians(deg), glm::vec3(1, 0, 0)); };
    auto ry = [](float deg) { return glm::angleAxis(glm::radians(deg), glm::vec3(0, 1, 0)); };
    auto rz = [](float deg) { return glm::angleAxis(glm::radians(deg), glm::vec3(0, 0, 1)); };

    float stride = std::sin(twoPi * t);
    // Both feet reach back and forward by 25° at the quarter points; the body dips there
    // by the height the straight leg loses (1.55 × (1 − cos 25°)) so the feet stay grounded.
    pose.bodyDrop = 0.145f * stride * stride;
    pose.rotation[kBody] = rz(3.0f * stride);
    pose.rotation[kNeck] = rx(8.0f * std::sin(2.0f * twoPi * t));
    pose.rotation[kHead] = rx(-6.0f * std::sin(2.0f * twoPi * t));
    pose.rotation[kTail] = ry(6.0f * stride);
    float flap = 10.0f * (0.5f + 0.5f * std::sin(2.0f * twoPi * t));
    pose.rotation[kWingL] = rz(flap);
    pose.rotation[kWingR] = rz(-flap);
    for (int side : {0, 1}) {
        float phase = t + 0.5f * float(side);
        float thigh = 25.0f * std::sin(twoPi * phase);          // positive swings the foot back
        float lift = std::max(0.0f, -std::cos(twoPi * phase));  // only while swinging forward
        float knee = 50.0f * lift;
        pose.rotation[side == 0 ? kThighL : kThighR] = rx(thigh);
        pose.rotation[side == 0 ? kShinL : kShinR] = rx(knee);
        pose.rotation[side == 0 ? kFootL : kFootR] = rx(-(thigh + knee));  // toes stay level
    }
    return pose;
}

}  // namespace

Bytes buildChicken()
{
    std::array<Mesh, PartCount> meshes;
    buildGeometry(meshes);

    GltfWriter w;
    tinygltf::Mesh mesh;
    mesh.name = "Chicken";
    for (int p = 0; p < PartCount; ++p)
        w.addPrimitive(mesh, meshes[size_t(p)], w.addMaterial(kParts[size_t(p)].name, kParts[size_t(p)].colour, 0.8f));
    w.model.meshes.push_back(mesh);

    tinygltf::Node meshNode;
    meshNode.name = "Chicken";
    meshNode.mesh = 0;
    meshNode.skin = 0;
    int meshNodeIndex = w.addNode(meshNode);

    // Joint nodes follow the mesh node in joint order.
    const int firstJointNode = meshNodeIndex + 1;
    ChickenPose bind;
    bind.rotation.fill(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    std::vector<glm::mat4> inverseBind;
    for (int j = 0; j < kJointCount; ++j) {
        const ChickenJoint& joint = kJoints[size_t(j)];
        tinygltf::Node node;
        node.name = joint.name;
        glm::vec3 translation = localTranslation(j, bind);
        glm::quat rotation(1.0f, 0.0f, 0.0f, 0.0f);
        if (j == kRoot) {
            translation = kCompensationTranslation;
            rotation = compensationRotation();
        }
        if (translation != glm::vec3(0.0f)) node.translation = {translation.x, translation.y, translation.z};
        if (rotation != glm::quat(1.0f, 0.0f, 0.0f, 0.0f))
            node.rotation = {rotation.x, rotation.y, rotation.z, rotation.w};
        for (int c = 0; c < kJointCount; ++c)
            if (kJoints[size_t(c)].parent == j) node.children.push_back(firstJointNode + c);
        w.addNode(node);
        // The authored global of an unrotated joint is a translation to its position.
        glm::mat4 ibm(1.0f);
        ibm[3] = glm::vec4(-joint.position, 1.0f);
        inverseBind.push_back(ibm);
    }

    tinygltf::Skin skin;
    skin.name = "ChickenSkin";
    skin.skeleton = firstJointNode + kRoot;
    for (int j = 0; j < kJointCount; ++j) skin.joints.push_back(firstJointNode + j);
    skin.inverseBindMatrices = w.addMat4Accessor(inverseBind);
    w.model.skins.push_back(skin);

    // The walk: nine evenly spaced keys over one second, the last equal to the first.
    const int keys = 9;
    std::vector<float> times;
    std::vector<ChickenPose> poses;
    for (int k = 0; k < keys; ++k) {
        times.push_back(float(k) / float(keys - 1));
        poses.push_back(walkPose(k == keys - 1 ? 0.0f : times.back()));
    }
    tinygltf::Animation walk;
    walk.name = "Walk";
    int input = w.addScalarAccessor(times);
    auto channel = [&](int joint, const char* path, int output) {
        tinygltf::AnimationSampler sampler;
        sampler.input = input;
        sampler.output = output;
        sampler.interpolation = "LINEAR";
        walk.samplers.push_back(sampler);
        tinygltf::AnimationChannel ch;
        ch.sampler = int(walk.samplers.size() - 1);
        ch.target_node = firstJointNode + joint;
        ch.target_path = path;
        walk.channels.push_back(ch);
    };
    std::vector<glm::vec3> bodyTranslation;
    for (const ChickenPose& p : poses) bodyTranslation.push_back(localTranslation(kBody, p));
    channel(kBody, "translation", w.addVec3Accessor(bodyTranslation, 0, false));
    for (int j = kBody; j < kJointCount; ++j) {
        std::vector<glm::vec4> rotations;
        for (const ChickenPose& p : poses) {
            glm::quat q = glm::normalize(p.rotation[size_t(j)]);
            rotations.push_back({q.x, q.y, q.z, q.w});
        }
        channel(j, "rotation", w.addVec4Accessor(rotations, 0, false));
    }
    w.model.animations.push_back(walk);

    tinygltf::Scene scene;
    scene.name = "Chicken";
    scene.nodes = {meshNodeIndex, firstJointNode + kRoot};
    w.model.scenes.push_back(scene);
    return w.glb();
}
