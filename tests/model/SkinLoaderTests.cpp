// Skins, joints and animation clips read from small glTF files.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "ModelTestSupport.h"

using namespace modeltest;
using glbtest::GlbBuilder;
using glbtest::json;
using RuzAdorirUzizoz::AnimationChannel;
using RuzAdorirUzizoz::AnimationSampler;

namespace {

// Builds small glTF files, loads them from a temporary folder and checks the skeleton, the clips
// and the exact messages that result. Most tests start from the same three-joint chain and edit
// its JSON before loadBuilt writes the file, since later edits would not reach the loader. Two
// numberings run through the checks: nodes are counted in the file's node list, joints by their
// place in the skin's joint list. They agree only when the joints are listed as 0, 1, 2.
std::vector<float> matrices(const std::vector<glm::mat4>& list)
{
    std::vector<float> out;
    // glm stores a matrix as 16 floats in a row, column by column. glTF expects the same order, so
    // nothing is transposed.
    for (const glm::mat4& m : list) out.insert(out.end(), glm::value_ptr(m), glm::value_ptr(m) + 16);
    return out;
}

// Nodes 0..2 are joints A, B, C (B child of A, C child of B); node 3 holds the skinned mesh.
// The skin lists the joints in the given node order.
GlbBuilder chain(const std::vector<int>& jointOrder)
{
    GlbBuilder b;
    b.push("nodes", {{"name", "A"}, {"children", {1}}, {"translation", {1, 2, 3}}});
    // The rotation is in glTF order x, y, z, w: a quarter turn about z, with sine and cosine of 45
    // degrees both 0.70710678.
    b.push("nodes",
           {{"name", "B"}, {"children", {2}}, {"rotation", {0, 0, 0.70710678, 0.70710678}}, {"scale", {2, 2, 2}}});
    // The matrix scales by 2 and moves by 5, 5, 5, values unlike the default pose, so a loader
    // that did apply it would be noticed.
    b.push("nodes", {{"name", "C"}, {"matrix", {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 5, 5, 5, 1}}});
    std::vector<glm::mat4> inverseBinds;
    // Each matrix carries its node number as the x offset, so it shows which joint it belongs to.
    // With the order {2, 1, 0}, joint 0 gets x = 2.
    for (size_t j = 0; j < jointOrder.size(); ++j)
        inverseBinds.push_back(glm::translate(glm::mat4(1.0f), glm::vec3(float(jointOrder[j]), 0, 0)));
    // This has to be the first data added: the tests that spoil the matrices address them as
    // accessor 0, and one expected message names buffer view 0. The quad's data follows.
    const int ibm = b.addData(matrices(inverseBinds), glbtest::kFloat, inverseBinds.size(), "MAT4");
    b.push("skins", {{"joints", jointOrder}, {"inverseBindMatrices", ibm}});
    b.push("meshes", {{"primitives", json::array({glbtest::quadPrimitive(b)})}});
    b.push("nodes", {{"mesh", 0}, {"skin", 0}});
    return b;
}

// Adds an animation with one sampler per entry of samplers and the given channels.
void addAnimation(GlbBuilder& b, const std::string& name, const json& samplers, const json& channels)
{
    b.push("animations", {{"name", name}, {"samplers", samplers}, {"channels", channels}});
}

TEST(SkinLoader, FileWithoutSkinsHasNoSkeletonOrAnimations)
{
    GlbBuilder b;
    b.addMeshNode(json::array({glbtest::quadPrimitive(b)}));
    TempDir dir;
    const Loaded loaded = loadBuilt(b, dir);
    ASSERT_TRUE(loaded.ok);
    // Without a skin both pointers stay null. A skin without clips, as in the next test, gets an
    // animation set that is merely empty.
    EXPECT_EQ(loaded.model.skeleton, nullptr);
    EXPECT_EQ(loaded.model.animations, nullptr);
}

TEST(SkinLoader, ThreeJointChainStartsAtItsRoot)
{
    TempDir dir;
    const Loaded loaded = loadBuilt(chain({0, 1, 2}), dir);
    ASSERT_TRUE(loaded.ok) << loaded.err;
    EXPECT_EQ(loaded.err, "");
    const auto& skeleton = *loaded.model.skeleton;
    ASSERT_EQ(skeleton.joints.size(), 3u);
    EXPECT_EQ(skeleton.joints[0].children, (std::vector<int32_t>{1}));
    EXPECT_EQ(skeleton.joints[1].children, (std::vector<int32_t>{2}));
    EXPECT_TRUE(skeleton.joints[2].children.empty());
    EXPECT_EQ(skeleton.joints[0].translation, glm::vec3(1, 2, 3));
    EXPECT_NEAR(skeleton.joints[1].rotation.z, 0.70710678f, 1e-6f);
    EXPECT_NEAR(skeleton.joints[1].rotation.w, 0.70710678f, 1e-6f);
    EXPECT_EQ(skeleton.joints[1].scale, glm::vec3(2));
    // A node with only a matrix keeps the rest pose: the matrix is not used.
    EXPECT_EQ(skeleton.joints[2].translation, glm::vec3(0));
    // glm's constructor takes w first, so this is the identity rotation, unlike the x, y, z, w
    // order used in the file.
    EXPECT_EQ(skeleton.joints[2].rotation, glm::quat(1, 0, 0, 0));
    EXPECT_EQ(skeleton.joints[2].scale, glm::vec3(1));
    EXPECT_EQ(skeleton.joints[2].inverseBindMatrix, glm::translate(glm::mat4(1.0f), glm::vec3(2, 0, 0)));
    EXPECT_EQ(skeleton.nodeToJoint, (std::map<int32_t, int32_t>{{0, 0}, {1, 1}, {2, 2}}));
    // Loading sizes this list to one matrix per joint but leaves every entry zero; no pose has
    // been computed yet.
    EXPECT_EQ(skeleton.finalJointMatrices, std::vector<glm::mat4>(3, glm::mat4(0.0f)));
    EXPECT_TRUE(loaded.model.animations->animationList.empty());
}

TEST(SkinLoader, RootIsTheSkinsSkeletonNodeOrTheFirstJointNobodyParents)
{
    // Joints listed C, B, A: A (joint 2) is the root whether or not the skin names it.
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named);
        GlbBuilder b = chain({2, 1, 0});
        // The skin names its root by node number. A is node 0 but joint 2, so reading the 0 as a
        // joint number would start at C, which has no children.
        if (named) b.doc["skins"][0]["skeleton"] = 0;
        TempDir dir;
        const Loaded loaded = loadBuilt(b, dir);
        const auto& joints = loaded.model.skeleton->joints;
        ASSERT_EQ(joints.size(), 3u);
        EXPECT_EQ(joints[2].children, (std::vector<int32_t>{1}));
        // Children are stored as joint numbers. B's child in the file is node 2, which stands
        // first in the list {2, 1, 0}, so it becomes 0.
        EXPECT_EQ(joints[1].children, (std::vector<int32_t>{0}));
        EXPECT_EQ(joints[2].translation, glm::vec3(1, 2, 3));
        EXPECT_EQ(joints[1].scale, glm::vec3(2));
    }
    // Naming B starts the walk at B: A is never read and keeps the default pose.
    GlbBuilder b = chain({0, 1, 2});
    b.doc["skins"][0]["skeleton"] = 1;
    TempDir dir;
    const Loaded loaded = loadBuilt(b, dir);
    const auto& joints = loaded.model.skeleton->joints;
    EXPECT_EQ(joints[0].translation, glm::vec3(0));
    EXPECT_TRUE(joints[0].children.empty());
    EXPECT_EQ(joints[1].children, (std::vector<int32_t>{2}));
}

