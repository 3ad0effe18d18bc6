#pragma once
// The scene's rendering set-up on top of Tavrin: the thirteen object pipelines, the descriptor
// pool and layouts, the light buffers, the light-space matrix and the shadow map (its pieces in
// ShadowMap.h). The game assembly calls the create functions in the order they are declared here
// and the destroy functions in the order of its teardown (declared below them).
#include <array>
#include <cstdint>
#include <vector>

#include <glm/glm.hpp>
#include <vulkan/vulkan_core.h>

#include <tavrin/Geometry.h>
#include <tavrin/Tavrin.h>

#include "render/CopyBuffers.h"
#include "render/ShadowMap.h"

// Variant index = wireframe mode × 3 + culling mode.
inline constexpr int kPipelineVariantCount = 6;

struct SceneRenderResources {
    VkDevice device = VK_NULL_HANDLE;  // stored by the first create call that needs it
    VkPhysicalDevice physicalDevice = VK_NULL_HANDLE;
    VkExtent2D extent = {0, 0};  // the swapchain's extent, which the object pipelines draw at (follows a resize)

    std::vector<VkDescriptorSetLayoutBinding> objectBindings;   // static and outline pipelines
    std::vector<VkDescriptorSetLayoutBinding> skinnedBindings;  // skinned pipelines
    VkPipeline outlinePipeline = VK_NULL_HANDLE;
    std::array<VkPipeline, kPipelineVariantCount> staticPipelines{};   // by variant index
    std::array<VkPipeline, kPipelineVariantCount> skinnedPipelines{};  // by variant index

    VkDescriptorPool descriptorPool = VK_NULL_HANDLE;
    VkDescriptorSetLayout staticLayout = VK_NULL_HANDLE;
    VkDescriptorSetLayout skinnedLayout = VK_NULL_HANDLE;

    VkBuffer dirLightBuffer = VK_NULL_HANDLE;      // ub_dirlight, 32 bytes
    VkBuffer pointLightBuffer = VK_NULL_HANDLE;    // ub_pointlight, 48 bytes
    VkBuffer shadowMatrixBuffer = VK_NULL_HANDLE;  // ub_shadowMatrix, 64 bytes
    glm::mat4 lightSpaceMatrix = glm::mat4(1.0f);
    CopyBuffers copies;  // the frame's uniforms, per-copy records and joints (CopyBuffers.h)

    ShadowMapResources shadow;

    VkCommandPool uploadCommandPool = VK_NULL_HANDLE;  // texture uploads
    VkCommandPool shadowCommandPool = VK_NULL_HANDLE;
    VkCommandBuffer shadowCommandBuffer = VK_NULL_HANDLE;  // recorded once, submitted while the map is stale
};

// How many meshes the scene places: sizes the descriptor pool.
struct SceneMeshCounts {
    size_t farmMeshes = 0;
    size_t chickenMeshes = 0;
    size_t squirrelMeshes = 0;
    int staticChickens = 0;
    int animatedChickens = 0;
    int squirrels = 0;
};

// ---- Pure pieces (no device needed) ------------------------------------------------------------
int pipelineVariantIndex(int wireframeMode, int cullingMode);
VkPolygonMode polygonModeForIndex(int wireframeMode);
VkCullModeFlags cullModeForIndex(int cullingMode);
// The first `streamCount` vertex streams, one buffer binding per attribute (see ShaderInterface.h).
std::vector<VkVertexInputBindingDescription> vertexBindingList(uint32_t streamCount);
std::vector<VkVertexInputAttributeDescription> vertexAttributeList(uint32_t streamCount);
std::vector<VkDescriptorSetLayoutBinding> objectBindingList();
std::vector<VkDescriptorSetLayoutBinding> skinnedBindingList();
std::vector<VkDescriptorSetLayoutBinding> shadowBindingList();
uint32_t countSceneMeshes(const SceneMeshCounts& counts);
// Orthographic light looking straight down on the farm's raw (model-space) vertex bounds.
glm::mat4 computeLightSpaceMatrix(const std::vector<GeometryData>& farmMeshes);
// The words of a SPIR-V file's bytes; empty when they cannot be a module (no whole 32-bit words,
// or a first word that is not the SPIR-V magic number).
std::vector<uint32_t> spirvWordsOf(const std::vector<char>& bytes);

// ---- Assembly steps, in order ------------------------------------------------------------------
// The thirteen object pipelines. Starting builds them on a thread of their own (see
// tvrStartGraphicsPipelines), so the models and the physics can be set up meanwhile; nothing may
// record with them before they are finished. createScenePipelines does both at once.
TvrPipelineBatch startScenePipelines(SceneRenderResources& scene, VkExtent2D extent);
void finishScenePipelines(SceneRenderResources& scene, TvrPipelineBatch& batch);
void createScenePipelines(SceneRenderResources& scene, VkExtent2D extent);
void createDescriptorPoolAndLayouts(SceneRenderResources& scene, VkDevice device, uint32_t meshTotal);
void createLightBuffers(SceneRenderResources& scene, VkDevice device, const std::vector<GeometryData>& farmMeshes);
void createShadowMap(SceneRenderResources& scene, VkDevice device, VkPhysicalDevice physicalDevice);
// Both pools may reset their buffers; allocates the one shadow command buffer.
void createCommandPools(SceneRenderResources& scene, VkDevice device, uint32_t queueFamilyIndex);

// ---- Teardown steps, in order (the device must be idle) ---------------------------------------
void destroyDescriptorPoolAndLayouts(SceneRenderResources& scene);  // static, skinned, shadow layouts; pool
// (model instances go here: destroyModelInstance)
void destroyShadowShaderModule(SceneRenderResources& scene);
void destroyLightBuffers(SceneRenderResources& scene);  // point light, directional light, light-space matrix
// (textures go here: destroyTextures)
void destroyCommandPools(SceneRenderResources& scene);    // upload pool; shadow buffer and its pool
void destroyScenePipelines(SceneRenderResources& scene);  // outline, static, skinned; shadow pipeline
void destroyShadowMap(SceneRenderResources& scene);       // sampler, view, image, memory, framebuffer, pass, layout
