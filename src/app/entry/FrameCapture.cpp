/*
 * Copies a rendered image from the GPU into host memory and turns it into an opaque PNG.
 * captureFrame waits for the queue and calls readImageAsRgba, which rejects sources it cannot copy
 * and then passes readBackToHost a callback that records the copy. readBackToHost owns the staging
 * buffer, its memory and the command pool for one call, and the bytes come back to be reordered
 * into RGBA. Failures travel upwards as a false result and a problem text, which
 * writeCapturedFramePng finally reports.
 */
#include "app/entry/FrameCapture.h"

#include <stb_image_write.h>

#include <cstring>
#include <utility>

#include "tavrin/Report.h"
#include "tavrin/Tavrin.h"
#include "tavrin/Transfers.h"

namespace {

// Everything a read-back creates, released in reverse order whichever way it ends.
struct ReadbackResources {
    VkDevice device = VK_NULL_HANDLE;
    VkBuffer buffer = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    VkCommandPool commandPool = VK_NULL_HANDLE;

    explicit ReadbackResources(VkDevice d) : device(d) {}
    // A copy would hold the same handles and destroy them a second time.
    ReadbackResources(const ReadbackResources&) = delete;
    ReadbackResources& operator=(const ReadbackResources&) = delete;
    // An early return leaves the handles it never reached null, so each one is tested. Destroying
    // the pool also frees the command buffers allocated from it, and the buffer goes before the
    // memory it is bound to.
    ~ReadbackResources()
    {
        if (commandPool != VK_NULL_HANDLE) vkDestroyCommandPool(device, commandPool, nullptr);
        commandPool = VK_NULL_HANDLE;
        if (buffer != VK_NULL_HANDLE) vkDestroyBuffer(device, buffer, nullptr);
        buffer = VK_NULL_HANDLE;
        if (memory != VK_NULL_HANDLE) vkFreeMemory(device, memory, nullptr);
        memory = VK_NULL_HANDLE;
    }
};

bool failed(VkResult result, const char* what, std::string& problem)
{
    // Vulkan's error codes are negative; zero and the positive status codes, such as VK_INCOMPLETE
    // (5), count as success and leave problem as it was.
    if (result >= 0) return false;
    problem = std::string(what) + " failed with " + tvrResultName(result);
    return true;
}

const char* oneShotStepName(TvrOneShotStep step)
{
    switch (step) {
    case TvrOneShotStep::Allocate: return "vkAllocateCommandBuffers";
    case TvrOneShotStep::Begin: return "vkBeginCommandBuffer";
    case TvrOneShotStep::End: return "vkEndCommandBuffer";
    case TvrOneShotStep::Submit: return "vkQueueSubmit";
    case TvrOneShotStep::None: break;
    }
    return "";
}

}  // namespace

bool swizzleToRgba(VkFormat format, std::vector<uint8_t>& pixels)
{
    switch (format) {
    case VK_FORMAT_R8G8B8A8_UNORM:
    case VK_FORMAT_R8G8B8A8_SRGB: return true;
    case VK_FORMAT_B8G8R8A8_UNORM:
    case VK_FORMAT_B8G8R8A8_SRGB:
        // Bytes 0 and 2 trade places, so B, G, R, A = 10, 20, 30, 255 becomes 30, 20, 10, 255.
        // Testing i + 3 skips an incomplete last pixel and, unlike size() - 3, cannot wrap round
        // on an empty vector.
        for (size_t i = 0; i + 3 < pixels.size(); i += 4) std::swap(pixels[i], pixels[i + 2]);
        return true;
    default: return false;
    }
}

