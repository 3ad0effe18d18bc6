#include "app/entry/FrameCapture.h"

#include <stb_image_write.h>

#include <cstring>
#include <utility>

#include "tavrin/Report.h"

namespace {

// Everything the read-back creates, released in reverse order whichever way the capture ends.
struct ReadbackResources {
    VkDevice device = VK_NULL_HANDLE;
    VkBuffer buffer = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    VkCommandPool commandPool = VK_NULL_HANDLE;
    VkFence fence = VK_NULL_HANDLE;

    explicit ReadbackResources(VkDevice d) : device(d) {}
    ReadbackResources(const ReadbackResources&) = delete;
    ReadbackResources& operator=(const ReadbackResources&) = delete;
    ~ReadbackResources()
    {
        if (fence != VK_NULL_HANDLE) vkDestroyFence(device, fence, nullptr);
        fence = VK_NULL_HANDLE;
        // Destroying the pool frees its command buffer too.
        if (commandPool != VK_NULL_HANDLE) vkDestroyCommandPool(device, commandPool, nullptr);
        commandPool = VK_NULL_HANDLE;
        if (buffer != VK_NULL_HANDLE) vkDestroyBuffer(device, buffer, nullptr);
        buffer = VK_NULL_HANDLE;
        if (memory != VK_NULL_HANDLE) vkFreeMemory(device, memory, nullptr);
        memory = VK_NULL_HANDLE;
    }
};

// A memory type with every wanted property, unlike the framework's search, which settles for any
// shared bit: mapping memory that is not host-visible would crash.
int32_t findHostReadableMemoryType(VkPhysicalDevice physicalDevice, uint32_t typeBits)
{
    VkPhysicalDeviceMemoryProperties properties{};
    vkGetPhysicalDeviceMemoryProperties(physicalDevice, &properties);
    const VkMemoryPropertyFlags wanted = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
    for (uint32_t i = 0; i < properties.memoryTypeCount; ++i) {
        if ((typeBits & (1u << i)) != 0 && (properties.memoryTypes[i].propertyFlags & wanted) == wanted)
            return static_cast<int32_t>(i);
    }
    return -1;
}

VkImageMemoryBarrier layoutBarrier(VkImage image, VkImageLayout from, VkImageLayout to, VkAccessFlags srcAccess,
                                   VkAccessFlags dstAccess)
{
    VkImageMemoryBarrier barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
    barrier.srcAccessMask = srcAccess;
    barrier.dstAccessMask = dstAccess;
    barrier.oldLayout = from;
    barrier.newLayout = to;
    barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = image;
    barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    return barrier;
}

bool failed(VkResult result, const char* what)
{
    if (result >= 0) return false;
    tvrReport(kPrefixError, std::string("Frame capture: ") + what + " failed with " + tvrResultName(result));
    return true;
}

}  // namespace

bool swizzleToRgba(VkFormat format, std::vector<uint8_t>& pixels)
{
    switch (format) {
    case VK_FORMAT_R8G8B8A8_UNORM:
    case VK_FORMAT_R8G8B8A8_SRGB: return true;
    case VK_FORMAT_B8G8R8A8_UNORM:
    case VK_FORMAT_B8G8R8A8_SRGB:
        for (size_t i = 0; i + 3 < pixels.size(); i += 4) std::swap(pixels[i], pixels[i + 2]);
        return true;
    default: return false;
    }
}

