// A thin layer over tinygltf's model and writer: one binary buffer, aligned
// views, accessors with exact bounds, and a deterministic GLB.
#pragma once

#include "MeshBuilder.h"

#include <tiny_gltf.h>

#include <glm/glm.hpp>

#include <string>
#include <vector>

struct GltfWriter {
    tinygltf::Model model;
    std::vector<unsigned char> bin;

    GltfWriter();

    // Views are 4-byte aligned; target 0 means no GPU binding hint (animation, skins, images).
    int addView(const void* data, size_t bytes, int target);
    int addFloatAccessor(const std::vector<float>& values, int type, int target, bool withBounds);
    int addScalarAccessor(const std::vector<float>& values);
    int addVec3Accessor(const std::vector<glm::vec3>& values, int target, bool withBounds);
    int addVec4Accessor(const std::vector<glm::vec4>& values, int target, bool withBounds);
    int addMat4Accessor(const std::vector<glm::mat4>& values);
    // baseColor is given as picked on screen (sRGB) and stored linear, as glTF defines the factor.
    int addMaterial(const std::string& name, glm::vec4 baseColor, float roughness = 0.9f);
    // Appends one primitive holding every stream the mesh carries.
    void addPrimitive(tinygltf::Mesh& target, const Mesh& mesh, int material);
    int addNode(tinygltf::Node node);

    std::vector<unsigned char> glb();
};
