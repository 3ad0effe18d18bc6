// Scene rendering on lavapipe: texture upload read back from the GPU, and a small scene put
// together the way the game does it, drawn, and checked pixel by pixel.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "VulkanTestContext.h"
#include "render/RenderToggles.h"
#include "camera/CustomCamera.h"
#include "model/Skeleton.h"
#include "render/ModelInstance.h"
#include "render/RenderSetup.h"
#include "render/SceneRenderer.h"
#include "render/TextureUpload.h"

namespace {

// ---- Texture upload ------------------------------------------------------------------------------

TextureData patternTexture(int32_t width, int32_t height, uint8_t seed)
{
    TextureData texture;
    texture.width = width;
    texture.height = height;
    for (int32_t i = 0; i < width * height * 4; ++i) texture.pixels.push_back(static_cast<uint8_t>(seed + 37 * i));
    return texture;
}

// Draws the texture over the whole frame through its own sampler, one texel per pixel and
// wrapping around (the sampler repeats), and returns the picture. An sRGB swapchain would
// re-encode what the shader writes, so the shader decodes first: the stored bytes are then the
// texture's own, give or take one step of rounding.
class TextureViewer {
public:
    explicit TextureViewer(VulkanTestContext& gpu) : gpu_(gpu)
    {
        const bool srgb =
            gpu.surfaceFormat.format == VK_FORMAT_B8G8R8A8_SRGB || gpu.surfaceFormat.format == VK_FORMAT_R8G8B8A8_SRGB;
        const std::string vertex = R"(#version 450
            void main() {
                vec2 corner = vec2((gl_VertexIndex << 1) & 2, gl_VertexIndex & 2);
                gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
            })";
        const std::string fragment = std::string("#version 450\n#define SRGB ") + (srgb ? "1" : "0") + R"(
            layout(set = 0, binding = 0) uniform sampler2D picture;
            layout(location = 0) out vec4 outColor;
            vec3 decode(vec3 c) {
                return mix(c / 12.92, pow((c + 0.055) / 1.055, vec3(2.4)), greaterThan(c, vec3(0.04045)));
            }
            void main() {
                vec4 texel = texture(picture, gl_FragCoord.xy / vec2(textureSize(picture, 0)));
                outColor = SRGB == 1 ? vec4(decode(texel.rgb), texel.a) : texel;
            })";
        binding_ = {0, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1, VK_SHADER_STAGE_FRAGMENT_BIT, nullptr};
        TvrPipelineDescription description;
        description.vertexShader = vertex.c_str();
        description.fragmentShader = fragment.c_str();
        description.setLayoutBindings = {binding_};
        pipeline_ = tvrCreateGraphicsPipeline(description, true);

        VkDescriptorSetLayoutCreateInfo layoutInfo{};
        layoutInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
        layoutInfo.bindingCount = 1;
        layoutInfo.pBindings = &binding_;
        vkCreateDescriptorSetLayout(gpu.device, &layoutInfo, nullptr, &layout_);
        const VkDescriptorPoolSize size{VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 8};
        VkDescriptorPoolCreateInfo poolInfo{};
        poolInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
        poolInfo.maxSets = 8;
        poolInfo.poolSizeCount = 1;
        poolInfo.pPoolSizes = &size;
        vkCreateDescriptorPool(gpu.device, &poolInfo, nullptr, &pool_);
    }

    ~TextureViewer()
    {
        tvrDisposeGraphicsPipeline(pipeline_);
        vkDestroyDescriptorPool(gpu_.device, pool_, nullptr);
        vkDestroyDescriptorSetLayout(gpu_.device, layout_, nullptr);
    }

    std::vector<uint8_t> show(const GpuTexture& texture)
    {
        VkDescriptorSetAllocateInfo allocateInfo{};
        allocateInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
        allocateInfo.descriptorPool = pool_;
        allocateInfo.descriptorSetCount = 1;
        allocateInfo.pSetLayouts = &layout_;
        VkDescriptorSet set = VK_NULL_HANDLE;
        vkAllocateDescriptorSets(gpu_.device, &allocateInfo, &set);
        const VkDescriptorImageInfo imageInfo{texture.sampler, texture.view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
        VkWriteDescriptorSet write{};
        write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
        write.dstSet = set;
        write.descriptorCount = 1;
        write.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
        write.pImageInfo = &imageInfo;
        vkUpdateDescriptorSets(gpu_.device, 1, &write, 0, nullptr);
        return gpu_.runFrameAndReadBack([&] {
            tvrBindDescriptorSetToPipeline(set, pipeline_);
            tvrCmdBindPipeline(tvrActiveCommandBuffer(), VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline_);
            vkCmdDraw(tvrActiveCommandBuffer(), 3, 1, 0, 0);
        });
    }

private:
    VulkanTestContext& gpu_;
    VkDescriptorSetLayoutBinding binding_{};
    VkPipeline pipeline_ = VK_NULL_HANDLE;
    VkDescriptorSetLayout layout_ = VK_NULL_HANDLE;
    VkDescriptorPool pool_ = VK_NULL_HANDLE;
};

