#pragma once
// Small stateless helpers for work outside the frame loop: copies into and out of images and
// buffers during start-up, frame captures and tests. They need no framework state, only the
// handles they are given.
#include <cstdint>
#include <functional>

#include <vulkan/vulkan_core.h>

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
