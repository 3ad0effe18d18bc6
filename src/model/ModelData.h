#pragma once
// Records the model loader fills and the renderer consumes. Plain data: the Vulkan handles are
// only stored here (texture upload sets and uses them); loading itself never touches the GPU.
#include <cstdint>
#include <memory>
#include <vector>

#include <vulkan/vulkan_core.h>

namespace RuzAdorirUzizoz {
namespace Armature {
struct Skeleton;
}
class SkeletalAnimations;
}  // namespace RuzAdorirUzizoz

// One decoded image: RGBA8, rows top to bottom, tightly packed; empty pixels when decoding failed.
struct TextureData {
    std::vector<uint8_t> pixels;
    int32_t width = 0;
    int32_t height = 0;
};

// One uploaded texture; a failed upload leaves the handles it did not get as null.
struct GpuTexture {
    VkImage image = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    VkImageView view = VK_NULL_HANDLE;
    VkSampler sampler = VK_NULL_HANDLE;
};

struct ModelData {
    std::shared_ptr<RuzAdorirUzizoz::Armature::Skeleton> skeleton;    // empty for unskinned files
    std::shared_ptr<RuzAdorirUzizoz::SkeletalAnimations> animations;  // empty for unskinned files
    VkDevice device = VK_NULL_HANDLE;
    VkPhysicalDevice physicalDevice = VK_NULL_HANDLE;
    VkCommandPool commandPool = VK_NULL_HANDLE;
    VkQueue queue = VK_NULL_HANDLE;
    std::vector<GpuTexture> textures;  // upload order
};
