// The parts of scene rendering that need no device: the light-space fit, the variant table,
// descriptor-pool sizing, the per-mesh records and texture choice, and the texture
// upload's early refusals.
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "model/Animation.h"
#include "model/Skeleton.h"
#include "render/GeometryShare.h"
#include "render/ModelInstance.h"
#include "render/RenderSetup.h"
#include "render/SceneRenderer.h"
#include "render/SkinnedModel.h"
#include "render/TextureUpload.h"
#include "render/ViewVolume.h"

namespace {

template <typename Handle>
Handle fakeHandle(uintptr_t value)
{
    return reinterpret_cast<Handle>(value);
}

GeometryData pointsOnly(std::vector<glm::vec3> positions)
{
    GeometryData mesh;
    mesh.positions = std::move(positions);
    return mesh;
}

void expectMatrixNear(const glm::mat4& actual, const glm::mat4& expected, float tolerance)
{
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            EXPECT_NEAR(actual[column][row], expected[column][row], tolerance) << "[" << column << "][" << row << "]";
        }
    }
}

TEST(LightSpaceMatrix, FitsTheFarmBoundsAcrossAllMeshesWithTheFixedDepthRange)
{
    // Two meshes spanning x in [-2, 4], y in [-1, 5], z in [-3, 6]. The sun looks straight down, so
    // look-at falls back to up = (1, 0, 0) and the view maps model (x, y, z) to (z, x, y - 30).
    // Light x spans z: [-3, 6] → [-14, 17] with the margin; light y spans x: [-2, 4] → [-13, 15].
    const std::vector<GeometryData> farm = {
        pointsOnly({{-2.0f, 0.0f, 1.0f}, {4.0f, 5.0f, -3.0f}}),
        pointsOnly({{0.0f, -1.0f, 6.0f}}),
    };
    const float depthScale = -1.0f / 58.9f;
    const float depthOffset = -0.1f / 58.9f;
    glm::mat4 expected(0.0f);
    expected[0][1] = 2.0f / 28.0f;  // model x → light y
    expected[1][2] = depthScale;    // model y → depth
    expected[2][0] = 2.0f / 31.0f;  // model z → light x
    expected[3] = glm::vec4(-3.0f / 31.0f, -2.0f / 28.0f, -30.0f * depthScale + depthOffset, 1.0f);

    const glm::mat4 lightSpace = computeLightSpaceMatrix(farm);
    expectMatrixNear(lightSpace, expected, 1e-6f);
    // The depth scale survives the product exactly (the view's y column is (0, 0, 1, 0)).
    EXPECT_EQ(std::bit_cast<uint32_t>(lightSpace[1][2]), 0xBC8B154Cu);

    // The ground under the farm's centre lands inside the map, halfway down the depth range.
    const glm::vec4 ground = lightSpace * glm::vec4(1.0f, 0.0f, 1.5f, 1.0f);
    EXPECT_NEAR(ground.x, 0.0f, 1e-6f);
    EXPECT_NEAR(ground.z, 29.9f / 58.9f, 1e-6f);
}

TEST(LightSpaceMatrix, EmptyFarmFramesTheMarginAroundTheOrigin)
{
    glm::mat4 expected(0.0f);
    expected[0][1] = 2.0f / 22.0f;
    expected[1][2] = -1.0f / 58.9f;
    expected[2][0] = 2.0f / 22.0f;
    expected[3] = glm::vec4(0.0f, 0.0f, 30.0f / 58.9f - 0.1f / 58.9f, 1.0f);
    expectMatrixNear(computeLightSpaceMatrix({}), expected, 1e-6f);
    expectMatrixNear(computeLightSpaceMatrix({GeometryData{}}), expected, 1e-6f);
}

TEST(ShadowShader, OnlyWholeWordsLedByTheSpirvMagicNumberAreAModule)
{
    const auto bytesOf = [](std::vector<uint32_t> words) {
        std::vector<char> bytes(words.size() * 4);
        std::memcpy(bytes.data(), words.data(), bytes.size());
        return bytes;
    };
    const std::vector<uint32_t> module = {0x07230203, 0x00010300, 0, 5, 0};
    EXPECT_EQ(spirvWordsOf(bytesOf(module)), module);
    std::vector<char> truncated = bytesOf(module);
    truncated.pop_back();
    const std::vector<std::pair<const char*, std::vector<char>>> refused = {
        {"empty", {}},
        {"truncated", truncated},
        {"text", bytesOf({0x706d7564, 0x0a0a0a0a})},
        {"magic in the other byte order", bytesOf({0x03022307, 0x00030100})},
    };
    for (const auto& [name, bytes] : refused) EXPECT_TRUE(spirvWordsOf(bytes).empty()) << name;
}

