#pragma once
// The skeleton of a skinned model: joints with their local pose, and the skinning matrices the
// skinned vertex shader blends.
#include <cstdint>
#include <map>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace RuzAdorirUzizoz {
namespace Armature {

struct Joint {
    glm::mat4 inverseBindMatrix = glm::mat4(0.0f);           // from the skin
    glm::vec3 translation = glm::vec3(0.0f);                 // local pose: node value, then animated
    glm::quat rotation = glm::quat(1.0f, 0.0f, 0.0f, 0.0f);  // identity (glm's constructor takes w first)
    glm::vec3 scale = glm::vec3(1.0f);
    glm::mat4 localMatrix = glm::mat4(1.0f);   // translation x rotation x scale
    glm::mat4 globalMatrix = glm::mat4(1.0f);  // parent's globalMatrix x localMatrix
    std::vector<int32_t> children;             // child joint indices, in the node's child order
};

struct Skeleton {
    std::vector<Joint> joints;                  // in the skin's joint order
    std::map<int32_t, int32_t> nodeToJoint;     // glTF node index -> joint index
    std::vector<glm::mat4> finalJointMatrices;  // one per joint, zero until the first Update

    // Recomputes every joint's local and global matrix and finalJointMatrices[i] =
    // modelMatrix x globalMatrix[i] x inverseBindMatrix[i]. The walk starts at joint 0.
    void Update(const glm::mat4& modelMatrix);
};

}  // namespace Armature
}  // namespace RuzAdorirUzizoz
