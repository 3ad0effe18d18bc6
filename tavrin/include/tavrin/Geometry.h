#pragma once
// CPU mesh records and their GPU vertex/index buffers.
//
// One GeometryData per glTF primitive; every attribute list becomes its own vertex buffer
// (binding = location): 0 position, 1 normal, 2 texture coordinate, 3 colour, 4 joint indices,
// 5 joint weights. Indices are 32-bit.
#include <cstdint>
#include <vector>

#include <glm/glm.hpp>
#include <vulkan/vulkan_core.h>

struct GeometryData {
    std::vector<glm::vec3> positions;  // mesh space, node transforms not applied
    std::vector<uint32_t> indices;     // triangle list
    std::vector<glm::vec3> colors;     // per-vertex RGB
    std::vector<glm::vec3> normals;    // per-vertex unit normal
    std::vector<glm::vec2> texCoords;  // as stored in the file
    int32_t textureIndex = -1;         // into the caller's TextureData list; -1: none
    glm::vec4 baseColorFactor = glm::vec4(1.0f);
    std::vector<glm::ivec4> jointIndices;  // skinned primitives only
    std::vector<glm::vec4> jointWeights;   // skinned primitives only, normalised
};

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
void drawStaticGeometry(VkPipeline pipeline, const GeometryBuffers& buffers, VkDescriptorSet descriptorSet,
                        uint32_t instanceCount);
void drawSkinnedGeometry(VkPipeline pipeline, const GeometryBuffers& buffers, VkDescriptorSet descriptorSet,
                         uint32_t instanceCount);
