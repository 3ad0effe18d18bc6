#pragma once
// The sun's shadow map: a D16 depth image the shadow pass draws the farm into from above, with its
// sampler, render pass, framebuffer, descriptor set and depth-only pipeline. RenderSetup's
// createShadowMap and teardown steps call these; nothing else needs to.
#include <cstdint>

#include <vulkan/vulkan_core.h>

inline constexpr uint32_t kShadowMapSize = 4096;

struct ShadowMapResources {
    VkImage image = VK_NULL_HANDLE;  // D16, kShadowMapSize²
    VkDeviceMemory memory = VK_NULL_HANDLE;
    VkImageView view = VK_NULL_HANDLE;
    VkSampler sampler = VK_NULL_HANDLE;
    VkRenderPass renderPass = VK_NULL_HANDLE;
    VkFramebuffer framebuffer = VK_NULL_HANDLE;
    VkDescriptorSetLayout descriptorSetLayout = VK_NULL_HANDLE;
    VkDescriptorSet descriptorSet = VK_NULL_HANDLE;  // freed with the pool
    VkPipelineLayout pipelineLayout = VK_NULL_HANDLE;
    VkShaderModule shaderModule = VK_NULL_HANDLE;  // shadow.vert.spv
    VkPipeline pipeline = VK_NULL_HANDLE;          // our own, not hot-reloaded
    // Stale while the map does not hold what the recorded shadow pass draws: a new image has no
    // contents, a new recording may draw something else. Nothing else makes it stale: the farm and
    // the sun never move, a renewed swapchain or an idle device leaves the image as it is, and hot
    // reload does not touch the shadow pipeline. Drawing: submitted, not yet waited for.
    enum class State { Stale, Drawing, Ready };
    State state = State::Stale;
};

// Image and sampler, render pass and framebuffer, the descriptor set (allocated from `pool`,
// reading the light-space matrix from `matrixBuffer`) and pipeline layout, the shader module and
// the pipeline, in that order. A piece that fails is reported and left null; the shadow pass then
// only clears the map.
void createShadowMapResources(ShadowMapResources& shadow, VkDevice device, VkPhysicalDevice physicalDevice,
                              VkDescriptorPool pool, VkBuffer matrixBuffer);

// Teardown pieces, called where the scene's teardown order puts them (the device must be idle).
void destroyShadowSetLayout(ShadowMapResources& shadow, VkDevice device);  // the set goes with the pool
void destroyShadowModule(ShadowMapResources& shadow, VkDevice device);
void destroyShadowPipeline(ShadowMapResources& shadow, VkDevice device);
// Sampler, view, image, memory, framebuffer, pass, pipeline layout; the map is stale again.
void destroyShadowImageAndPass(ShadowMapResources& shadow, VkDevice device);