// How many pixels of the frame differ by more than one step from the texture repeated over it.
int mismatchedPixels(const std::vector<uint8_t>& frame, uint32_t frameSize, const TextureData& texture)
{
    int mismatches = 0;
    for (uint32_t y = 0; y < frameSize; ++y) {
        for (uint32_t x = 0; x < frameSize; ++x) {
            const uint8_t* shown = &frame[(size_t(y) * frameSize + x) * 4];
            const uint8_t* texel = &texture.pixels[(size_t(y % uint32_t(texture.height)) * uint32_t(texture.width) +
                                                    x % uint32_t(texture.width)) *
                                                   4];
            for (int c = 0; c < 3; ++c) {
                if (std::abs(int(shown[c]) - int(texel[c])) > 1) {
                    ++mismatches;
                    break;
                }
            }
        }
    }
    return mismatches;
}

VkCommandPool createPool(VulkanTestContext& gpu)
{
    VkCommandPoolCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
    info.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
    info.queueFamilyIndex = gpu.queueFamily;
    VkCommandPool pool = VK_NULL_HANDLE;
    vkCreateCommandPool(gpu.device, &info, nullptr, &pool);
    return pool;
}

TEST(TextureUploadGpu, ThreeTexturesAfterTwoLandAtTwoToFourWithTheirExactPixels)
{
    if (!VulkanTestContext::displayAvailable()) GTEST_SKIP() << "no X display";
    VulkanTestContext gpu({.width = 128, .height = 128, .depth = false});
    const VkCommandPool pool = createPool(gpu);

    ModelData model;
    setVulkanHandles(model, gpu.device, gpu.physicalDevice, pool, gpu.queue);
    model.textures.resize(2);  // two earlier entries (failed uploads keep their place too)

    TextureData white;
    white.width = white.height = 1;
    white.pixels = {0xFF, 0xFF, 0xFF, 0xFF};
    // Odd sizes: rows of 3 and 5 pixels are not a multiple of any natural alignment.
    const std::vector<TextureData> sources = {white, patternTexture(3, 2, 7), patternTexture(5, 3, 90)};
    uploadTextures(model, sources);
    std::optional<TextureViewer> viewer(std::in_place, gpu);

    ASSERT_EQ(model.textures.size(), 5u);
    EXPECT_EQ(model.textures[0].image, VK_NULL_HANDLE);
    EXPECT_EQ(model.textures[1].image, VK_NULL_HANDLE);
    for (size_t i = 0; i < sources.size(); ++i) {
        const GpuTexture& texture = model.textures[2 + i];
        ASSERT_NE(texture.image, VK_NULL_HANDLE);
        EXPECT_NE(texture.memory, VK_NULL_HANDLE);
        EXPECT_NE(texture.view, VK_NULL_HANDLE);
        EXPECT_NE(texture.sampler, VK_NULL_HANDLE);
        EXPECT_EQ(mismatchedPixels(viewer->show(texture), 128, sources[i]), 0) << "texture " << i;
    }

    vkDeviceWaitIdle(gpu.device);
    viewer.reset();
    destroyTextures(model);
    EXPECT_TRUE(model.textures.empty());
    destroyTextures(model);  // a second call finds nothing left to destroy
    EXPECT_TRUE(model.textures.empty());
    vkDestroyCommandPool(gpu.device, pool, nullptr);
    gpu.tearDown();
    // Also catches anything left alive at device destruction.
    EXPECT_TRUE(gpu.validationProblems().empty()) << gpu.validationReport();
}

// ---- A small scene -------------------------------------------------------------------------------

