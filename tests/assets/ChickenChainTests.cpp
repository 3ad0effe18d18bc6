// The chicken file serves static chickens (0.1 × position) and animated ones
// (T(0, 0.7, 0) · Rx(90°) · S(0.1) · skinned position, joint 0 as the root). Both must stand
// upright in the same place, so the skin's root carries the compensation for T · Rx.

#include "AssetFiles.h"

#include <glm/glm.hpp>

#include <algorithm>
#include <cmath>
#include <set>

namespace {

const InspectModel& chicken() { return committedModel("chicken_walkcycle.glb"); }

struct Extent {
    float minY = 1e9f, maxY = -1e9f;
    float largestShift = 0.0f;  // farthest any vertex moved away from the static chicken
    float combY = 0.0f;         // mean height of the comb, on top of the head
};

Extent animatedExtent(float t)
{
    const InspectModel& m = chicken();
    std::vector<glm::mat4> skin = skinMatrices(m.gltf, t);
    Extent e;
    int combCount = 0;
    for (const InspectPrimitive& p : m.primitives)
        for (size_t i = 0; i < p.positions.size(); ++i) {
            glm::vec3 a = animatedChickenPoint(p.positions[i], p.joints[i], p.weights[i], skin);
            e.minY = std::min(e.minY, a.y);
            e.maxY = std::max(e.maxY, a.y);
            e.largestShift = std::max(e.largestShift, glm::length(a - staticChickenPoint(p.positions[i])));
            if (p.material == "chicken_comb") {
                e.combY += a.y;
                ++combCount;
            }
        }
    e.combY /= float(std::max(combCount, 1));
    return e;
}

}  // namespace

TEST(Chicken, SkinStartsAtItsRootWithOneInverseBindPerJoint)
{
    const tinygltf::Model& m = chicken().gltf;
    ASSERT_EQ(m.skins.size(), 1u);
    const tinygltf::Skin& skin = m.skins[0];
    EXPECT_GE(skin.joints.size(), 10u);
    EXPECT_LE(skin.joints.size(), 20u) << "the skeleton buffer holds 58 joints; we keep well under";

    // The game walks the hierarchy from joint 0: it must be the root and reach every joint.
    std::set<int> jointNodes(skin.joints.begin(), skin.joints.end());
    for (int j : skin.joints)
        for (int child : m.nodes[size_t(j)].children) {
            EXPECT_NE(child, skin.joints[0]) << "joint 0 has a parent";
            EXPECT_TRUE(jointNodes.count(child)) << "joint node " << j << " has a child that is not a joint";
        }
    std::set<int> reached;
    std::vector<int> stack = {skin.joints[0]};
    while (!stack.empty()) {
        int n = stack.back();
        stack.pop_back();
        reached.insert(n);
        for (int c : m.nodes[size_t(n)].children) stack.push_back(c);
    }
    EXPECT_EQ(reached, jointNodes);
    EXPECT_EQ(skin.skeleton, skin.joints[0]);

    ASSERT_GE(skin.inverseBindMatrices, 0);
    const tinygltf::Accessor& ibm = m.accessors[size_t(skin.inverseBindMatrices)];
    EXPECT_EQ(ibm.componentType, TINYGLTF_COMPONENT_TYPE_FLOAT);
    EXPECT_EQ(ibm.type, TINYGLTF_TYPE_MAT4);
    EXPECT_EQ(ibm.count, skin.joints.size());

    // One node draws the skinned mesh, outside the joint hierarchy and without a transform.
    int skinnedNodes = 0;
    for (const tinygltf::Node& n : m.nodes)
        if (n.mesh >= 0) {
            ++skinnedNodes;
            EXPECT_EQ(n.skin, 0);
            EXPECT_TRUE(n.translation.empty() && n.rotation.empty() && n.scale.empty() && n.matrix.empty());
        }
    EXPECT_EQ(skinnedNodes, 1);
}

