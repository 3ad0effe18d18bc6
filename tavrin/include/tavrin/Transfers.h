#pragma once
// Small stateless helpers for the application's own images and for work outside the frame loop:
// image views, samplers and layout barriers, and copies into and out of images and buffers during
// start-up, frame captures and tests. They need no framework state, only the handles they are given.
#include <cstdint>
#include <functional>

#include <vulkan/vulkan_core.h>

// A 2D view of mip 0, layer 0 of `image` with the identity swizzle. `view` is null unless the
// result is VK_SUCCESS.
VkResult tvrCreateImageView2D(VkDevice device, VkImage image, VkFormat format, VkImageAspectFlags aspect,
                              VkImageView* view);

// What differs between the samplers the game makes; the rest is fixed: no anisotropy, no depth
// comparison, no LOD bias, normalised coordinates, opaque white beyond a clamped border.
struct TvrSamplerDescription {
    VkFilter filter = VK_FILTER_LINEAR;  // magnification and minification alike
    VkSamplerMipmapMode mipmapMode = VK_SAMPLER_MIPMAP_MODE_LINEAR;
    VkSamplerAddressMode addressMode = VK_SAMPLER_ADDRESS_MODE_REPEAT;  // u, v and w alike
    float maxLod = 0.0f;
};
// `sampler` is null unless the result is VK_SUCCESS.
VkResult tvrCreateSampler(VkDevice device, const TvrSamplerDescription& description, VkSampler* sampler);

// Records a layout transition of mip 0, layer 0 of `image` (queue family ownership unchanged).
void tvrCmdImageLayoutBarrier(VkCommandBuffer commandBuffer, VkImage image, VkImageAspectFlags aspect,
                              VkImageLayout oldLayout, VkImageLayout newLayout, VkAccessFlags srcAccess,
                              VkAccessFlags dstAccess, VkPipelineStageFlags srcStage, VkPipelineStageFlags dstStage);

// Which step of a one-shot submission failed, so callers can word their own message.
enum class TvrOneShotStep { None, Allocate, Begin, End, Submit };
struct TvrOneShotResult {
    TvrOneShotStep failedStep = TvrOneShotStep::None;
    VkResult result = VK_SUCCESS;  // the failing call's result
    bool ok() const { return failedStep == TvrOneShotStep::None; }
};

// Allocates one primary command buffer from `pool`, begins it for one submission, lets `record`
// fill it, ends and submits it (no semaphores, no fence), waits until the queue is idle and frees
// the buffer again, also when a step failed after the allocation. The wait itself is not checked:
// a lost device shows up at the next call that is.
TvrOneShotResult tvrSubmitOneShotCommands(VkDevice device, VkCommandPool pool, VkQueue queue,
                                          const std::function<void(VkCommandBuffer)>& record);
