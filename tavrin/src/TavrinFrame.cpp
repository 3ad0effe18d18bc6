// One frame: acquire, record, submit, present, with exactly one frame in flight.
//
// The swapchain semaphores ride on two submissions without command buffers (one waiting for
// the acquired image, one signalling for presentation), so the game's own submission needs none
// and queue order makes them cover everything submitted in between.
#include <algorithm>
#include <cstdint>
#include <limits>

#include <GLFW/glfw3.h>
#include <vulkan/vulkan.hpp>

#include "TavrinState.h"
#include "tavrin/Report.h"
#include "tavrin/Tavrin.h"

namespace {

constexpr uint64_t kNoTimeout = std::numeric_limits<uint64_t>::max();

}  // namespace

double tvrAcquireNextFrame()
{
    TavrinState& state = tvrState();
    if (!state.initialized) tvrFatalExit(kNotInitializedForUse);

    tvrProcessDeferredPipelineDestruction(false);
    ++state.frameNumber;
    state.currentSyncSlot = 0;
    const double start = glfwGetTime();

    VkFence fence = *state.frameFence;
    tvrCheck(vkWaitForFences(state.device, 1, &fence, VK_TRUE, kNoTimeout));

    // The fence is reset only once an image was acquired: a frame skipped for an out-of-date
    // swapchain must leave it signalled, or the next acquire would wait for ever.
    uint32_t imageIndex = 0;
    const VkResult acquired = vkAcquireNextImageKHR(state.device, state.swapchain, kNoTimeout, *state.imageAvailable,
                                                    VK_NULL_HANDLE, &imageIndex);
    if (acquired == VK_ERROR_OUT_OF_DATE_KHR) {
        state.swapchainOutOfDate = true;
        return glfwGetTime() - start;
    }
    // Anything else that is not a success is as fatal as it always was.
    if (acquired != VK_SUCCESS && acquired != VK_SUBOPTIMAL_KHR)
        vk::throwResultException(static_cast<vk::Result>(acquired), "vk::Device::acquireNextImageKHR");
    // A suboptimal image is still drawn and presented; the swapchain is renewed after it.
    state.suboptimalImage = acquired == VK_SUBOPTIMAL_KHR;
    state.currentImageIndex = imageIndex;

    tvrCheck(vkResetFences(state.device, 1, &fence));
    // The fence just reset no longer guards any image; forget that before waiting on images.
    for (int32_t& slot : state.imagesInFlight) {
        if (slot == state.currentSyncSlot) {
            slot = -1;
            break;
        }
    }
    if (state.imagesInFlight[state.currentImageIndex] >= 0)
        tvrCheck(vkWaitForFences(state.device, 1, &fence, VK_TRUE, kNoTimeout));

    const vk::Semaphore waitSemaphore = *state.imageAvailable;
    const vk::PipelineStageFlags waitStages(state.frameStartWaitStages);
    vk::SubmitInfo waitForImage;
    waitForImage.setWaitSemaphores(waitSemaphore);
    waitForImage.setWaitDstStageMask(waitStages);
    vk::Queue(state.queue).submit(waitForImage);

    return glfwGetTime() - start;
}

void tvrStartRecordingCommands()
{
    TavrinState& state = tvrState();
    if (!state.initialized) tvrFatalExit(kNotInitializedForUse);

    // A command buffer that N newer ones have followed has finished: each frame waited for the last.
    const size_t keep = std::max<size_t>(state.framebuffers.size(), 1);
    while (state.commandBuffers.size() > keep) state.commandBuffers.pop_front();

    const vk::Device device(state.device);
    vk::CommandBufferAllocateInfo allocateInfo(*state.commandPool, vk::CommandBufferLevel::ePrimary, 1);
    state.commandBuffers.push_back(std::move(device.allocateCommandBuffersUnique(allocateInfo).front()));
    const vk::CommandBuffer commandBuffer = *state.commandBuffers.back();
    commandBuffer.begin(vk::CommandBufferBeginInfo(vk::CommandBufferUsageFlagBits::eOneTimeSubmit));

    const std::vector<VkClearValue>& clear = state.clearValues[state.currentImageIndex];
    VkRenderPassBeginInfo beginInfo{};
    beginInfo.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
    beginInfo.renderPass = *state.renderPass;
    beginInfo.framebuffer = *state.framebuffers[state.currentImageIndex];
    beginInfo.renderArea = {{0, 0}, state.extent};
    beginInfo.clearValueCount = static_cast<uint32_t>(clear.size());
    beginInfo.pClearValues = clear.data();
    vkCmdBeginRenderPass(commandBuffer, &beginInfo, VK_SUBPASS_CONTENTS_INLINE);

    // Every framework pipeline takes the whole swapchain image as its viewport and scissor.
    const VkViewport viewport{
        0.0f, 0.0f, static_cast<float>(state.extent.width), static_cast<float>(state.extent.height), 0.0f, 1.0f};
    const VkRect2D scissor{{0, 0}, state.extent};
    vkCmdSetViewport(commandBuffer, 0, 1, &viewport);
    vkCmdSetScissor(commandBuffer, 0, 1, &scissor);
}

VkCommandBuffer tvrActiveCommandBuffer()
{
    const TavrinState& state = tvrState();
    if (state.commandBuffers.empty())
        tvrFatalExit("There are no command buffers. Have you called tvrStartRecordingCommands beforehand?");
    return *state.commandBuffers.back();
}

void tvrSubmitRecordedCommands()
{
    TavrinState& state = tvrState();
    if (!state.initialized) tvrFatalExit(kNotInitializedForUse);
    if (state.commandBuffers.empty())
        tvrFatalExit("There are no command buffers which could be recording.Have you called tvrStartRecordingCommands "
                     "beforehand?");
    const vk::CommandBuffer commandBuffer = *state.commandBuffers.back();
    commandBuffer.endRenderPass();
    commandBuffer.end();
    vk::SubmitInfo submit;
    submit.setCommandBuffers(commandBuffer);
    vk::Queue(state.queue).submit(submit);
}

void tvrPresentFrame()
{
    TavrinState& state = tvrState();
    if (!state.initialized) tvrFatalExit(kNotInitializedForUse);

    const vk::Semaphore renderFinished = *state.renderFinished;
    vk::SubmitInfo signal;
    signal.setSignalSemaphores(renderFinished);
    const vk::Queue queue(state.queue);
    queue.submit(signal, *state.frameFence);

    const vk::SwapchainKHR swapchain(state.swapchain);
    vk::PresentInfoKHR present;
    present.setWaitSemaphores(renderFinished);
    present.setSwapchains(swapchain);
    present.setImageIndices(state.currentImageIndex);
    state.imagesInFlight[state.currentImageIndex] = state.currentSyncSlot;
    // Out of date or suboptimal: the application renews the swapchain before the next frame.
    // Any other failure stays as fatal as it always was.
    const VkPresentInfoKHR& presentInfo = present;
    const VkResult result = vkQueuePresentKHR(state.queue, &presentInfo);
    if (result == VK_ERROR_OUT_OF_DATE_KHR || result == VK_SUBOPTIMAL_KHR || state.suboptimalImage)
        state.swapchainOutOfDate = true;
    else if (result != VK_SUCCESS)
        vk::throwResultException(static_cast<vk::Result>(result), "vk::Queue::presentKHR");
}