TEST(Chicken, EveryPrimitiveCarriesJointsAndWeights)
{
    const InspectModel& m = chicken();
    const size_t joints = m.gltf.skins.at(0).joints.size();
    EXPECT_GE(m.primitives.size(), 4u) << "body, beak and legs, comb and wattle, eyes at least";
    std::set<std::tuple<float, float, float>> colours;
    for (const InspectPrimitive& p : m.primitives) {
        colours.insert({p.baseColor.r, p.baseColor.g, p.baseColor.b});
        ASSERT_EQ(p.joints.size(), p.positions.size()) << p.material;
        ASSERT_EQ(p.weights.size(), p.positions.size()) << p.material;
        for (size_t i = 0; i < p.positions.size(); ++i) {
            float sum = p.weights[i].x + p.weights[i].y + p.weights[i].z + p.weights[i].w;
            EXPECT_NEAR(sum, 1.0f, 1e-5f);
            for (int k = 0; k < 4; ++k) {
                if (p.weights[i][k] > 0.0f) {
                    EXPECT_LT(p.joints[i][k], joints);
                }
            }
        }
    }
    EXPECT_EQ(colours.size(), m.primitives.size());
    // The loader takes JOINTS_0 as bytes or shorts and WEIGHTS_0 as floats here.
    for (const tinygltf::Primitive& p : m.gltf.meshes.at(0).primitives) {
        int j = m.gltf.accessors[size_t(p.attributes.at("JOINTS_0"))].componentType;
        EXPECT_TRUE(j == TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE || j == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT);
        EXPECT_EQ(m.gltf.accessors[size_t(p.attributes.at("WEIGHTS_0"))].componentType, TINYGLTF_COMPONENT_TYPE_FLOAT);
    }
}

TEST(Chicken, WalkIsASeamlessLinearLoopOfAboutOneSecond)
{
    const tinygltf::Model& m = chicken().gltf;
    ASSERT_EQ(m.animations.size(), 1u);
    const tinygltf::Animation& walk = m.animations[0];
    EXPECT_NEAR(clipLength(m), 1.0f, 0.1f);
    const std::vector<int>& joints = m.skins.at(0).joints;
    std::set<std::string> paths;
    for (const tinygltf::AnimationChannel& ch : walk.channels) {
        EXPECT_NE(std::find(joints.begin(), joints.end(), ch.target_node), joints.end())
            << "channel on a node that is not a joint";
        EXPECT_NE(ch.target_node, joints[0]) << "the root carries the compensation and must stay put";
        EXPECT_TRUE(ch.target_path == "translation" || ch.target_path == "rotation" || ch.target_path == "scale");
        paths.insert(ch.target_path);
        const tinygltf::AnimationSampler& s = walk.samplers.at(size_t(ch.sampler));
        EXPECT_EQ(s.interpolation, "LINEAR");
        EXPECT_EQ(m.accessors[size_t(s.input)].componentType, TINYGLTF_COMPONENT_TYPE_FLOAT);
        EXPECT_EQ(m.accessors[size_t(s.output)].componentType, TINYGLTF_COMPONENT_TYPE_FLOAT);
    }
    EXPECT_TRUE(paths.count("rotation"));
    // The game wraps straight back to the first key, so the last pose must equal the first.
    Extent first = animatedExtent(0.0f), last = animatedExtent(clipLength(m));
    EXPECT_NEAR(first.minY, last.minY, 1e-5f);
    EXPECT_NEAR(first.maxY, last.maxY, 1e-5f);
    EXPECT_NEAR(first.largestShift, last.largestShift, 1e-5f);
}

TEST(Chicken, AnimatedChainMatchesTheStaticChainAtBindPose)
{
    const InspectModel& m = chicken();
    std::vector<glm::mat4> bind = skinMatrices(m.gltf, -1.0f);
    float worst = 0.0f, minY = 1e9f, maxY = -1e9f;
    for (const InspectPrimitive& p : m.primitives)
        for (size_t i = 0; i < p.positions.size(); ++i) {
            glm::vec3 s = staticChickenPoint(p.positions[i]);
            worst =
                std::max(worst, glm::length(animatedChickenPoint(p.positions[i], p.joints[i], p.weights[i], bind) - s));
            minY = std::min(minY, s.y);
            maxY = std::max(maxY, s.y);
        }
    EXPECT_LT(worst, 1e-4f);
    // Drawn at a tenth of its size the hen stands on y = 0 and is about half a unit tall.
    EXPECT_NEAR(minY, 0.0f, 1e-3f);
    EXPECT_NEAR(maxY, 0.5f, 0.05f);
}

TEST(Chicken, StaysUprightAndOnItsFeetThroughoutTheWalk)
{
    const Extent still = animatedExtent(-1.0f);
    for (int k = 0; k <= 24; ++k) {
        float t = clipLength(chicken().gltf) * float(k) / 24.0f;
        Extent e = animatedExtent(t);
        EXPECT_NEAR(e.minY, 0.0f, 0.02f) << "feet off the ground at t = " << t;
        EXPECT_NEAR(e.maxY, still.maxY, 0.05f) << "t = " << t;
        EXPECT_GT(e.combY, 0.4f) << "the head is not on top at t = " << t;
        // Stepping, flapping and bobbing move parts by centimetres, never the whole bird.
        EXPECT_LT(e.largestShift, 0.15f) << "t = " << t;
    }
}