TEST(PipelineVariants, IndexAndModesFollowTheToggles)
{
    struct Case {
        int wireframe, culling, index;
        VkPolygonMode polygon;
        VkCullModeFlags cull;
    };
    const Case cases[] = {
        {0, 0, 0, VK_POLYGON_MODE_FILL, VK_CULL_MODE_NONE},      {0, 1, 1, VK_POLYGON_MODE_FILL, VK_CULL_MODE_BACK_BIT},
        {0, 2, 2, VK_POLYGON_MODE_FILL, VK_CULL_MODE_FRONT_BIT}, {1, 0, 3, VK_POLYGON_MODE_LINE, VK_CULL_MODE_NONE},
        {1, 2, 5, VK_POLYGON_MODE_LINE, VK_CULL_MODE_FRONT_BIT},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pipelineVariantIndex(c.wireframe, c.culling), c.index);
        EXPECT_EQ(polygonModeForIndex(c.wireframe), c.polygon);
        EXPECT_EQ(cullModeForIndex(c.culling), c.cull);
    }
}

TEST(SceneMeshCount, CountsEveryPlacedMeshAndNothingForAbsentAnimals)
{
    // The default scene: 4 static and 1 animated chicken, 1 squirrel.
    EXPECT_EQ(countSceneMeshes({.farmMeshes = 12,
                                .chickenMeshes = 9,
                                .squirrelMeshes = 1,
                                .staticChickens = 4,
                                .animatedChickens = 1,
                                .squirrels = 1}),
              12u + 9u * 5u + 1u);
    EXPECT_EQ(countSceneMeshes({.farmMeshes = 12, .chickenMeshes = 9, .squirrelMeshes = 1}), 12u);
    // A negative count from a settings file places nothing rather than wrapping around.
    EXPECT_EQ(countSceneMeshes({.farmMeshes = 3,
                                .chickenMeshes = 2,
                                .squirrelMeshes = 1,
                                .staticChickens = -4,
                                .animatedChickens = 1,
                                .squirrels = -1}),
              5u);
}

TEST(MeshRecords, MaterialAndSkeletonContents)
{
    GeometryData mesh;
    mesh.baseColorFactor = glm::vec4(0.5f, 0.25f, 0.125f, 1.0f);
    const MaterialUniforms textured = makeMaterialUniforms(mesh, true);
    EXPECT_EQ(textured.baseColorFactor, mesh.baseColorFactor);
    EXPECT_EQ(textured.useTexture, 1);
    EXPECT_THAT((std::vector<int32_t>{textured.reserved0, textured.reserved1, textured.reserved2}),
                testing::ElementsAre(0, 0, 0));
    EXPECT_EQ(makeMaterialUniforms(mesh, false).useTexture, 0);

    // Each skeleton takes 58 slots after the ones before it: 20 joints fill the first 20 and
    // leave 38 zero; more than 58 are cut at 58.
    std::vector<JointRecord> buffer(3);  // what an earlier skeleton left
    for (size_t jointCount : {size_t(20), size_t(70)}) {
        std::vector<glm::mat4> joints;
        for (size_t j = 0; j < jointCount; ++j) joints.push_back(glm::mat4(float(j + 1)));
        const size_t before = buffer.size();
        const uint32_t first = appendSkeleton(buffer, joints);
        EXPECT_EQ(first, before);
        ASSERT_EQ(buffer.size(), before + kMaxSkeletonJoints);
        for (size_t j = 0; j < kMaxSkeletonJoints; ++j) {
            const glm::mat4 expected = j < jointCount ? joints[j] : glm::mat4(0.0f);
            EXPECT_EQ(buffer[first + j].jointMatrix, expected) << jointCount << " joints, slot " << j;
        }
    }
    EXPECT_EQ(bufferDebugName("ub_model", 0, "farm"), "ub_model 0 farm");
    EXPECT_EQ(bufferDebugName("skeletonBuffer", 12, "animated"), "skeletonBuffer 12 animated");
}

