// Host-coherent buffers and device-local images, each with its own allocation, tracked by
// handle so the game can copy into or destroy a resource knowing only its handle.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include <vulkan/vulkan.hpp>

#include "TavrinState.h"
#include "tavrin/Report.h"
#include "tavrin/Tavrin.h"

namespace {

// Gives alignment, memory type bits and size in that order, as the fatal messages for both buffers
// and images print them.
std::string requirementsText(const VkMemoryRequirements& requirements)
{
    return std::to_string(requirements.alignment) + ", " + std::to_string(requirements.memoryTypeBits) + ", " +
           std::to_string(requirements.size);
}

// Looks the type up on the framework's own physical device and treats a miss as fatal. The size
// argument plays no part in the choice; it goes into the error text.
uint32_t bufferMemoryTypeIndex(VkDeviceSize size, const VkMemoryRequirements& requirements,
                               VkMemoryPropertyFlags required)
{
    VkPhysicalDeviceMemoryProperties properties{};
    vkGetPhysicalDeviceMemoryProperties(tvrState().physicalDevice, &properties);
    const int32_t index = tvrFindMemoryTypeIndex(properties, requirements.memoryTypeBits, required);
    if (index < 0)
        tvrFatalExit("ERROR: Couldn't find suitable memory of size[" + std::to_string(size) + "] and requirements[" +
                     requirementsText(requirements) + "]");
    // The cast counts on a negative index having left through tvrFatalExit: -1 would otherwise
    // become 4294967295.
    return static_cast<uint32_t>(index);
}

void requireInitialized(const char* message)
{
    if (!tvrState().initialized) tvrFatalExit(message);
}

}  // namespace

// Returns the first type that the resource allows and that has the required flags. With typeBits
// 0b110 and host-visible plus host-coherent required, type 0 is ruled out by its bit, a purely
// device-local type 1 by its flags, and a host-visible, host-coherent type 2 gives 2.
int32_t tvrFindMemoryTypeIndex(const VkPhysicalDeviceMemoryProperties& properties, uint32_t typeBits,
                               VkMemoryPropertyFlags required)
{
    // The clamp keeps i inside the fixed memoryTypes array and the shift below the 32 bits of
    // typeBits.
    const uint32_t count = std::min<uint32_t>(properties.memoryTypeCount, VK_MAX_MEMORY_TYPES);
    for (uint32_t i = 0; i < count; ++i) {
        // Comparing with required, not with zero, demands the full set of flags: a type that is
        // host-visible but not coherent fails when both are asked for. Extra flags do no harm.
        if ((typeBits & (1u << i)) != 0 && (properties.memoryTypes[i].propertyFlags & required) == required)
            return static_cast<int32_t>(i);
    }
    return -1;
}

// Hands back a raw allocation that is entered in neither memory map, so the caller has to bind it
// and free it. The check is on the device, not on the initialized flag, so this already works once
// the device exists.
VkDeviceMemory tvrAllocateMemoryForRequirements(VkDeviceSize size, const VkMemoryRequirements& requirements,
                                                VkMemoryPropertyFlags properties)
{
    // Texture upload calls this with the framework's device; before initialisation there is none.
    if (tvrState().device == VK_NULL_HANDLE) tvrFatalExit(kNotInitializedForUse);
    VkMemoryAllocateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    // The driver may need more than the resource's nominal size: 100 bytes asked with a
    // requirement of 256 allocates 256.
    info.allocationSize = std::max(size, requirements.size);
    info.memoryTypeIndex = bufferMemoryTypeIndex(size, requirements, properties);
    VkDeviceMemory memory = VK_NULL_HANDLE;
    const VkResult result = vkAllocateMemory(tvrState().device, &info, nullptr, &memory);
    if (result != VK_SUCCESS)
        tvrFatalExit("Error allocating memory of size [" + std::to_string(size) + "] and requirements[" +
                     requirementsText(requirements) + "]\n    Error Code: " + tvrResultName(result));
    return memory;
}