// Appends a triangle wound counter-clockwise when seen from the side `outward` points to, which
// is what glTF promises for front faces.
void addTriangle(GeometryData& mesh, glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 na, glm::vec3 nb, glm::vec3 nc,
                 glm::vec3 outward)
{
    if (glm::dot(glm::cross(b - a, c - a), outward) < 0.0f) {
        std::swap(b, c);
        std::swap(nb, nc);
    }
    const uint32_t first = static_cast<uint32_t>(mesh.positions.size());
    for (auto [p, n] : {std::pair{a, na}, std::pair{b, nb}, std::pair{c, nc}}) {
        mesh.positions.push_back(p);
        mesh.normals.push_back(n);
        mesh.texCoords.push_back(glm::vec2(0.5f));
        mesh.colors.push_back(glm::vec3(1.0f));
    }
    mesh.indices.insert(mesh.indices.end(), {first, first + 1, first + 2});
}

GeometryData box(glm::vec3 low, glm::vec3 high, glm::vec4 colour)
{
    GeometryData mesh;
    mesh.baseColorFactor = colour;
    const glm::vec3 centre = (low + high) * 0.5f;
    const glm::vec3 half = (high - low) * 0.5f;
    for (int axis = 0; axis < 3; ++axis) {
        for (float side : {-1.0f, 1.0f}) {
            glm::vec3 n(0.0f);
            n[axis] = side;
            glm::vec3 u(0.0f), v(0.0f);
            u[(axis + 1) % 3] = half[(axis + 1) % 3];
            v[(axis + 2) % 3] = half[(axis + 2) % 3];
            const glm::vec3 c = centre + n * half[axis];
            addTriangle(mesh, c - u - v, c + u - v, c + u + v, n, n, n, n);
            addTriangle(mesh, c - u - v, c + u + v, c - u + v, n, n, n, n);
        }
    }
    return mesh;
}

// Centred `lift` above the model origin, as an animal stands with its feet at the origin.
GeometryData sphere(float radius, glm::vec4 colour, float lift = 0.0f)
{
    GeometryData mesh;
    mesh.baseColorFactor = colour;
    constexpr int kRings = 16, kSegments = 24;
    const auto point = [&](int ring, int segment) {
        const float theta = glm::pi<float>() * ring / kRings;
        const float phi = glm::two_pi<float>() * segment / kSegments;
        return glm::vec3(std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi));
    };
    for (int ring = 0; ring < kRings; ++ring) {
        for (int segment = 0; segment < kSegments; ++segment) {
            const glm::vec3 a = point(ring, segment), b = point(ring + 1, segment), c = point(ring + 1, segment + 1),
                            d = point(ring, segment + 1);
            const glm::vec3 up(0.0f, lift, 0.0f);
            if (ring + 1 < kRings)
                addTriangle(mesh, a * radius + up, b * radius + up, c * radius + up, a, b, c, a + b + c);
            if (ring > 0) addTriangle(mesh, a * radius + up, c * radius + up, d * radius + up, a, c, d, a + c + d);
        }
    }
    return mesh;
}

struct Pixel {
    int r, g, b;
};

class SceneGpu : public testing::Test {
protected:
    static constexpr uint32_t kSize = 256;