TEST(MeshTexture, BadIndicesAndFailedUploadsFallBackToTheDefaultTexture)
{
    // Three uploads, the middle one failed (no view); the last is the default white texture.
    std::vector<GpuTexture> textures(3);
    textures[0].view = fakeHandle<VkImageView>(0x10);
    textures[0].sampler = fakeHandle<VkSampler>(0x11);
    textures[2].view = fakeHandle<VkImageView>(0x30);
    textures[2].sampler = fakeHandle<VkSampler>(0x31);

    struct Case {
        bool textured;
        int32_t index;
        size_t mesh;
        int expectedEntry;  // -1: none
        std::string message;
    };
    const Case cases[] = {
        {true, 0, 0, 0, ""},
        {true, -1, 0, 2, "ERROR: Invalid texture index -1 for geometry 0\n"},
        {true, 3, 7, 2, "ERROR: Texture index 3 out of range for geometry 7\n"},
        {true, 1, 1, 2, ""},   // failed upload: quietly the default
        {false, 0, 4, 2, ""},  // untextured meshes always sample the default
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        const GpuTexture* chosen = chooseMeshTexture(textures, c.textured, c.index, c.mesh);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message) << "index " << c.index;
        EXPECT_EQ(chosen, &textures[c.expectedEntry]) << "index " << c.index;
    }
    // Nothing usable at all: nothing to bind.
    EXPECT_EQ(chooseMeshTexture({}, false, -1, 0), nullptr);
    EXPECT_EQ(chooseMeshTexture({GpuTexture{}}, false, -1, 0), nullptr);
}

TEST(AnimatedChicken, ModelMatrixStandsTheSkinnedChickenUpAtATenth)
{
    // T(0, 0.7, 0) × Rx(+90°) × S(0.1): authored +y becomes +z, lifted by 0.7 along y.
    const glm::mat4 pose = glm::mat4(glm::vec4(0, 0, 1, 0), glm::vec4(0, -1, 0, 0), glm::vec4(1, 0, 0, 0),
                                     glm::vec4(5, -1, 3, 1));  // half turn about (1, 0, 1), at (5, -1, 3)
    const glm::mat4 model = animatedChickenModelMatrix(pose);
    struct Case {
        glm::vec3 authored, world;
    };
    const Case cases[] = {
        {{0, 0, 0}, {5, -1.7f, 3}},   // local (0, 0.7, 0) → world y flipped by the half turn
        {{0, 10, 0}, {6, -1.7f, 3}},  // local (0, 0.7, 1)
        {{10, 0, 0}, {5, -1.7f, 4}},  // local (1, 0.7, 0)
        {{0, 0, 10}, {5, -0.7f, 3}},  // local (0, -0.3, 0)
    };
    for (const Case& c : cases) {
        const glm::vec4 world = model * glm::vec4(c.authored, 1.0f);
        EXPECT_NEAR(world.x, c.world.x, 1e-5f);
        EXPECT_NEAR(world.y, c.world.y, 1e-5f);
        EXPECT_NEAR(world.z, c.world.z, 1e-5f);
    }
}

TEST(FrameRules, AnimationCounterAndOutlinedNames)
{
    EXPECT_EQ(animationFrameCounter(0.0f), 0);
    EXPECT_EQ(animationFrameCounter(0.016f), 0);
    EXPECT_EQ(animationFrameCounter(0.0167f), 1);
    EXPECT_EQ(animationFrameCounter(2.5f), 150);

    const std::string chickenCopy = "chicken";
    EXPECT_TRUE(drawsOutline(kNameChicken));
    EXPECT_TRUE(drawsOutline(kNameSquirrel));
    EXPECT_TRUE(drawsOutline(chickenCopy.c_str()));
    EXPECT_FALSE(drawsOutline(kNameFarm));
    EXPECT_FALSE(drawsOutline(kNameAnimated));
    EXPECT_FALSE(drawsOutline(nullptr));
}