TEST(SkinLoader, InverseBindMatrixProblemsStopTheSkin)
{
    struct Case {
        const char* name;
        std::function<void(GlbBuilder&)> spoil;
        const char* message;
        bool toStandardOutput;
        // How many joints are left once the skin has been given up. With 3, the list was already
        // sized when the matrices were rejected, though no node had been mapped to a joint yet.
        size_t joints;
    };
    // Each case spoils one thing in an otherwise valid chain. For the one past its view, three
    // matrices take 3 * 64 = 192 bytes, so starting at byte 16 they would end at 208. For the
    // count, 2 matrices face 3 joints.
    const std::vector<Case> cases = {
        {"none", [](GlbBuilder& b) { b.doc["skins"][0].erase("inverseBindMatrices"); },
         "No inverse bind matrices found in the skin.\n", true, 0},
        {"not float", [](GlbBuilder& b) { b.doc["accessors"][0]["componentType"] = glbtest::kInt; },
         "Error: Inverse bind matrices are not of type float.\n", false, 3},
        {"not mat4", [](GlbBuilder& b) { b.doc["accessors"][0]["type"] = "MAT3"; },
         "Error: Inverse bind matrices are not of type mat4.\n", false, 3},
        {"count", [](GlbBuilder& b) { b.doc["accessors"][0]["count"] = 2; },
         "Error: Inverse bind matrices count does not match number of joints.\n", false, 3},
        {"past its view", [](GlbBuilder& b) { b.doc["accessors"][0]["byteOffset"] = 16; },
         "Error: Inverse bind matrices cannot be read: accessor 0 runs past the end of buffer view 0\n", false, 3},
        {"no node uses the skin", [](GlbBuilder& b) { b.doc["nodes"][3].erase("skin"); },
         "Unable to find the node that instantiates this skin!\n", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GlbBuilder b = chain({0, 1, 2});
        // An empty clip is enough here: its presence in the loaded list tells whether the loader
        // went on to the animations after the skin failed.
        addAnimation(b, "walk", json::array(), json::array());
        c.spoil(b);
        TempDir dir;
        const Loaded loaded = loadBuilt(b, dir);
        // A broken skin does not fail the load. The model still arrives with its mesh, as the
        // geometry count at the end of the loop confirms.
        ASSERT_TRUE(loaded.ok) << loaded.err;
        // The whole stream is compared, so a second message on it would fail the case too.
        EXPECT_EQ(c.toStandardOutput ? loaded.out : loaded.err, c.message);
        ASSERT_NE(loaded.model.skeleton, nullptr);
        EXPECT_EQ(loaded.model.skeleton->joints.size(), c.joints);
        EXPECT_TRUE(loaded.model.skeleton->nodeToJoint.empty());
        ASSERT_NE(loaded.model.animations, nullptr);
        // Only the skin without matrices goes on to read the animations.
        EXPECT_EQ(loaded.model.animations->animationList.size(), c.toStandardOutput ? 1u : 0u);
        EXPECT_EQ(loaded.geometries.size(), 1u);
    }
}

TEST(SkinLoader, ReadsSamplersAndChannels)
{
    GlbBuilder b = chain({0, 1, 2});
    const int times = b.addScalars({0.5f, 1.0f, 2.0f});
    const int single = b.addScalars({3.0f});
    // Three keys of x, y, z. Loaded values are four wide, so the last key (2, 0, 0) is expected
    // back as (2, 0, 0, 0).
    const int moves = b.addVec3({0, 0, 0, 1, 0, 0, 2, 0, 0});
    const int turns = b.addVec4({0, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0});
    const int scalars = b.addScalars({1, 2, 3});
    // Integer times are paired with scalar outputs in the last sampler, so both of its halves are
    // rejected, each with its own message.
    const int intTimes = b.addData(std::vector<uint32_t>{0, 1, 2}, glbtest::kInt, 3, "SCALAR");
    addAnimation(b, "walk",
                 json::array({{{"input", times}, {"output", moves}, {"interpolation", "LINEAR"}},
                              {{"input", times}, {"output", turns}, {"interpolation", "STEP"}},
                              {{"input", times}, {"output", moves}, {"interpolation", "CUBICSPLINE"}},
                              {{"input", intTimes}, {"output", scalars}, {"interpolation", "step"}}}),
                 json::array({{{"sampler", 0}, {"target", {{"node", 0}, {"path", "translation"}}}},
                              {{"sampler", 1}, {"target", {{"node", 1}, {"path", "rotation"}}}},
                              {{"sampler", 2}, {"target", {{"node", 2}, {"path", "scale"}}}},
                              {{"sampler", 0}, {"target", {{"node", 2}, {"path", "weights"}}}},
                              {{"sampler", 0}, {"target", {{"node", 3}, {"path", "translation"}}}},
                              {{"sampler", 7}, {"target", {{"node", 1}, {"path", "translation"}}}}}));
    addAnimation(b, "idle", json::array({{{"input", single}, {"output", moves}}}), json::array());
    addAnimation(b, "walk", json::array(), json::array());
    TempDir dir;
    const Loaded loaded = loadBuilt(b, dir);
    ASSERT_TRUE(loaded.ok) << loaded.err;

    const auto& set = *loaded.model.animations;
    ASSERT_EQ(set.animationList.size(), 3u);
    EXPECT_EQ(set.animationsByName.size(), 2u);  // two clips share the name "walk"
    // When names repeat, the later clip wins the lookup by name; the earlier one can still be
    // reached through the list.
    EXPECT_EQ(set.animationsByName.at("walk"), set.animationList[2]);

    const auto& walk = *set.animationList[0];
    ASSERT_EQ(walk.samplers.size(), 4u);
    EXPECT_EQ(walk.samplers[0].interpolation, AnimationSampler::LINEAR);
    EXPECT_EQ(walk.samplers[1].interpolation, AnimationSampler::STEP);
    EXPECT_EQ(walk.samplers[2].interpolation, AnimationSampler::CUBICSPLINE);
    // Interpolation names are matched by case: the lower-case "step" is not recognised and falls
    // back to LINEAR.
    EXPECT_EQ(walk.samplers[3].interpolation, AnimationSampler::LINEAR);
    EXPECT_EQ(walk.samplers[0].timestamps, (std::vector<float>{0.5f, 1.0f, 2.0f}));
    EXPECT_EQ(walk.samplers[0].values[2], glm::vec4(2, 0, 0, 0));
    EXPECT_EQ(walk.samplers[1].values[1], glm::vec4(0, 0, 1, 0));
    // The rejected sampler keeps its place with empty lists, so the sampler numbers used by the
    // channels still point at the right entries.
    EXPECT_TRUE(walk.samplers[3].timestamps.empty());
    EXPECT_TRUE(walk.samplers[3].values.empty());
    // The range comes from the times 0.5, 1 and 2 of the first three samplers; the empty fourth
    // one must not pull the start down to 0.
    EXPECT_FLOAT_EQ(walk.firstKeyFrameTime, 0.5f);
    EXPECT_FLOAT_EQ(walk.lastKeyFrameTime, 2.0f);
    // All six channels stay in the list, including the three that the messages below complain
    // about: the weights path, node 3 and sampler 7.
    ASSERT_EQ(walk.channels.size(), 6u);
    EXPECT_EQ(walk.channels[1].path, AnimationChannel::ROTATION);
    EXPECT_EQ(walk.channels[1].node, 1);
    EXPECT_EQ(walk.channels[2].path, AnimationChannel::SCALE);
    EXPECT_EQ(walk.channels[3].path, AnimationChannel::kUnsupportedPath);

    const auto& idle = *set.animationList[1];
    // This clip's only sampler has a single key at 3.0, yet both ends are expected to be 0 rather
    // than 3.
    EXPECT_EQ(idle.firstKeyFrameTime, 0.0f);
    EXPECT_EQ(idle.lastKeyFrameTime, 0.0f);

    // Text and order are both fixed: sampler problems first, then the channel path, then one
    // summary line per kind of unusable channel with its count. The other two clips must print
    // nothing.
    EXPECT_EQ(loaded.err,
              "Error: Timestamp buffer is not of type float.\n"
              "Error: Unsupported output type: 65\n"
              "Error: Unsupported channel target path: weights\n"
              "Error: Animation \"walk\" has 1 channels whose node is not a joint of the skin; they are skipped\n"
              "Error: Animation \"walk\" has 1 channels whose sampler does not exist; they are skipped\n");
}

TEST(SkinLoader, HierarchyCyclesAndStrayChildrenAreNotFollowed)
{
    GlbBuilder b = chain({0, 1, 2});
    b.doc["nodes"][2]["children"] = {0, 3};  // C -> A closes a loop; node 3 is the mesh, not a joint
    TempDir dir;
    const Loaded loaded = loadBuilt(b, dir);
    ASSERT_TRUE(loaded.ok);
    const auto& joints = loaded.model.skeleton->joints;
    // Every joint parents all others: the first joint in skin order is taken as the root.
    EXPECT_EQ(joints[0].children, (std::vector<int32_t>{1}));
    EXPECT_EQ(joints[1].children, (std::vector<int32_t>{2}));
    // Both of C's children are dropped, A because it was already visited and node 3 because it is
    // no joint, which leaves C as the end of the chain.
    EXPECT_TRUE(joints[2].children.empty());
    EXPECT_NE(loaded.err.find("Joint node 0 is reached twice"), std::string::npos) << loaded.err;
    EXPECT_NE(loaded.err.find("Child node 3 of joint node 2 is not a joint of the skin"), std::string::npos);
    loaded.model.skeleton->Update(glm::mat4(1.0f));  // finishes: the loop is gone
}

}  // namespace
