#pragma once
// The GPU vertex and index buffers of a mesh record (GeometryData), and drawing them.
//
// Every attribute list of the record becomes its own vertex buffer (binding = location):
// 0 position, 1 normal, 2 texture coordinate, 3 colour, 4 joint indices, 5 joint weights.
// Indices are 32-bit.
#include <cstdint>
#include <vector>

#include <glm/glm.hpp>
#include <vulkan/vulkan_core.h>

#include "tavrin/GeometryData.h"

struct GeometryBuffers {
    VkBuffer positionsBuffer = VK_NULL_HANDLE;
    VkBuffer indicesBuffer = VK_NULL_HANDLE;
    uint64_t indexCount = 0;
    VkBuffer colorsBuffer = VK_NULL_HANDLE;  // null when the record had no colours
    VkBuffer normalsBuffer = VK_NULL_HANDLE;
    VkBuffer texCoordsBuffer = VK_NULL_HANDLE;
    VkBuffer jointIndicesBuffer = VK_NULL_HANDLE;  // null for static meshes
    VkBuffer jointWeightsBuffer = VK_NULL_HANDLE;  // null for static meshes
};

GeometryBuffers createAndUploadIntoGpuMemory(const GeometryData& geometry);
void destroyGeometryBuffers(const GeometryBuffers& buffers);
GeometryData mergeGeometryData(const std::vector<GeometryData>& parts);
// Joint weights as uploaded: each vec4 with a positive sum divided by that sum, others unchanged.
std::vector<glm::vec4> normalizedJointWeights(const std::vector<glm::vec4>& weights);
// Instances firstInstance .. firstInstance + instanceCount - 1: a shader that reads per-copy data
// by gl_InstanceIndex finds each copy's record there.
void drawStaticGeometry(VkPipeline pipeline, const GeometryBuffers& buffers, VkDescriptorSet descriptorSet,
                        uint32_t instanceCount, uint32_t firstInstance = 0);
void drawSkinnedGeometry(VkPipeline pipeline, const GeometryBuffers& buffers, VkDescriptorSet descriptorSet,
                         uint32_t instanceCount, uint32_t firstInstance = 0);