bool writePresentedImagePng(const FrameCaptureSource& source, const std::string& path)
{
    const uint32_t width = source.extent.width;
    const uint32_t height = source.extent.height;
    if (source.image == VK_NULL_HANDLE || width == 0 || height == 0) {
        tvrReport(kPrefixError,
                  "Frame capture: no frame was presented, so there is nothing to write to '" + path + "'");
        return false;
    }
    if ((source.usage & VK_IMAGE_USAGE_TRANSFER_SRC_BIT) == 0) {
        tvrReport(kPrefixError, "Frame capture: the swapchain images were made without TRANSFER_SRC usage and cannot "
                                "be copied; nothing written to '" +
                                    path + "'");
        return false;
    }
    {
        // Fail before touching the GPU when the pixels could not be written as RGBA anyway.
        std::vector<uint8_t> probe(4);
        if (!swizzleToRgba(source.format, probe)) {
            tvrReport(kPrefixError, "Frame capture: swapchain format " + std::to_string(source.format) +
                                        " is not an 8-bit RGBA/BGRA format; nothing written to '" + path + "'");
            return false;
        }
    }

    ReadbackResources res(source.device);
    const VkDeviceSize byteCount = VkDeviceSize(width) * height * 4;

    VkBufferCreateInfo bufferInfo{};

    bufferInfo.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    bufferInfo.size = byteCount;
    bufferInfo.usage = VK_BUFFER_USAGE_TRANSFER_DST_BIT;
    bufferInfo.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    if (failed(vkCreateBuffer(source.device, &bufferInfo, nullptr, &res.buffer), "vkCreateBuffer")) return false;

    VkMemoryRequirements requirements{};
    vkGetBufferMemoryRequirements(source.device, res.buffer, &requirements);
    const int32_t memoryType = findHostReadableMemoryType(source.physicalDevice, requirements.memoryTypeBits);
    if (memoryType < 0) {
        tvrReport(kPrefixError, "Frame capture: no host-visible, host-coherent memory for the read-back buffer");
        return false;
    }
    VkMemoryAllocateInfo allocateInfo{};
    allocateInfo.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    allocateInfo.allocationSize = requirements.size;
    allocateInfo.memoryTypeIndex = static_cast<uint32_t>(memoryType);
    if (failed(vkAllocateMemory(source.device, &allocateInfo, nullptr, &res.memory), "vkAllocateMemory")) return false;
    if (failed(vkBindBufferMemory(source.device, res.buffer, res.memory, 0), "vkBindBufferMemory")) return false;

    VkCommandPoolCreateInfo poolInfo{};

    poolInfo.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
    poolInfo.flags = VK_COMMAND_POOL_CREATE_TRANSIENT_BIT;
    poolInfo.queueFamilyIndex = source.queueFamilyIndex;
    if (failed(vkCreateCommandPool(source.device, &poolInfo, nullptr, &res.commandPool), "vkCreateCommandPool"))
        return false;
    VkCommandBufferAllocateInfo commandInfo{};
    commandInfo.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
    commandInfo.commandPool = res.commandPool;
    commandInfo.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    commandInfo.commandBufferCount = 1;
    VkCommandBuffer commands = VK_NULL_HANDLE;
    if (failed(vkAllocateCommandBuffers(source.device, &commandInfo, &commands), "vkAllocateCommandBuffers"))
        return false;

    VkCommandBufferBeginInfo beginInfo{};

    beginInfo.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    beginInfo.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    if (failed(vkBeginCommandBuffer(commands, &beginInfo), "vkBeginCommandBuffer")) return false;

    // The render pass left the image in PRESENT_SRC; the copy needs TRANSFER_SRC, and the image goes
    // back afterwards so that the swapchain is destroyed in the layout it expects.
    const VkImageMemoryBarrier toTransfer =
        layoutBarrier(source.image, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                      VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT, VK_ACCESS_TRANSFER_READ_BIT);
    vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0,
                         nullptr, 0, nullptr, 1, &toTransfer);
    VkBufferImageCopy region{};
    region.bufferRowLength = 0;  // tightly packed rows
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.imageExtent = {width, height, 1};
    vkCmdCopyImageToBuffer(commands, source.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, res.buffer, 1, &region);
    const VkImageMemoryBarrier toPresent =
        layoutBarrier(source.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR,
                      VK_ACCESS_TRANSFER_READ_BIT, 0);
    VkBufferMemoryBarrier toHost{};
    toHost.sType = VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER;
    toHost.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    toHost.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
    toHost.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    toHost.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    toHost.buffer = res.buffer;
    toHost.size = VK_WHOLE_SIZE;
    vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TRANSFER_BIT,
                         VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT | VK_PIPELINE_STAGE_HOST_BIT, 0, 0, nullptr, 1, &toHost,
                         1, &toPresent);
    if (failed(vkEndCommandBuffer(commands), "vkEndCommandBuffer")) return false;

    VkFenceCreateInfo fenceInfo{};

    fenceInfo.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
    if (failed(vkCreateFence(source.device, &fenceInfo, nullptr, &res.fence), "vkCreateFence")) return false;
    VkSubmitInfo submit{};
    submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &commands;
    if (failed(vkQueueSubmit(source.queue, 1, &submit, res.fence), "vkQueueSubmit")) return false;
    if (failed(vkWaitForFences(source.device, 1, &res.fence, VK_TRUE, UINT64_MAX), "vkWaitForFences")) return false;

    std::vector<uint8_t> pixels(static_cast<size_t>(byteCount));
    void* mapped = nullptr;
    if (failed(vkMapMemory(source.device, res.memory, 0, byteCount, 0, &mapped), "vkMapMemory")) return false;
    std::memcpy(pixels.data(), mapped, pixels.size());
    vkUnmapMemory(source.device, res.memory);

    swizzleToRgba(source.format, pixels);
    // The window has no use for alpha and some drivers leave junk in it: write it opaque.
    for (size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;
    if (stbi_write_png(path.c_str(), static_cast<int>(width), static_cast<int>(height), 4, pixels.data(),
                       static_cast<int>(width * 4)) == 0) {
        tvrReport(kPrefixError, "Frame capture: could not write '" + path + "'");
        return false;
    }
    tvrReport(kPrefixLog, "Wrote the last presented frame to '" + path + "'");
    return true;
}