// The caller gets the bare buffer handle while the state's map keeps the memory, so the pair has
// to be given back through tvrDestroyHostCoherentBufferAndItsBackingMemory.
VkBuffer tvrCreateHostCoherentBufferWithBackingMemory(VkDeviceSize size, VkBufferUsageFlags usage)
{
    requireInitialized(kNotInitializedForUse);
    TavrinState& state = tvrState();
    const vk::Device device(state.device);

    vk::BufferCreateInfo bufferInfo;
    bufferInfo.size = size;
    bufferInfo.usage = vk::BufferUsageFlags(usage);
    bufferInfo.sharingMode = vk::SharingMode::eExclusive;
    vk::UniqueBuffer buffer = device.createBufferUnique(bufferInfo);

    // Requirements can be queried only from an existing buffer, hence creation, query, allocation
    // and binding in this order.
    const VkMemoryRequirements requirements = device.getBufferMemoryRequirements(*buffer);
    vk::MemoryAllocateInfo allocateInfo;
    allocateInfo.allocationSize = std::max(size, requirements.size);
    allocateInfo.memoryTypeIndex = bufferMemoryTypeIndex(
        size, requirements, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
    vk::UniqueDeviceMemory memory = device.allocateMemoryUnique(allocateInfo);
    device.bindBufferMemory(*buffer, *memory, 0);  // on failure both unique handles release themselves

    // The map records the requested size, not the possibly larger allocation, so later copies are
    // held to the buffer itself. For 100 bytes backed by 256, a write at offset 100 is refused.
    const VkBuffer handle = buffer.release();
    state.bufferMemory[handle] = {std::move(memory), size};  // a stale entry under a reused handle is freed here
    return handle;
}

// Fills the buffer through a mapping, not a transfer command; the added usage bit lets later
// transfer commands write to it as well.
VkBuffer tvrCreateHostCoherentBufferWithData(const void* data, VkDeviceSize size, VkBufferUsageFlags usage)
{
    const VkBuffer buffer =
        tvrCreateHostCoherentBufferWithBackingMemory(size, usage | VK_BUFFER_USAGE_TRANSFER_DST_BIT);
    tvrCopyDataIntoHostCoherentBuffer(buffer, 0, data, size);
    return buffer;
}

// Does not wait for the device: the caller must make sure that no submitted work is still using
// the range being overwritten.
void tvrCopyDataIntoHostCoherentBuffer(VkBuffer buffer, VkDeviceSize offset, const void* data, VkDeviceSize size)
{
    requireInitialized(kNotInitializedForUse);
    if (buffer == VK_NULL_HANDLE)
        tvrFatalExit("Invalid buffer handle passed to tvrCopyDataIntoHostCoherentBuffer(...)");
    TavrinState& state = tvrState();
    const auto entry = state.bufferMemory.find(buffer);
    if (entry == state.bufferMemory.end())
        tvrFatalExit("Couldn't find backing memory for the given VkBuffer => Can't copy data. Have you created the "
                     "buffer via tvrCreateHostCoherentBufferWithBackingMemory(...)?");
    // The range test subtracts because offset + size could wrap around in 64 bits, and checks the
    // offset first so that the subtraction can't. In a 256-byte buffer at offset 200, 56 bytes fit
    // and 57 are refused.
    const VkDeviceSize bufferSize = entry->second.bufferSize;
    // Mapped memory has no bounds of its own: a copy past the end would overwrite whatever the
    // driver keeps behind it.
    if (offset > bufferSize || size > bufferSize - offset)
        tvrFatalExit("Copying " + std::to_string(size) + " bytes at offset " + std::to_string(offset) +
                     " would run past the end of the buffer's " + std::to_string(bufferSize) +
                     " bytes in tvrCopyDataIntoHostCoherentBuffer(...)");
    if (size == 0) return;  // nothing to write, and Vulkan maps no empty ranges
    const vk::Device device(state.device);
    // The buffer is bound at offset 0 of its memory, so a buffer offset is also a memory offset.
    // The returned pointer already includes it.
    void* mapped = device.mapMemory(*entry->second.memory, offset, size);
    std::memcpy(mapped, data, static_cast<size_t>(size));
    // Host-coherent memory: the write is visible to the device without a flush.
    device.unmapMemory(*entry->second.memory);
}

void tvrCopyDataIntoHostCoherentBuffer(VkBuffer buffer, const void* data, VkDeviceSize size)
{
    tvrCopyDataIntoHostCoherentBuffer(buffer, 0, data, size);
}

// The device must be done with the buffer before this call, which does not wait. An untracked
// handle brings a warning, not an exit.
void tvrDestroyHostCoherentBufferAndItsBackingMemory(VkBuffer buffer)
{
    requireInitialized(kNotInitializedForDestruction);
    if (buffer == VK_NULL_HANDLE)
        tvrFatalExit("Invalid buffer handle passed to tvrDestroyHostCoherentBufferAndItsBackingMemory(...)");
    TavrinState& state = tvrState();
    const auto entry = state.bufferMemory.find(buffer);
    if (entry == state.bufferMemory.end())
        tvrReport(
            kPrefixWarning,
            "VkDeviceMemory for the given VkBuffer not found. Are you sure that you have created this buffer with "
            "tvrCreateHostCoherentBufferWithBackingMemory(...)? Are you sure that you haven't already destroyed "
            "this VkBuffer?");
    else
        state.bufferMemory.erase(entry);  // frees the memory
    // Reached with or without a map entry, so an untracked buffer is destroyed too, though its
    // memory is not freed here. Vulkan allows memory to be freed before the buffer bound to it,
    // provided the buffer is not used again.
    vkDestroyBuffer(state.device, buffer, nullptr);
}

// Works from the handles passed in and does not ask for finished initialisation. The device must
// still be the framework's, because tvrDestroyImageAndItsBackingMemory destroys the image on that
// one.
VkImage tvrCreateDeviceLocalImageWithBackingMemory(VkPhysicalDevice physicalDevice, VkDevice device, uint32_t width,
                                                   uint32_t height, VkFormat format, VkImageUsageFlags usage)
{
    const vk::Device vkDevice(device);
    vk::ImageCreateInfo imageInfo;
    imageInfo.imageType = vk::ImageType::e2D;
    imageInfo.format = static_cast<vk::Format>(format);
    // The level count below comes from the larger side: 1920x1080 gives floor(10.9) + 1 = 11
    // levels. The inner 1u keeps log2 away from zero.
    imageInfo.extent = vk::Extent3D(width, height, 1);
    // A full chain is asked for although only level 0 is ever used or viewed.
    imageInfo.mipLevels = static_cast<uint32_t>(std::floor(std::log2(std::max(std::max(width, height), 1u)))) + 1;
    imageInfo.arrayLayers = 1;
    imageInfo.samples = vk::SampleCountFlagBits::e1;
    imageInfo.tiling = vk::ImageTiling::eOptimal;
    imageInfo.usage = vk::ImageUsageFlags(usage);
    imageInfo.sharingMode = vk::SharingMode::eExclusive;
    // The contents start out undefined, so the image needs a layout transition before its first
    // real use.
    imageInfo.initialLayout = vk::ImageLayout::eUndefined;
    vk::UniqueImage image = vkDevice.createImageUnique(imageInfo);

    const VkMemoryRequirements requirements = vkDevice.getImageMemoryRequirements(*image);
    VkPhysicalDeviceMemoryProperties properties{};
    vkGetPhysicalDeviceMemoryProperties(physicalDevice, &properties);
    const int32_t typeIndex =
        tvrFindMemoryTypeIndex(properties, requirements.memoryTypeBits, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
    if (typeIndex < 0)
        tvrFatalExit("ERROR: Couldn't find suitable memory for image, requirements[" + requirementsText(requirements) +
                     "]");
    vk::UniqueDeviceMemory memory =
        vkDevice.allocateMemoryUnique(vk::MemoryAllocateInfo(requirements.size, static_cast<uint32_t>(typeIndex)));
    vkDevice.bindImageMemory(*image, *memory, 0);

    // From here the caller holds the image and the map holds its memory.
    const VkImage handle = image.release();
    tvrState().imageMemory[handle] = std::move(memory);
    return handle;
}

// Views of the image must be out of use as well, and as with buffers nothing here waits for the
// device.
void tvrDestroyImageAndItsBackingMemory(VkImage image)
{
    requireInitialized(kNotInitializedForDestruction);
    if (image == VK_NULL_HANDLE) tvrFatalExit("Invalid image handle passed to tvrDestroyImageAndItsBackingMemory(...)");
    TavrinState& state = tvrState();
    const auto entry = state.imageMemory.find(image);
    if (entry == state.imageMemory.end())
        tvrReport(kPrefixWarning,
                  "VkDeviceMemory for the given VkImage not found. Are you sure that you have created this buffer with "
                  "tvrCreateDeviceLocalImageWithBackingMemory(...)? Are you sure that you haven't already destroyed "
                  "this VkImage?");
    else
        state.imageMemory.erase(entry);
    vkDestroyImage(state.device, image, nullptr);
}
