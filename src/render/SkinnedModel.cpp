/*
 * Fills the gaps a model file can leave before its meshes go to the skinned pipeline. The model
 * gets a skeleton and a clip set where it has none, then each mesh gets joint streams where it
 * lacks them. With no meshes the model is left untouched.
 */
#include "render/SkinnedModel.h"

#include <iostream>

#include "model/Animation.h"
#include "model/Skeleton.h"
#include "render/ShaderInterface.h"

namespace {

// One joint at rest with an identity inverse bind matrix: its skinning matrix is the model
// matrix itself.
std::shared_ptr<RuzAdorirUzizoz::Armature::Skeleton> stillSkeleton()
{
    auto skeleton = std::make_shared<RuzAdorirUzizoz::Armature::Skeleton>();
    RuzAdorirUzizoz::Armature::Joint joint;
    joint.inverseBindMatrix = glm::mat4(1.0f);
    skeleton->joints.push_back(joint);
    // One entry per joint, matching the single joint pushed above.
    skeleton->finalJointMatrices.assign(1, glm::mat4(1.0f));
    return skeleton;
}

}  // namespace

void prepareSkinnedModel(ModelData& model, std::vector<GeometryData>& meshes, const std::string& file)
{
    if (meshes.empty()) return;  // nothing will be drawn skinned

    if (!model.skeleton || model.skeleton->joints.empty()) {
        std::cerr << "Error: " << file
                  << " has no skin; its skinned instances are drawn standing still, bound to one joint" << std::endl;
        model.skeleton = stillSkeleton();
        model.animations = std::make_shared<RuzAdorirUzizoz::SkeletalAnimations>();
    } else if (model.skeleton->joints.size() > kMaxSkeletonJoints) {
        // This branch only reports; the skeleton keeps its joints as loaded.
        std::cerr << "Error: The skin of " << file << " has " << model.skeleton->joints.size()
                  << " joints; the skinned shader holds " << kMaxSkeletonJoints
                  << ", so vertices bound to joints past joint " << kMaxSkeletonJoints - 1 << " follow that one"
                  << std::endl;
    }
    // A skin can come without clips; an empty set keeps the pointer non-null.
    if (!model.animations) model.animations = std::make_shared<RuzAdorirUzizoz::SkeletalAnimations>();

    // The skinned pipeline reads both joint streams for every vertex.
    for (GeometryData& mesh : meshes) {
        // One missing stream replaces both, since indices and weights only mean something as a
        // pair. One entry per position keeps the streams as long as the vertex list.
        if (mesh.jointIndices.empty() || mesh.jointWeights.empty()) {
            mesh.jointIndices.assign(mesh.positions.size(), glm::ivec4(0));
            mesh.jointWeights.assign(mesh.positions.size(), glm::vec4(1.0f, 0.0f, 0.0f, 0.0f));
        }
    }
}
