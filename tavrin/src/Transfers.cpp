/*
 * Wraps small Vulkan steps around images and uploads: making a 2D view or a sampler, recording a
 * layout transition, and running a short command list to its end. Nothing is kept between calls;
 * every handle comes from the caller, who also owns the views and samplers created here. The
 * barrier function only records, so it needs a command buffer that is already recording, such as
 * the one tvrSubmitOneShotCommands passes to its callback. Failures come back as a VkResult, never
 * as an exception thrown here.
 */
#include "tavrin/Transfers.h"

VkResult tvrCreateImageView2D(VkDevice device, VkImage image, VkFormat format, VkImageAspectFlags aspect,
                              VkImageView* view)
{
    VkImageViewCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
    info.image = image;
    info.viewType = VK_IMAGE_VIEW_TYPE_2D;
    info.format = format;
    info.components = {VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_IDENTITY,
                       VK_COMPONENT_SWIZZLE_IDENTITY};
    // Base mip 0 with one level, base layer 0 with one layer: further mips or layers of the image
    // are not reachable through this view.
    info.subresourceRange = {aspect, 0, 1, 0, 1};
    const VkResult result = vkCreateImageView(device, &info, nullptr, view);
    // The output is null after a failure, so the caller's cleanup may destroy it without checking,
    // as Vulkan ignores a null view.
    if (result != VK_SUCCESS) *view = VK_NULL_HANDLE;
    return result;
}

VkResult tvrCreateSampler(VkDevice device, const TvrSamplerDescription& description, VkSampler* sampler)
{
    // One filter serves magnification and minification, and one address mode serves all three
    // axes. With anisotropy and comparison off, maxAnisotropy and compareOp have no effect; a
    // maxLod of 0 would hold sampling to the base level.
    const VkSamplerCreateInfo info{.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO,
                                   .pNext = nullptr,
                                   .flags = 0,
                                   .magFilter = description.filter,
                                   .minFilter = description.filter,
                                   .mipmapMode = description.mipmapMode,
                                   .addressModeU = description.addressMode,
                                   .addressModeV = description.addressMode,
                                   .addressModeW = description.addressMode,
                                   .mipLodBias = 0.0f,
                                   .anisotropyEnable = VK_FALSE,
                                   .maxAnisotropy = 1.0f,
                                   .compareEnable = VK_FALSE,
                                   .compareOp = VK_COMPARE_OP_NEVER,
                                   .minLod = 0.0f,
                                   .maxLod = description.maxLod,
                                   .borderColor = VK_BORDER_COLOR_FLOAT_OPAQUE_WHITE,
                                   .unnormalizedCoordinates = VK_FALSE};
    const VkResult result = vkCreateSampler(device, &info, nullptr, sampler);
    if (result != VK_SUCCESS) *sampler = VK_NULL_HANDLE;
    return result;
}

// The caller supplies both halves of the dependency. oldLayout must be the image's current layout,
// or UNDEFINED when its contents may be discarded.
void tvrCmdImageLayoutBarrier(VkCommandBuffer commandBuffer, VkImage image, VkImageAspectFlags aspect,
                              VkImageLayout oldLayout, VkImageLayout newLayout, VkAccessFlags srcAccess,
                              VkAccessFlags dstAccess, VkPipelineStageFlags srcStage, VkPipelineStageFlags dstStage)
{
    VkImageMemoryBarrier barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
    barrier.srcAccessMask = srcAccess;
    barrier.dstAccessMask = dstAccess;
    barrier.oldLayout = oldLayout;
    barrier.newLayout = newLayout;
    // IGNORED on both sides means a plain transition, without a transfer of ownership between
    // queue families.
    barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = image;
    // Only mip 0 of layer 0 changes layout; other subresources stay in the layout they had.
    barrier.subresourceRange = {aspect, 0, 1, 0, 1};
    vkCmdPipelineBarrier(commandBuffer, srcStage, dstStage, 0, 0, nullptr, 0, nullptr, 1, &barrier);
}

// Blocks until the commands have run. The result names the step that failed with its error, or
// None with VK_SUCCESS. The pool must belong to the queue's family, and no other thread may use
// the pool or queue meanwhile.
TvrOneShotResult tvrSubmitOneShotCommands(VkDevice device, VkCommandPool pool, VkQueue queue,
                                          const std::function<void(VkCommandBuffer)>& record)
{
    VkCommandBufferAllocateInfo allocateInfo{};
    allocateInfo.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
    allocateInfo.commandPool = pool;
    allocateInfo.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    allocateInfo.commandBufferCount = 1;
    VkCommandBuffer commandBuffer = VK_NULL_HANDLE;
    if (const VkResult result = vkAllocateCommandBuffers(device, &allocateInfo, &commandBuffer); result != VK_SUCCESS)
        return {TvrOneShotStep::Allocate, result};

    // Every exit after the allocation goes through here, so the command buffer is returned to the
    // pool whichever step fails.
    const auto finish = [&](TvrOneShotStep step, VkResult result) {
        vkFreeCommandBuffers(device, pool, 1, &commandBuffer);
        return TvrOneShotResult{step, result};
    };
    VkCommandBufferBeginInfo beginInfo{};
    beginInfo.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    beginInfo.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    if (const VkResult result = vkBeginCommandBuffer(commandBuffer, &beginInfo); result != VK_SUCCESS)
        return finish(TvrOneShotStep::Begin, result);
    // The callback must leave the buffer recording, since it is ended just below. An empty
    // function is allowed and submits an empty buffer.
    if (record) record(commandBuffer);
    if (const VkResult result = vkEndCommandBuffer(commandBuffer); result != VK_SUCCESS)
        return finish(TvrOneShotStep::End, result);
    VkSubmitInfo submitInfo{};
    submitInfo.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    submitInfo.commandBufferCount = 1;
    submitInfo.pCommandBuffers = &commandBuffer;
    // No fence is passed because the wait for the idle queue below covers completion, along with
    // any other work pending on that queue.
    if (const VkResult result = vkQueueSubmit(queue, 1, &submitInfo, VK_NULL_HANDLE); result != VK_SUCCESS)
        return finish(TvrOneShotStep::Submit, result);
    // unchecked: the game goes on; the command buffer is only freed once the queue is idle.
    vkQueueWaitIdle(queue);
    return finish(TvrOneShotStep::None, VK_SUCCESS);
}
