#pragma once
// Copying decoded textures into device-local images, each with its view and sampler. The
// results live in ModelData::textures, in upload order; a failed upload is still appended so
// positions stay stable.
#include <vector>

#include <vulkan/vulkan_core.h>

#include "model/ModelData.h"

void setVulkanHandles(ModelData& model, VkDevice device, VkPhysicalDevice physicalDevice, VkCommandPool commandPool,
                      VkQueue queue);
void uploadTextures(ModelData& model, const std::vector<TextureData>& textures);
// Blocks until the copy is done; the image is then in SHADER_READ_ONLY_OPTIMAL.
GpuTexture uploadTexture(const TextureData& texture, VkDevice device, VkCommandPool commandPool, VkQueue queue);
// Nothing when the record has no device; else destroys every entry and empties the list.
void destroyTextures(ModelData& model);