TEST(FrameRules, CopiesOfOneMeshMakeOneBatchNearestFirst)
{
    // Two meshes (told apart by set and by geometry) whose copies arrive in no particular order,
    // and a mesh with no copy in view; the copy buffer already holds one record.
    const auto set = [](uintptr_t n) { return reinterpret_cast<VkDescriptorSet>(n); };
    const auto geometry = [](uintptr_t n) {
        GeometryBuffers buffers;
        buffers.positionsBuffer = reinterpret_cast<VkBuffer>(n);
        return buffers;
    };
    const auto at = [](float x) { return copyRecordOf(glm::translate(glm::mat4(1.0f), glm::vec3(x, 0, 0)), 0); };
    std::vector<CopyGroup> groups;
    groupFor(groups, set(1), geometry(10), true).copies.emplace_back(9.0f, at(3));
    groupFor(groups, set(2), geometry(20), false).copies.emplace_back(4.0f, at(-2));
    groupFor(groups, set(3), geometry(30), false);
    groupFor(groups, set(1), geometry(10), true).copies.emplace_back(1.0f, at(1));
    groupFor(groups, set(1), geometry(11), true).copies.emplace_back(25.0f, at(5));
    groupFor(groups, set(1), geometry(10), true).copies.emplace_back(4.0f, at(2));
    ASSERT_EQ(groups.size(), 4u);

    std::vector<CopyRecord> copies(1);
    std::vector<CopyBatch> batches;
    appendNearestFirst(groups, copies, batches);
    struct Expected {
        uintptr_t set, geometry;
        uint32_t firstCopy, count;
        bool outlined;
    };
    const Expected expected[] = {{1, 10, 1, 3, true}, {2, 20, 4, 1, false}, {1, 11, 5, 1, true}};
    ASSERT_EQ(batches.size(), std::size(expected));
    for (size_t b = 0; b < batches.size(); ++b) {
        EXPECT_EQ(batches[b].set, set(expected[b].set)) << b;
        EXPECT_EQ(batches[b].buffers.positionsBuffer, geometry(expected[b].geometry).positionsBuffer) << b;
        EXPECT_EQ(batches[b].firstCopy, expected[b].firstCopy) << b;
        EXPECT_EQ(batches[b].count, expected[b].count) << b;
        EXPECT_EQ(batches[b].outlined, expected[b].outlined) << b;
    }
    // Within a batch the nearest copy comes first.
    std::vector<float> xs;
    for (size_t i = 1; i < copies.size(); ++i) xs.push_back(copies[i].model[3].x);
    EXPECT_THAT(xs, testing::ElementsAre(1.0f, 2.0f, 3.0f, -2.0f, 5.0f));

    // A copy's record: its matrix, the inverse transpose for normals, no tint, its joints.
    const glm::mat4 model = glm::scale(glm::translate(glm::mat4(1.0f), glm::vec3(1, 2, 3)), glm::vec3(2, 4, 8));
    const CopyRecord record = copyRecordOf(model, 116);
    EXPECT_EQ(record.model, model);
    EXPECT_EQ(glm::vec3(record.normalMatrix * glm::vec4(1, 1, 1, 0)), glm::vec3(0.5f, 0.25f, 0.125f));
    EXPECT_EQ(record.tint, glm::vec4(1.0f));
    EXPECT_EQ(record.firstJoint, 116u);
}

TEST(FrameRules, TheGroundIsDrawnAfterWhatStandsOnItAndEachGroupKeepsTheModelsOrder)
{
    struct Case {
        std::vector<float> heights;
        std::vector<size_t> order;
    };
    const Case cases[] = {
        {{}, {}},
        {{0.0f, 0.0f, 9.4f, 0.4f, 2.6f, 1.1f}, {2, 4, 0, 1, 3, 5}},  // grass, path, barn, field, hay, pond
        {{3.0f, 1.5f, 8.0f}, {0, 1, 2}},                             // nothing lies on the ground
        {{0.2f, 1.49f}, {0, 1}},                                     // everything does
    };
    for (const Case& c : cases)
        EXPECT_EQ(groundLastOrder(c.heights, 1.5f), c.order) << testing::PrintToString(c.heights);
}

TEST(TextureRecords, HandlesAreStoredEvenWhenOneIsMissing)
{
    ModelData model;
    testing::internal::CaptureStderr();
    setVulkanHandles(model, fakeHandle<VkDevice>(0x1), VK_NULL_HANDLE, fakeHandle<VkCommandPool>(0x3),
                     fakeHandle<VkQueue>(0x4));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Vulkan handles not initialized properly.\n");
    EXPECT_EQ(model.device, fakeHandle<VkDevice>(0x1));
    EXPECT_EQ(model.physicalDevice, VK_NULL_HANDLE);
    EXPECT_EQ(model.commandPool, fakeHandle<VkCommandPool>(0x3));
    EXPECT_EQ(model.queue, fakeHandle<VkQueue>(0x4));
}

