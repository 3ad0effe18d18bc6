// Reads our generated .glb files back the way the game does, for the asset tests and the
// preview tool: triangles per primitive, and the chicken's skinned chain evaluated with the
// game's rules (joint 0 is the root, local = T·R·S, linear keys, rotations by slerp).
#pragma once

#include <tiny_gltf.h>

#include <glm/glm.hpp>

#include <string>
#include <vector>

struct InspectPrimitive {
    std::string material;
    glm::vec4 baseColor{1.0f};
    std::vector<glm::vec3> positions;
    std::vector<glm::vec3> normals;
    std::vector<glm::vec2> uvs;
    std::vector<glm::vec3> colors;
    std::vector<glm::uvec4> joints;
    std::vector<glm::vec4> weights;
    std::vector<uint32_t> indices;
};

struct InspectModel {
    tinygltf::Model gltf;
    std::vector<InspectPrimitive> primitives;  // nodes in index order, as the game reads them
};

// False with a reason when the file does not parse or an accessor is not what we write.
bool loadInspectModel(const std::string& path, InspectModel& model, std::string& error);

// Per joint of skin 0: global (at clip time t, or the nodes' own pose when t < 0) × inverse bind.
std::vector<glm::mat4> skinMatrices(const tinygltf::Model& gltf, float t);
// Length of animation 0 in seconds (its first sampler's last key).
float clipLength(const tinygltf::Model& gltf);

// The game's two ways of placing a chicken vertex in the body's frame (the physics pose left out).
glm::vec3 staticChickenPoint(const glm::vec3& position);
glm::vec3 animatedChickenPoint(const glm::vec3& position, const glm::uvec4& joints, const glm::vec4& weights,
                               const std::vector<glm::mat4>& skin);
