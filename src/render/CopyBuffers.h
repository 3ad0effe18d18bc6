#pragma once
// What the scene's draws read besides their meshes' own sets: the frame's uniforms, one record
// per drawn copy of a mesh (the copy stream, a vertex buffer read per instance, so every copy of
// a mesh is one instanced draw) and the walking chickens' joints. One host-coherent buffer each, rewritten by every
// frame's fill: the frame before has finished by then, so nothing the device reads is changed.
#include <cstdint>
#include <vector>

#include <glm/glm.hpp>
#include <vulkan/vulkan_core.h>

#include "render/ShaderInterface.h"

// The copy stream's binding and its attributes (skinned pipelines also take the first joint).
VkVertexInputBindingDescription copyStreamBinding();
std::vector<VkVertexInputAttributeDescription> copyStreamAttributes(bool skinned);

struct CopyBuffers {
    VkBuffer frame = VK_NULL_HANDLE;   // FrameUniforms, 176 bytes
    VkBuffer copies = VK_NULL_HANDLE;  // CopyRecord × copyCapacity
    VkBuffer joints = VK_NULL_HANDLE;  // JointRecord × kMaxSkeletonJoints × skeletonCapacity
    uint32_t copyCapacity = 0;         // every placed mesh once, at least one
    uint32_t skeletonCapacity = 0;     // every walking animal once, at least one
};

// Room for `meshTotal` drawn copies and `skinnedAnimals` skeletons.
void createCopyBuffers(CopyBuffers& buffers, VkDevice device, uint32_t meshTotal, uint32_t skinnedAnimals);
void destroyCopyBuffers(CopyBuffers& buffers);  // joints, copies, frame
// Writes what fits of this frame's records; true when all of it did.
bool writeCopyBuffers(const CopyBuffers& buffers, const FrameUniforms& frame, const std::vector<CopyRecord>& copies,
                      const std::vector<JointRecord>& joints);

// ---- Pure pieces ----
// A copy placed by `model`, untinted; `firstJoint` only matters to skinned copies.
CopyRecord copyRecordOf(const glm::mat4& model, uint32_t firstJoint);
// Appends one skeleton's share of the joint buffer: the first min(58, count) matrices, zeros
// after them. Returns where it starts.
uint32_t appendSkeleton(std::vector<JointRecord>& joints, const std::vector<glm::mat4>& finalJointMatrices);
