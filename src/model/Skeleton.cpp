#include "Skeleton.h"

#include <utility>

#include <glm/gtc/matrix_transform.hpp>

namespace RuzAdorirUzizoz {
namespace Armature {

void Skeleton::Update(const glm::mat4& modelMatrix)
{
    if (joints.empty()) return;
    for (Joint& joint : joints) {
        joint.localMatrix = glm::translate(glm::mat4(1.0f), joint.translation) * glm::mat4_cast(joint.rotation) *
                            glm::scale(glm::mat4(1.0f), joint.scale);
    }

    // Depth first from joint 0, with an explicit stack and a visited mark: a skeleton put together
    // by hand may list a joint twice or loop, and that must not hang or overflow the stack.
    std::vector<bool> visited(joints.size(), false);
    std::vector<size_t> pending{0};
    joints[0].globalMatrix = joints[0].localMatrix;
    visited[0] = true;
    while (!pending.empty()) {
        const size_t parent = pending.back();
        pending.pop_back();
        const std::vector<int32_t>& children = joints[parent].children;
        // Pushed in reverse so that children are visited in their listed order.
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            if (*it < 0 || static_cast<size_t>(*it) >= joints.size() || visited[static_cast<size_t>(*it)]) continue;
            const size_t child = static_cast<size_t>(*it);
            visited[child] = true;
            joints[child].globalMatrix = joints[parent].globalMatrix * joints[child].localMatrix;
            pending.push_back(child);
        }
    }

    finalJointMatrices.resize(joints.size(), glm::mat4(0.0f));
    for (size_t i = 0; i < joints.size(); ++i) {
        finalJointMatrices[i] = modelMatrix * joints[i].globalMatrix * joints[i].inverseBindMatrix;
    }
}

}  // namespace Armature
}  // namespace RuzAdorirUzizoz