TEST(TextureRecords, UndecodedOrInconsistentTexturesAreRefusedButKeepTheirPlace)
{
    // These are turned away before the GPU is touched, so no device is needed.
    TextureData undecoded;  // what a failed decode leaves
    TextureData tooShort;
    tooShort.width = 2;
    tooShort.height = 2;
    tooShort.pixels.assign(12, 0xFF);  // one pixel short of 2 x 2
    ModelData model;
    model.textures.resize(1);

    testing::internal::CaptureStderr();
    uploadTextures(model, {undecoded, tooShort});
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Failed to create staging buffer!\nTexture pixel data does not match its size!\n");
    ASSERT_EQ(model.textures.size(), 3u);
    for (const GpuTexture& texture : model.textures) {
        EXPECT_EQ(texture.image, VK_NULL_HANDLE);
        EXPECT_EQ(texture.view, VK_NULL_HANDLE);
    }
}

TEST(TextureRecords, DestroyWithoutDeviceLeavesTheListAlone)
{
    ModelData model;
    model.textures.resize(2);
    model.textures[0].image = fakeHandle<VkImage>(0x20);
    destroyTextures(model);
    ASSERT_EQ(model.textures.size(), 2u);
    EXPECT_EQ(model.textures[0].image, fakeHandle<VkImage>(0x20));
}

// ---- Skinned models ----

