/*
 * Turns decoded RGBA pixels into images a fragment shader can sample. The handles are stored in
 * the model first, because uploading a list and destroying it both take the device from there.
 * Each texture goes through a host-visible staging buffer, a device-local image, a one-time
 * command buffer that copies between them, and then a view and a sampler. A failure at some step
 * is printed and ends that texture's upload, and whatever was created and kept until then stays in
 * its entry for destroyTextures to release.
 */
#include "render/TextureUpload.h"

#include <iostream>

#include <tavrin/Tavrin.h>
#include <tavrin/Transfers.h>

namespace {

// Staging buffer into the image, leaving it ready for sampling. False after a reported failure;
// the command buffer is freed either way once it exists.
bool copyThroughCommandBuffer(const TextureData& texture, VkDevice device, VkCommandPool commandPool, VkQueue queue,
                              VkBuffer staging, VkImage image)
{
    // The lambda only records the commands; the helper does the steps around it, and failedStep
    // names the one that stopped it.
    const TvrOneShotResult submitted =
        tvrSubmitOneShotCommands(device, commandPool, queue, [&](VkCommandBuffer commandBuffer) {
            // The copy needs the image in a transfer layout. UNDEFINED lets the old contents be
            // dropped, which suits a new image, and with no earlier access to wait for the source
            // side is top of pipe with no access bits.
            tvrCmdImageLayoutBarrier(commandBuffer, image, VK_IMAGE_ASPECT_COLOR_BIT, VK_IMAGE_LAYOUT_UNDEFINED,
                                     VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 0, VK_ACCESS_TRANSFER_WRITE_BIT,
                                     VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT);
            VkBufferImageCopy region{};
            region.bufferOffset = 0;
            region.bufferRowLength = 0;  // tightly packed
            region.bufferImageHeight = 0;
            // Mip level 0, starting at array layer 0, one layer: the whole of the image created in
            // uploadTexture.
            region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
            region.imageOffset = {0, 0, 0};
            region.imageExtent = {static_cast<uint32_t>(texture.width), static_cast<uint32_t>(texture.height), 1};
            vkCmdCopyBufferToImage(commandBuffer, staging, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
            // Makes the copied texels visible to fragment shader reads and moves the image to the
            // layout they expect. Without it a draw could sample before the write is finished.
            tvrCmdImageLayoutBarrier(commandBuffer, image, VK_IMAGE_ASPECT_COLOR_BIT,
                                     VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                                     VK_ACCESS_TRANSFER_WRITE_BIT, VK_ACCESS_SHADER_READ_BIT,
                                     VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT);
        });
    // Each failure case breaks out to the shared false below; only None returns true.
    switch (submitted.failedStep) {
    case TvrOneShotStep::None: return true;
    case TvrOneShotStep::Allocate: std::cerr << "Failed to allocate command buffer!" << std::endl; break;
    case TvrOneShotStep::Begin: std::cerr << "Failed to begin command buffer!" << std::endl; break;
    case TvrOneShotStep::End: std::cerr << "Failed to end command buffer!" << std::endl; break;
    case TvrOneShotStep::Submit: std::cerr << "Failed to submit command buffer!" << std::endl; break;
    }
    return false;
}

}  // namespace

// Call this before uploadTextures, which reads the handles back from the model. Null handles are
// reported but still stored, so the caller gets no other sign of them.
void setVulkanHandles(ModelData& model, VkDevice device, VkPhysicalDevice physicalDevice, VkCommandPool commandPool,
                      VkQueue queue)
{
    model.device = device;
    model.physicalDevice = physicalDevice;
    model.commandPool = commandPool;
    model.queue = queue;
    if (device == VK_NULL_HANDLE || physicalDevice == VK_NULL_HANDLE || commandPool == VK_NULL_HANDLE ||
        queue == VK_NULL_HANDLE) {
        std::cerr << "Vulkan handles not initialized properly." << std::endl;
    }
}

// Entries are appended, so a second call continues after the positions the first one filled.
void uploadTextures(ModelData& model, const std::vector<TextureData>& textures)
{
    for (const TextureData& texture : textures) {
        // Failed uploads are kept too: meshes find their texture by position in this list.
        model.textures.push_back(uploadTexture(texture, model.device, model.commandPool, model.queue));
    }
}

GpuTexture uploadTexture(const TextureData& texture, VkDevice device, VkCommandPool commandPool, VkQueue queue)
{
    GpuTexture result;
    // A decoder failure leaves no pixels, and a buffer of zero bytes cannot exist.
    if (texture.pixels.empty()) {
        std::cerr << "Failed to create staging buffer!" << std::endl;
        return result;
    }
    // The copy reads width × height × 4 bytes from the staging buffer; fewer bytes than that
    // would have the GPU read past the end of it.
    if (texture.width <= 0 || texture.height <= 0 ||
        texture.pixels.size() < static_cast<size_t>(texture.width) * static_cast<size_t>(texture.height) * 4) {
        // For example, 256×128 needs 256 × 128 × 4 = 131072 bytes. The sides are widened to size_t
        // before multiplying because a product such as 32768 × 32768 × 4 does not fit an int.
        std::cerr << "Texture pixel data does not match its size!" << std::endl;
        return result;
    }

    // From here on every way out must destroy the staging buffer, as no entry in the model keeps
    // it.
    const VkBuffer staging = tvrCreateHostCoherentBufferWithData(texture.pixels.data(), texture.pixels.size(),
                                                                 VK_BUFFER_USAGE_TRANSFER_SRC_BIT);
    if (staging == VK_NULL_HANDLE) {
        std::cerr << "Failed to create staging buffer!" << std::endl;
        return result;
    }

    VkImageCreateInfo imageInfo{};

    imageInfo.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
    imageInfo.flags = 0;
    imageInfo.imageType = VK_IMAGE_TYPE_2D;
    // Four bytes per texel, in step with the size check above; the view below has to name the same
    // format.
    imageInfo.format = VK_FORMAT_R8G8B8A8_UNORM;
    imageInfo.extent = {static_cast<uint32_t>(texture.width), static_cast<uint32_t>(texture.height), 1};
    imageInfo.mipLevels = 1;
    imageInfo.arrayLayers = 1;
    imageInfo.samples = VK_SAMPLE_COUNT_1_BIT;
    // Optimal tiling has a layout private to the driver, so the pixels cannot simply be written in
    // from the CPU and go through the staging buffer.
    imageInfo.tiling = VK_IMAGE_TILING_OPTIMAL;
    // Destination of the copy first, then read by a sampler; both uses must be declared at
    // creation.
    imageInfo.usage = VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT;
    imageInfo.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    imageInfo.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    if (vkCreateImage(device, &imageInfo, nullptr, &result.image) != VK_SUCCESS) {
        std::cerr << "Failed to create device-local image!" << std::endl;
        // Null tells destroyTextures that there is nothing to destroy here.
        result.image = VK_NULL_HANDLE;
        tvrDestroyHostCoherentBufferAndItsBackingMemory(staging);
        return result;
    }

    VkMemoryRequirements requirements{};
    vkGetImageMemoryRequirements(device, result.image, &requirements);
    result.memory =
        tvrAllocateMemoryForRequirements(requirements.size, requirements, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
    // The bind is tried only when the allocation gave memory, and the image can have no view
    // before it is bound.
    if (result.memory == VK_NULL_HANDLE || vkBindImageMemory(device, result.image, result.memory, 0) != VK_SUCCESS) {
        std::cerr << "Failed to allocate image memory!" << std::endl;
        // Vulkan ignores a null handle here, so this also covers a failed allocation.
        vkFreeMemory(device, result.memory, nullptr);  // allocated but not bound: nobody else frees it
        result.memory = VK_NULL_HANDLE;
        vkDestroyImage(device, result.image, nullptr);
        result.image = VK_NULL_HANDLE;
        tvrDestroyHostCoherentBufferAndItsBackingMemory(staging);
        return result;
    }

    const bool copied = copyThroughCommandBuffer(texture, device, commandPool, queue, staging, result.image);
    // The submission has been waited for by now, so the staging buffer can go whether or not the
    // copy succeeded.
    tvrDestroyHostCoherentBufferAndItsBackingMemory(staging);
    // Image and memory stay in the result without a view, and destroyTextures frees them later.
    if (!copied) {
        return result;
    }

    if (tvrCreateImageView2D(device, result.image, VK_FORMAT_R8G8B8A8_UNORM, VK_IMAGE_ASPECT_COLOR_BIT, &result.view) !=
        VK_SUCCESS) {
        std::cerr << "Failed to create image view!" << std::endl;
        return result;
    }
    // A failed sampler does not undo the rest: the entry is returned with its image and view.
    if (tvrCreateSampler(device, TvrSamplerDescription{}, &result.sampler) != VK_SUCCESS)
        std::cerr << "Failed to create sampler!" << std::endl;
    return result;
}

void destroyTextures(ModelData& model)
{
    if (model.device == VK_NULL_HANDLE) {
        return;
    }
    for (GpuTexture& texture : model.textures) {
        // Dependents go first: the view before its image, and the image before the memory bound to
        // it. The GPU must be done with all of them.
        if (texture.sampler != VK_NULL_HANDLE) vkDestroySampler(model.device, texture.sampler, nullptr);
        if (texture.view != VK_NULL_HANDLE) vkDestroyImageView(model.device, texture.view, nullptr);
        if (texture.image != VK_NULL_HANDLE) vkDestroyImage(model.device, texture.image, nullptr);
        if (texture.memory != VK_NULL_HANDLE) vkFreeMemory(model.device, texture.memory, nullptr);
        texture = GpuTexture{};
    }
    model.textures.clear();
}