    void SetUp() override
    {
        if (!VulkanTestContext::displayAvailable()) GTEST_SKIP() << "no X display";
        gpu = std::make_unique<VulkanTestContext>(VulkanTestOptions{.width = kSize, .height = kSize, .depth = true});
        physics = std::make_unique<PhysicsEngine>();

        // The farm, in its own model space (+y up): a ground square, a slab floating 3 to 4
        // units above it, so the sun throws the slab's shadow straight down onto the ground, and
        // a post standing on the ground.
        farm = {box({-10, -0.5f, -10}, {10, 0, 10}, {0.3f, 0.7f, 0.3f, 1}),
                box({-1, 3, -1}, {1, 4, 1}, {0.8f, 0.2f, 0.2f, 1}), box(kPostLow, kPostHigh, {0.5f, 0.35f, 0.2f, 1})};
        // A round half-unit "chicken" standing on its feet, like the real animals.
        chicken = {sphere(0.25f, {0.9f, 0.9f, 0.9f, 1}, 0.25f)};
        GeometryData skinned = sphere(0.25f, {0.2f, 0.3f, 0.9f, 1});
        skinned.jointIndices.assign(skinned.positions.size(), glm::ivec4(0));
        skinned.jointWeights.assign(skinned.positions.size(), glm::vec4(1, 0, 0, 0));
        animatedMeshes = {skinned};

        // The game's assembly order.
        createScenePipelines(scene, {gpu->options.width, gpu->options.height});
        const uint32_t meshTotal = countSceneMeshes(
            {.farmMeshes = farm.size(), .chickenMeshes = 1, .staticChickens = 2, .animatedChickens = 1});
        createDescriptorPoolAndLayouts(scene, gpu->device, meshTotal);
        createCopyBuffers(scene.copies, gpu->device, meshTotal, 1);
        createLightBuffers(scene, gpu->device, farm);
        createShadowMap(scene, gpu->device, gpu->physicalDevice);
        createCommandPools(scene, gpu->device, gpu->queueFamily);

        setVulkanHandles(staticModel, gpu->device, gpu->physicalDevice, scene.uploadCommandPool, gpu->queue);
        setVulkanHandles(animatedModel, gpu->device, gpu->physicalDevice, scene.uploadCommandPool, gpu->queue);
        TextureData white;
        white.width = white.height = 1;
        white.pixels = {0xFF, 0xFF, 0xFF, 0xFF};
        uploadTextures(staticModel, {white});

        // One joint whose final matrix puts the skinned sphere at world (3, -1, 2); with no
        // animations the per-frame fill leaves it as created.
        animatedModel.skeleton = std::make_shared<RuzAdorirUzizoz::Armature::Skeleton>();
        animatedModel.skeleton->joints.resize(1);
        animatedModel.skeleton->finalJointMatrices = {glm::translate(glm::mat4(1.0f), kSkinnedCentre)};

        const InstanceContext context = makeInstanceContext(scene, staticModel, *physics, meshSets);
        staticInstances.push_back(createStaticModelInstance(context, kNameFarm, farm, {0, 0, 0}, false, false, false,
                                                            0.1f, scene.dirLightBuffer, scene.pointLightBuffer,
                                                            scene.shadowMatrixBuffer));
        staticInstances.push_back(createStaticModelInstance(context, kNameChicken, chicken, kChickenFeet, true, true,
                                                            false, 0.1f, scene.dirLightBuffer, scene.pointLightBuffer,
                                                            scene.shadowMatrixBuffer));
        animatedInstances.push_back(createSkinnedModelInstance(context, kNameAnimated, animatedMeshes, kSkinnedCentre,
                                                               true, true, 0.1f, scene.dirLightBuffer,
                                                               scene.pointLightBuffer, scene.shadowMatrixBuffer));
        recordShadowCommandBuffer(scene, staticInstances);
    }

    void TearDown() override
    {
        if (!gpu) return;
        // The game's teardown order, after the device is idle.
        vkDeviceWaitIdle(gpu->device);
        destroyDescriptorPoolAndLayouts(scene);
        for (auto* list : {&staticInstances, &animatedInstances}) {
            for (ModelInstance& instance : *list) destroyModelInstance(instance, *physics);
        }
        destroyMeshSets(meshSets);
        destroyCopyBuffers(scene.copies);
        destroyShadowShaderModule(scene);
        destroyLightBuffers(scene);
        destroyTextures(staticModel);
        destroyTextures(animatedModel);
        destroyCommandPools(scene);
        destroyScenePipelines(scene);
        destroyShadowMap(scene);
        gpu->tearDown();
        // Every message of the run, including objects still alive when the device went away.
        EXPECT_TRUE(gpu->validationProblems().empty()) << gpu->validationReport();
    }

    // One frame as the game draws it: fill, shadow pass (while stale), main pass; the picture read back.
    std::vector<uint8_t> drawFrame(const CustomCamera& camera, const RenderToggles& toggles)
    {
        fillFrameUniforms(0.016f, 1.0f, scene, camera, toggles, *physics, staticInstances, animatedInstances,
                          animatedModel, draws);
        finishShadowPass(scene, gpu->queue);
        return gpu->runFrameAndReadBack([&] { recordMainPass(scene, toggles, draws); });
    }

    // The same frame, giving what the main pass counted instead of the picture.
    MainPassCounts countFrame(const CustomCamera& camera)
    {
        fillFrameUniforms(0.016f, 1.0f, scene, camera, RenderToggles{}, *physics, staticInstances, animatedInstances,
                          animatedModel, draws);
        finishShadowPass(scene, gpu->queue);
        MainPassCounts counts;
        gpu->runFrameAndReadBack([&] { counts = recordMainPass(scene, RenderToggles{}, draws); });
        return counts;
    }

