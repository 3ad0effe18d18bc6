#pragma once
// The CPU mesh record: what the model loader fills, the physics world cooks and the framework
// uploads (tavrin/Geometry.h). No Vulkan here, so code that only reads or writes meshes (the
// loader, its fuzzer, the physics world) needs nothing of the framework but this header.
//
// One GeometryData per glTF primitive; indices are 32-bit and form a triangle list.
#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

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