GeometryData triangleWithoutJoints()
{
    GeometryData mesh = pointsOnly({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    mesh.indices = {0, 1, 2};
    return mesh;
}

TEST(SkinnedModel, AFileWithoutASkinStandsStillOnOneIdentityJoint)
{
    ModelData model;
    std::vector<GeometryData> meshes = {triangleWithoutJoints(), triangleWithoutJoints()};
    testing::internal::CaptureStderr();
    prepareSkinnedModel(model, meshes, "chicken.glb");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "Error: chicken.glb has no skin; its skinned instances are drawn standing still, bound to one "
                   "joint\n");
    for (const GeometryData& mesh : meshes) {
        EXPECT_EQ(mesh.jointIndices, std::vector<glm::ivec4>(3, glm::ivec4(0)));
        EXPECT_EQ(mesh.jointWeights, std::vector<glm::vec4>(3, glm::vec4(1, 0, 0, 0)));
    }
    // What the frame loop does every frame: the clips (there are none) and then the joints, posed
    // with the instance's model matrix, which is then all the skinning does.
    ASSERT_NE(model.skeleton, nullptr);
    ASSERT_NE(model.animations, nullptr);
    ASSERT_EQ(model.skeleton->joints.size(), 1u);
    const glm::mat4 pose = animatedChickenModelMatrix(glm::translate(glm::mat4(1.0f), glm::vec3(3, -1, 2)));
    float dt = 0.1f;
    model.animations->Update(dt, *model.skeleton, 5);
    model.skeleton->Update(pose);
    expectMatrixNear(model.skeleton->finalJointMatrices.at(0), pose, 1e-6f);
    std::vector<JointRecord> joints;
    EXPECT_EQ(joints[appendSkeleton(joints, model.skeleton->finalJointMatrices)].jointMatrix, pose);
}

TEST(SkinnedModel, ASkinIsKeptAndOnlyTooManyJointsAreReportedOnce)
{
    for (const size_t joints : {size_t(2), size_t(kMaxSkeletonJoints), size_t(kMaxSkeletonJoints + 3)}) {
        SCOPED_TRACE(joints);
        ModelData model;
        model.skeleton = std::make_shared<RuzAdorirUzizoz::Armature::Skeleton>();
        model.skeleton->joints.resize(joints);
        model.animations = std::make_shared<RuzAdorirUzizoz::SkeletalAnimations>();
        const auto skeleton = model.skeleton;
        GeometryData skinned = triangleWithoutJoints();
        skinned.jointIndices.assign(3, glm::ivec4(1, 0, 0, 0));
        skinned.jointWeights.assign(3, glm::vec4(0.5f, 0.5f, 0, 0));
        std::vector<GeometryData> meshes = {skinned, triangleWithoutJoints()};

        testing::internal::CaptureStderr();
        prepareSkinnedModel(model, meshes, "chicken.glb");
        const std::string err = testing::internal::GetCapturedStderr();

        EXPECT_EQ(model.skeleton, skeleton);
        EXPECT_EQ(meshes[0].jointIndices, skinned.jointIndices);
        EXPECT_EQ(meshes[0].jointWeights, skinned.jointWeights);
        // A mesh of the file that its skin does not reach follows the first joint.
        EXPECT_EQ(meshes[1].jointWeights, std::vector<glm::vec4>(3, glm::vec4(1, 0, 0, 0)));
        if (joints > kMaxSkeletonJoints) {
            EXPECT_EQ(err, "Error: The skin of chicken.glb has 61 joints; the skinned shader holds 58, so vertices "
                           "bound to joints past joint 57 follow that one\n");
        } else {
            EXPECT_EQ(err, "");
        }
    }
}

TEST(ViewVolume, ASphereIsDroppedOnlyWhenWhollyOutsideOnePlane)
{
    // The game's projection (depth -1..1, no y flip), eye at the origin looking down -z.
    const glm::mat4 viewProjection = glm::perspectiveRH_NO(glm::radians(45.0f), 1.0f, 0.1f, 100.0f);
    const ViewVolume volume = viewVolumeOf(viewProjection);
    const MeshBounds unit{glm::vec3(0.0f), 0.5f};
    struct Case {
        const char* what;
        glm::vec3 at;
        float margin;
        bool visible;
    };
    const Case cases[] = {
        {"straight ahead", {0, 0, -10}, 0.0f, true},
        {"behind the eye", {0, 0, 10}, 0.0f, false},
        {"far to the left", {-10, 0, -10}, 0.0f, false},
        {"far above", {0, 10, -10}, 0.0f, false},
        {"beyond the far plane", {0, 0, -101}, 0.0f, false},
        // tan(22.5 degrees) x 10 = 4.14: the edge of view at 10 units ahead.
        {"just past the right edge, sphere reaching in", {4.5f, 0, -10}, 0.0f, true},
        {"past the right edge by more than the radius", {5.0f, 0, -10}, 0.0f, false},
        {"the same, with a margin that reaches in", {5.0f, 0, -10}, 0.5f, true},
        {"the eye inside the sphere", {0, 0, 0.3f}, 0.0f, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mayBeVisible(volume, glm::translate(glm::mat4(1.0f), c.at), unit, c.margin), c.visible) << c.what;
    }
    // The sphere moves and grows with the model matrix: a box at a tenth of its size sits in
    // view where its centre, not the model's origin, is.
    const MeshBounds offCentre = boundsOf({{95, -1, -1}, {105, 1, 1}});
    EXPECT_FLOAT_EQ(offCentre.centre.x, 100.0f);
    const glm::mat4 tenth = glm::scale(glm::translate(glm::mat4(1.0f), {-10, 0, -10}), glm::vec3(0.1f));
    EXPECT_TRUE(mayBeVisible(volume, tenth, offCentre));  // centre at (0, 0, -10)
    EXPECT_FALSE(mayBeVisible(volume, glm::mat4(1.0f), offCentre));
    EXPECT_FLOAT_EQ(boundsOf({}).radius, 0.0f);
}

TEST(GeometryShare, CopiesOfAMeshShareOneUploadAndTheLastCopyDestroysIt)
{
    uintptr_t next = 1;
    std::vector<VkBuffer> destroyed;
    GeometryShare share(
        [&](const GeometryData&) { return GeometryBuffers{.positionsBuffer = fakeHandle<VkBuffer>(next++)}; },
        [&](const GeometryBuffers& buffers) { destroyed.push_back(buffers.positionsBuffer); });
    GeometryData wing, body;
    const GeometryBuffers first = share.upload(wing);
    EXPECT_EQ(share.upload(wing).positionsBuffer, first.positionsBuffer);
    EXPECT_EQ(share.upload(wing).positionsBuffer, first.positionsBuffer);
    const GeometryBuffers other = share.upload(body);
    EXPECT_NE(other.positionsBuffer, first.positionsBuffer);
    EXPECT_EQ(share.buffersAlive(), 2u);

    // The record changed (scaled in place): the next copies get buffers of their own.
    share.forgetSources();
    const GeometryBuffers scaled = share.upload(wing);
    EXPECT_NE(scaled.positionsBuffer, first.positionsBuffer);

    for (int copy = 0; copy < 2; ++copy) share.release(first);
    EXPECT_TRUE(destroyed.empty()) << "a third copy still draws with them";
    share.release(first);
    share.release(other);
    share.release(scaled);
    EXPECT_EQ(destroyed, (std::vector<VkBuffer>{first.positionsBuffer, other.positionsBuffer, scaled.positionsBuffer}));
    EXPECT_EQ(share.buffersAlive(), 0u);

    // Buffers it never handed out (an empty upload, or another's) go at once.
    share.release(GeometryBuffers{});
    EXPECT_EQ(destroyed.size(), 4u);
}

}  // namespace