bool readBackToHost(const TvrDeviceHandles& gpu, VkDeviceSize byteCount,
                    const std::function<void(VkCommandBuffer, VkBuffer)>& record, std::vector<uint8_t>& bytes,
                    std::string& problem)
{
    // Declared before anything is created, so that each return below releases what exists by then.
    ReadbackResources res(gpu.device);

    VkBufferCreateInfo bufferInfo{};
    bufferInfo.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    bufferInfo.size = byteCount;
    bufferInfo.usage = VK_BUFFER_USAGE_TRANSFER_DST_BIT;
    bufferInfo.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    if (failed(vkCreateBuffer(gpu.device, &bufferInfo, nullptr, &res.buffer), "vkCreateBuffer", problem)) return false;

    // The driver may ask for more than byteCount, so the allocation uses its size. Bit i of
    // memoryTypeBits says whether memory type i is allowed: 0b0110 admits types 1 and 2.
    VkMemoryRequirements requirements{};
    vkGetBufferMemoryRequirements(gpu.device, res.buffer, &requirements);
    VkPhysicalDeviceMemoryProperties properties{};
    vkGetPhysicalDeviceMemoryProperties(gpu.physicalDevice, &properties);
    // Host-visible memory can be mapped, and host-coherent memory needs no
    // vkInvalidateMappedMemoryRanges before the CPU reads it.
    const int32_t memoryType =
        tvrFindMemoryTypeIndex(properties, requirements.memoryTypeBits,
                               VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
    if (memoryType < 0) {
        problem = "no host-visible, host-coherent memory for the read-back buffer";
        return false;
    }
    VkMemoryAllocateInfo allocateInfo{};
    allocateInfo.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    allocateInfo.allocationSize = requirements.size;
    allocateInfo.memoryTypeIndex = static_cast<uint32_t>(memoryType);
    if (failed(vkAllocateMemory(gpu.device, &allocateInfo, nullptr, &res.memory), "vkAllocateMemory", problem))
        return false;
    if (failed(vkBindBufferMemory(gpu.device, res.buffer, res.memory, 0), "vkBindBufferMemory", problem)) return false;

    VkCommandPoolCreateInfo poolInfo{};
    poolInfo.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
    poolInfo.flags = VK_COMMAND_POOL_CREATE_TRANSIENT_BIT;
    // Command buffers from this pool can only go to a queue of the same family, so this has to be
    // the family of gpu.queue.
    poolInfo.queueFamilyIndex = gpu.queueFamilyIndex;
    if (failed(vkCreateCommandPool(gpu.device, &poolInfo, nullptr, &res.commandPool), "vkCreateCommandPool", problem))
        return false;

    const TvrOneShotResult submitted =
        tvrSubmitOneShotCommands(gpu.device, res.commandPool, gpu.queue, [&](VkCommandBuffer commands) {
            // The caller's copy has to come first: the barrier below covers only commands recorded
            // before it.
            record(commands, res.buffer);
            // The copy's writes become visible to the host once the queue is idle.
            VkBufferMemoryBarrier toHost{};
            toHost.sType = VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER;
            toHost.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
            toHost.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
            toHost.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
            toHost.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
            toHost.buffer = res.buffer;
            toHost.size = VK_WHOLE_SIZE;
            vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_HOST_BIT, 0, 0, nullptr, 1,
                                 &toHost, 0, nullptr);
        });
    if (!submitted.ok()) {
        // Called for the text it puts into problem, for example one beginning "vkQueueSubmit
        // failed with"; the read-back returns false whatever this call returns.
        failed(submitted.result, oneShotStepName(submitted.failedStep), problem);
        return false;
    }

    // A failure before this point leaves the caller's vector as it was; after a failed mapping it
    // has already been resized.
    bytes.resize(static_cast<size_t>(byteCount));
    void* mapped = nullptr;
    if (failed(vkMapMemory(gpu.device, res.memory, 0, byteCount, 0, &mapped), "vkMapMemory", problem)) return false;
    // The mapped pointer is valid only until vkUnmapMemory, so the bytes are copied out first.
    std::memcpy(bytes.data(), mapped, bytes.size());
    vkUnmapMemory(gpu.device, res.memory);
    return true;
}