    static CustomCamera cameraAt(glm::vec3 eye, float yaw, float pitch)
    {
        CustomCamera camera(eye);
        camera.yaw = yaw;
        camera.pitch = pitch;
        camera.viewportWidth = camera.viewportHeight = float(kSize);
        camera.recomputeBasis();
        return camera;
    }

    static Pixel pixelAt(const std::vector<uint8_t>& image, const CustomCamera& camera, glm::vec3 world)
    {
        const glm::vec4 clip = camera.viewProjectionMatrix() * glm::vec4(world, 1.0f);
        const glm::vec2 ndc = glm::vec2(clip) / clip.w;
        // Vulkan puts ndc y = -1 on the top row, which is where the read-back rows start.
        const int x = std::clamp(int((ndc.x * 0.5f + 0.5f) * kSize), 0, int(kSize) - 1);
        const int y = std::clamp(int((ndc.y * 0.5f + 0.5f) * kSize), 0, int(kSize) - 1);
        const uint8_t* p = &image[(size_t(y) * kSize + size_t(x)) * 4];
        return {p[0], p[1], p[2]};
    }

    static constexpr glm::vec3 kPostLow{-6.0f, 0.0f, -6.0f};  // farm model space
    static constexpr glm::vec3 kPostHigh{-5.0f, 2.0f, -5.0f};
    static constexpr glm::vec3 kChickenFeet{-3.0f, -0.75f, 2.0f};
    static constexpr glm::vec3 kChickenCentre{-3.0f, -1.0f, 2.0f};  // model up is world -y
    static constexpr glm::vec3 kSkinnedCentre{3.0f, -1.0f, 2.0f};

    std::unique_ptr<VulkanTestContext> gpu;
    std::unique_ptr<PhysicsEngine> physics;
    std::vector<GeometryData> farm, chicken, animatedMeshes;
    SceneRenderResources scene;
    ModelData staticModel, animatedModel;
    std::vector<ModelInstance> staticInstances, animatedInstances;
    MeshSetShare meshSets;
    FrameDraws draws;
};

TEST_F(SceneGpu, SunShadowFallsStraightDownAndBothChickensAreDrawn)
{
    // From above and in front, looking down at the world origin.
    const CustomCamera camera = cameraAt({0, -8, 6}, -90.0f, glm::degrees(std::asin(0.8f)));
    const std::vector<uint8_t> image = drawFrame(camera, RenderToggles{});

    // The ground right under the slab is in its shadow; ground away from it is in the sun. The
    // shadow pass saw the farm's model space, so this only works if the lookup maps world back.
    const Pixel shaded = pixelAt(image, camera, {0, 0, 0});
    const Pixel sunny = pixelAt(image, camera, {3, 0, 0});
    EXPECT_GT(sunny.g, 2 * shaded.g) << "shaded " << shaded.g << ", sunny " << sunny.g;
    EXPECT_GT(sunny.g, sunny.r);  // green ground
    // The ground just outside the slab's shadow is lit as well: no shadow smeared beyond its edge.
    const Pixel besideShadow = pixelAt(image, camera, {0, 0, 1.6f});
    EXPECT_GT(besideShadow.g, 2 * shaded.g);

    // The static chicken (white) and the skinned one (blue) where they were placed.
    const Pixel white = pixelAt(image, camera, kChickenCentre + glm::vec3(0, -0.24f, 0));
    EXPECT_GT(white.r, sunny.r);
    EXPECT_GT(white.b, sunny.b);
    const Pixel blue = pixelAt(image, camera, kSkinnedCentre + glm::vec3(0, -0.24f, 0));
    EXPECT_GT(blue.b, blue.r + 40);
    EXPECT_GT(blue.b, blue.g + 20);
}

TEST_F(SceneGpu, ShadowMapIsDrawnOnceAndKeptUntilThePassIsRecordedAgain)
{
    using State = ShadowMapResources::State;
    const CustomCamera camera = cameraAt({0, -8, 6}, -90.0f, glm::degrees(std::asin(0.8f)));
    EXPECT_EQ(scene.shadow.state, State::Stale) << "a new map holds nothing";
    // Started at assembly without a wait; the first frame waits for it.
    EXPECT_TRUE(startShadowPass(scene, gpu->queue));
    EXPECT_EQ(scene.shadow.state, State::Drawing);
    EXPECT_FALSE(startShadowPass(scene, gpu->queue)) << "a map already drawing is not submitted again";
    const std::vector<uint8_t> first = drawFrame(camera, RenderToggles{});
    EXPECT_EQ(scene.shadow.state, State::Ready);

    // Later frames draw no map and sample the one the first frame left: the same picture,
    // shadow included.
    EXPECT_FALSE(finishShadowPass(scene, gpu->queue));
    const std::vector<uint8_t> later = drawFrame(camera, RenderToggles{});
    EXPECT_EQ(later, first);
    const Pixel shaded = pixelAt(later, camera, {0, 0, 0});
    const Pixel sunny = pixelAt(later, camera, {3, 0, 0});
    EXPECT_GT(sunny.g, 2 * shaded.g) << "shaded " << shaded.g << ", sunny " << sunny.g;

    // A new recording may draw something else: the next frame draws the map again, and waits.
    recordShadowCommandBuffer(scene, staticInstances);
    EXPECT_EQ(scene.shadow.state, State::Stale);
    EXPECT_TRUE(finishShadowPass(scene, gpu->queue));
    EXPECT_EQ(scene.shadow.state, State::Ready);
    EXPECT_EQ(drawFrame(camera, RenderToggles{}), first);
}

TEST_F(SceneGpu, ShadowMapHoldsWhatStandsOnTheGroundButNotTheGroundItself)
{
    drawFrame(cameraAt({0, -8, 6}, -90.0f, 60.0f), RenderToggles{});

    // Paints the shadow map over the frame through the scene's own shadow descriptor set: red
    // where the shadow pass stored a depth, black where the map still holds its clear value.
    const std::string vertex = R"(#version 450
        void main() {
            vec2 corner = vec2((gl_VertexIndex << 1) & 2, gl_VertexIndex & 2);
            gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
        })";
    const std::string fragment = std::string("#version 450\n#define FRAME ") + std::to_string(kSize) + R"(.0
        layout(set = 0, binding = 1) uniform sampler2D shadowMap;
        layout(location = 0) out vec4 outColor;
        void main() {
            ivec2 texel = ivec2(gl_FragCoord.xy / FRAME * vec2(textureSize(shadowMap, 0)));
            outColor = vec4(texelFetch(shadowMap, texel, 0).r < 1.0 ? 1.0 : 0.0, 0.0, 0.0, 1.0);
        })";
    TvrPipelineDescription description;
    description.vertexShader = vertex.c_str();
    description.fragmentShader = fragment.c_str();
    description.setLayoutBindings = {
        {0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1, VK_SHADER_STAGE_VERTEX_BIT, nullptr},
        {1, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1, VK_SHADER_STAGE_FRAGMENT_BIT, nullptr}};
    const VkPipeline viewer = tvrCreateGraphicsPipeline(description, true);
    const std::vector<uint8_t> map = gpu->runFrameAndReadBack([&] {
        tvrBindDescriptorSetToPipeline(scene.shadow.descriptorSet, viewer);
        tvrCmdBindPipeline(tvrActiveCommandBuffer(), VK_PIPELINE_BIND_POINT_GRAPHICS, viewer);
        vkCmdDraw(tvrActiveCommandBuffer(), 3, 1, 0, 0);
    });
    tvrDisposeGraphicsPipeline(viewer);

    // Where a farm-model point lands in the map, as the shadow pass projects it.
    const auto storedDepthAt = [&](glm::vec3 model) {
        const glm::vec4 clip = scene.lightSpaceMatrix * glm::vec4(model, 1.0f);
        const int x = std::clamp(int((clip.x * 0.5f + 0.5f) * kSize), 0, int(kSize) - 1);
        const int y = std::clamp(int((clip.y * 0.5f + 0.5f) * kSize), 0, int(kSize) - 1);
        return map[(size_t(y) * kSize + size_t(x)) * 4] > 128;
    };
    EXPECT_TRUE(storedDepthAt({0, 4, 0})) << "the floating slab casts";
    EXPECT_TRUE(storedDepthAt((kPostLow + kPostHigh) * 0.5f)) << "a post standing on the ground casts";
    // The ground lies below the shadow pass's floor: it can shade nothing, and drawing it would
    // fill most of the map every frame.
    for (const glm::vec3 ground : {glm::vec3(5, 0, 5), glm::vec3(-8, 0, 3), glm::vec3(0, 0, -8)})
        EXPECT_FALSE(storedDepthAt(ground)) << ground.x << ", " << ground.z;
}