bool readImageAsRgba(const TvrDeviceHandles& gpu, const FrameCaptureSource& source, std::vector<uint8_t>& rgba,
                     std::string& problem)
{
    const uint32_t width = source.extent.width;
    const uint32_t height = source.extent.height;
    if ((source.usage & VK_IMAGE_USAGE_TRANSFER_SRC_BIT) == 0) {
        problem = "the swapchain images were made without TRANSFER_SRC usage and cannot be copied";
        return false;
    }
    {
        // Fail before touching the GPU when the pixels could not be turned into RGBA anyway.
        std::vector<uint8_t> probe(4);
        if (!swizzleToRgba(source.format, probe)) {
            problem = "swapchain format " + std::to_string(source.format) + " is not an 8-bit RGBA/BGRA format";
            return false;
        }
    }
    const auto copyImage = [&](VkCommandBuffer commands, VkBuffer staging) {
        // The render pass left the image in PRESENT_SRC; the copy needs TRANSFER_SRC, and the image
        // goes back afterwards so that it is presented or destroyed in the layout it expects.
        tvrCmdImageLayoutBarrier(commands, source.image, VK_IMAGE_ASPECT_COLOR_BIT, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR,
                                 VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT,
                                 VK_ACCESS_TRANSFER_READ_BIT, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
                                 VK_PIPELINE_STAGE_TRANSFER_BIT);
        VkBufferImageCopy region{};
        region.bufferRowLength = 0;  // tightly packed rows
        region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        region.imageExtent = {width, height, 1};
        // The layout named here must be the one the barrier above moved the image into.
        vkCmdCopyImageToBuffer(commands, source.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, staging, 1, &region);
        // The source stage makes the layout change wait until the copy has finished reading. The
        // destination access is 0 because presentation needs no access mask.
        tvrCmdImageLayoutBarrier(commands, source.image, VK_IMAGE_ASPECT_COLOR_BIT,
                                 VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR,
                                 VK_ACCESS_TRANSFER_READ_BIT, 0, VK_PIPELINE_STAGE_TRANSFER_BIT,
                                 VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT);
    };
    // Widening width first makes the whole product 64-bit; 1920 x 1080 needs 8,294,400 bytes.
    if (!readBackToHost(gpu, VkDeviceSize(width) * height * 4, copyImage, rgba, problem)) return false;
    // The result can be ignored: the probe above has already shown that this format is accepted.
    swizzleToRgba(source.format, rgba);
    return true;
}

CapturedFrame captureFrame(const TvrDeviceHandles& gpu, const FrameCaptureSource& source)
{
    CapturedFrame frame;
    // unchecked: the game goes on; a lost device shows in the read-back's own calls.
    vkQueueWaitIdle(gpu.queue);
    frame.extent = source.extent;
    // A failure is not reported here; it stays in taken and problem until writeCapturedFramePng
    // looks at them.
    frame.taken = readImageAsRgba(gpu, source, frame.rgba, frame.problem);
    return frame;
}

bool writeCapturedFramePng(const CapturedFrame& frame, const std::string& path)
{
    // A CapturedFrame that was never filled has an empty problem, while a failed read-back leaves
    // a text there, which tells the two cases apart.
    if (!frame.taken && frame.problem.empty()) {
        tvrReport(kPrefixError,
                  "Frame capture: no frame was presented, so there is nothing to write to '" + path + "'");
        return false;
    }
    if (!frame.taken) {
        tvrReport(kPrefixError, "Frame capture: " + frame.problem + "; nothing written to '" + path + "'");
        return false;
    }
    // The frame is const, so the alpha change is made on a copy.
    std::vector<uint8_t> pixels = frame.rgba;
    // The window has no use for alpha and some drivers leave junk in it: write it opaque.
    for (size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;
    const int width = static_cast<int>(frame.extent.width);
    const int height = static_cast<int>(frame.extent.height);
    // The last argument is the byte length of an unpadded row: 1920 pixels give 7680. stb returns
    // 0 on failure.
    if (stbi_write_png(path.c_str(), width, height, 4, pixels.data(), width * 4) == 0) {
        tvrReport(kPrefixError, "Frame capture: could not write '" + path + "'");
        return false;
    }
    tvrReport(kPrefixLog, "Wrote the last presented frame to '" + path + "'");
    return true;
}