TEST_F(SceneGpu, GroundTowardsTheLampIsSmoothWithoutSpeckles)
{
    // The lamp stands at the world origin, in the ground's plane, so its light grazes the ground
    // and its highlight, seen from low down across the ground, is where rounding noise in the
    // light's angle would show as speckles.
    const CustomCamera camera = cameraAt({0, -1.2f, 9}, -90.0f, 15.0f);
    const std::vector<uint8_t> image = drawFrame(camera, RenderToggles{});

    const auto screen = [&](glm::vec3 world) {
        const glm::vec4 clip = camera.viewProjectionMatrix() * glm::vec4(world, 1.0f);
        return glm::ivec2((glm::vec2(clip) / clip.w * 0.5f + 0.5f) * float(kSize));
    };
    // A patch of sunlit ground between the camera and the lamp, clear of the chickens.
    const glm::ivec2 low = screen({-2.0f, 0, 6});
    const glm::ivec2 high = screen({2.0f, 0, 1.6f});
    ASSERT_LT(low.x + 8, high.x);
    ASSERT_LT(high.y + 4, low.y);
    int jumps = 0, pixels = 0;
    for (int y = high.y; y <= low.y; ++y) {
        for (int x = low.x; x < high.x; ++x) {
            const uint8_t* p = &image[(size_t(y) * kSize + size_t(x)) * 4];
            const uint8_t* right = p + 4;
            int step = 0;
            for (int c = 0; c < 3; ++c) step = std::max(step, std::abs(int(p[c]) - int(right[c])));
            jumps += step > 2;
            ++pixels;
        }
    }
    EXPECT_EQ(jumps, 0) << "of " << pixels << " pixels";
}

TEST_F(SceneGpu, OutlineRimsTheChickenWithoutCoveringIt)
{
    // Level with the static chicken, 1.5 units in front of it.
    const CustomCamera camera = cameraAt(kChickenCentre + glm::vec3(0, 0, 1.5f), -90.0f, 0.0f);
    const std::vector<uint8_t> image = drawFrame(camera, RenderToggles{});

    const auto isOutline = [](Pixel p) { return p.r > 200 && p.g > 150 && p.b < 150 && p.r - p.b > 100; };
    const Pixel centre = pixelAt(image, camera, kChickenCentre + glm::vec3(0, 0, 0.25f));
    EXPECT_FALSE(isOutline(centre)) << centre.r << " " << centre.g << " " << centre.b;
    // Just outside the silhouette, to the left and right, within the 0.03-unit rim.
    for (float side : {-1.0f, 1.0f}) {
        const Pixel rim = pixelAt(image, camera, kChickenCentre + glm::vec3(side * 0.265f, 0, 0));
        EXPECT_TRUE(isOutline(rim)) << "side " << side << ": " << rim.r << " " << rim.g << " " << rim.b;
        const Pixel beyond = pixelAt(image, camera, kChickenCentre + glm::vec3(side * 0.33f, 0, 0));
        EXPECT_FALSE(isOutline(beyond)) << "side " << side;
    }
}

TEST_F(SceneGpu, OnlyMeshesInViewAreDrawnAndCounted)
{
    // Everything in view: the farm's three meshes, the static chicken with its outline, the
    // skinned chicken.
    const glm::vec3 eye{0, -8, 6};
    const float down = glm::degrees(std::asin(0.8f));
    MainPassCounts counts = countFrame(cameraAt(eye, -90.0f, down));
    EXPECT_EQ(counts.draws, 6);
    EXPECT_EQ(counts.animalsDrawn, 2);
    EXPECT_EQ(counts.animals, 2);

    // Turned round to the sky: no animal is drawn (the ground the eye stands over may be).
    counts = countFrame(cameraAt(eye, 90.0f, -down));
    EXPECT_EQ(counts.animalsDrawn, 0);
    EXPECT_EQ(counts.animals, 2);
    EXPECT_LT(counts.draws, 6);

    // Close to the static chicken: the skinned one stands far to the side, out of view, while
    // the static one and its outline are still drawn (the outline test above sees its pixels).
    counts = countFrame(cameraAt(kChickenCentre + glm::vec3(0, 0, 1.5f), -90.0f, 0.0f));
    EXPECT_EQ(counts.animalsDrawn, 1);
}

TEST_F(SceneGpu, CopiesOfAMeshAreOneDrawEachInItsOwnPlaceWithItsOutline)
{
    // A second static chicken two units to the side of the first: the same set, and (as in the
    // game) the same geometry.
    const glm::vec3 secondFeet = kChickenFeet + glm::vec3(2, 0, 0);
    const InstanceContext context = makeInstanceContext(scene, staticModel, *physics, meshSets);
    const GeometryBuffers firstChicken = staticInstances[1].meshes[0].buffers;
    physics->uploadGeometry = [firstChicken](const GeometryData&) { return firstChicken; };
    // The last of the two chickens to go destroys their buffers.
    auto users = std::make_shared<int>(2);
    physics->destroyGeometry = [users, firstChicken](const GeometryBuffers& buffers) {
        if (buffers.positionsBuffer != firstChicken.positionsBuffer || --*users == 0) destroyGeometryBuffers(buffers);
    };
    staticInstances.push_back(createStaticModelInstance(context, kNameChicken, chicken, secondFeet, true, true, false,
                                                        0.1f, scene.dirLightBuffer, scene.pointLightBuffer,
                                                        scene.shadowMatrixBuffer));
    EXPECT_EQ(staticInstances.back().descriptorSets, staticInstances[1].descriptorSets);

    // Level with both, 2.5 units in front of the point between them.
    const glm::vec3 between = kChickenCentre + glm::vec3(1, 0, 0);
    const CustomCamera camera = cameraAt(between + glm::vec3(0, 0, 2.5f), -90.0f, 0.0f);
    const MainPassCounts counts = countFrame(camera);
    EXPECT_EQ(counts.animalsDrawn, 2);  // the skinned chicken stands out of view
    EXPECT_EQ(counts.animals, 3);
    EXPECT_EQ(draws.animals.size(), 1u);
    EXPECT_EQ(draws.animals.front().count, 2u);

    // Each copy grey-white at its own centre (its side towards the eye gets no sun), rimmed on
    // its outer side, and the sky between them.
    const std::vector<uint8_t> image = drawFrame(camera, RenderToggles{});
    const auto isOutline = [](Pixel p) { return p.r > 200 && p.g > 150 && p.b < 150 && p.r - p.b > 100; };
    for (const float side : {-1.0f, 1.0f}) {
        const glm::vec3 centre = between + glm::vec3(side, 0, 0);
        const Pixel body = pixelAt(image, camera, centre);
        EXPECT_GT(body.r, 40) << "side " << side;
        EXPECT_LT(std::abs(body.r - body.b), 10) << "side " << side;
        const Pixel rim = pixelAt(image, camera, centre + glm::vec3(side * 0.29f, 0, 0));
        EXPECT_TRUE(isOutline(rim)) << "side " << side << ": " << rim.r << " " << rim.g << " " << rim.b;
    }
    const Pixel gap = pixelAt(image, camera, between);
    EXPECT_LT(gap.r, 40);
    EXPECT_GT(gap.b, 200);
}

TEST_F(SceneGpu, OnScreenWindingIsMirroredSoFrontCullingShowsOutsides)
{
    // Normals view, looking at the static chicken along -z: its near side has normal +z (blue
    // high), its far inside has normal -z (blue low).
    const CustomCamera camera = cameraAt(kChickenCentre + glm::vec3(0, 0, 1.5f), -90.0f, 0.0f);
    const glm::vec3 centre = kChickenCentre + glm::vec3(0, 0, 0.25f);
    struct Case {
        int culling;
        bool nearSideVisible;
    };
    for (const Case c : {Case{0, true}, Case{1, false}, Case{2, true}}) {
        RenderToggles toggles;
        toggles.showNormals = true;
        toggles.cullingMode = c.culling;
        const Pixel p = pixelAt(drawFrame(camera, toggles), camera, centre);
        EXPECT_EQ(p.b > 200, c.nearSideVisible) << "culling mode " << c.culling << ": blue " << p.b;
        EXPECT_EQ(p.b < 60, !c.nearSideVisible) << "culling mode " << c.culling << ": blue " << p.b;
    }
}

}  // namespace
