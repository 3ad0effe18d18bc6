/*
 * Feeds instanced drawing from three host-coherent buffers: the frame's uniforms, one record per
 * copy, and the joint matrices. The caller gathers records and joints in vectors, where the index
 * returned by appendSkeleton can serve as a record's firstJoint, and writeCopyBuffers then copies
 * them into the buffers that createCopyBuffers sized.
 */
#include "render/CopyBuffers.h"

#include <algorithm>
#include <cstddef>

#include <tavrin/FrameworkFunctions.h>
#include <tavrin/Tavrin.h>

namespace {

VkBuffer createNamedBuffer(VkDevice device, VkDeviceSize size, VkBufferUsageFlags usage, const char* name)
{
    VkBuffer buffer = tvrCreateHostCoherentBufferWithBackingMemory(size, usage | VK_BUFFER_USAGE_TRANSFER_DST_BIT);
    setBufferDebugName(device, buffer, name);
    return buffer;
}

// Clears the handle as well, so destroying twice, or before creation, does nothing.
void destroy(VkBuffer& buffer)
{
    if (buffer != VK_NULL_HANDLE) tvrDestroyHostCoherentBufferAndItsBackingMemory(buffer);
    buffer = VK_NULL_HANDLE;
}

}  // namespace

VkVertexInputBindingDescription copyStreamBinding()
{
    return {kCopyStreamBinding, sizeof(CopyRecord), VK_VERTEX_INPUT_RATE_INSTANCE};
}

std::vector<VkVertexInputAttributeDescription> copyStreamAttributes(bool skinned)
{
    constexpr VkFormat kVec4 = VK_FORMAT_R32G32B32A32_SFLOAT, kVec3 = VK_FORMAT_R32G32B32_SFLOAT;
    constexpr uint32_t kColumn = sizeof(glm::vec4);
    std::vector<VkVertexInputAttributeDescription> attributes;
    // A matrix takes one attribute location per column: column 2 of the model is read at
    // kLocationCopyModel + 2, 32 bytes into the matrix.
    for (uint32_t c = 0; c < 4; ++c)
        attributes.push_back(
            {kLocationCopyModel + c, kCopyStreamBinding, kVec4, uint32_t(offsetof(CopyRecord, model)) + c * kColumn});
    // The columns are 16 bytes apart, but only the first three floats of each are read.
    for (uint32_t c = 0; c < 3; ++c)
        attributes.push_back({kLocationCopyNormalMatrix + c, kCopyStreamBinding, kVec3,
                              uint32_t(offsetof(CopyRecord, normalMatrix)) + c * kColumn});
    attributes.push_back({kLocationCopyTint, kCopyStreamBinding, kVec4, uint32_t(offsetof(CopyRecord, tint))});
    if (skinned)
        attributes.push_back({kLocationCopyFirstJoint, kCopyStreamBinding, VK_FORMAT_R32_UINT,
                              uint32_t(offsetof(CopyRecord, firstJoint))});
    return attributes;
}

void createCopyBuffers(CopyBuffers& buffers, VkDevice device, uint32_t meshTotal, uint32_t skinnedAnimals)
{
    // A buffer may not be empty: a scene without animals still gets room for one.
    buffers.copyCapacity = std::max(meshTotal, 1u);
    buffers.skeletonCapacity = std::max(skinnedAnimals, 1u);
    buffers.frame = createNamedBuffer(device, sizeof(FrameUniforms), VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, "ub_frame");
    buffers.copies = createNamedBuffer(device, VkDeviceSize(buffers.copyCapacity) * sizeof(CopyRecord),
                                       VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, "copyStream");
    buffers.joints =
        createNamedBuffer(device, VkDeviceSize(buffers.skeletonCapacity) * kMaxSkeletonJoints * sizeof(JointRecord),
                          VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, "sb_joints");
}

void destroyCopyBuffers(CopyBuffers& buffers)
{
    destroy(buffers.joints);
    destroy(buffers.copies);
    destroy(buffers.frame);
    buffers.copyCapacity = 0;
    buffers.skeletonCapacity = 0;
}

// Writes as much as fits and returns false when copies or joints had to be cut off; the frame
// uniforms are written either way.
bool writeCopyBuffers(const CopyBuffers& buffers, const FrameUniforms& frame, const std::vector<CopyRecord>& copies,
                      const std::vector<JointRecord>& joints)
{
    tvrCopyDataIntoHostCoherentBuffer(buffers.frame, &frame, sizeof(frame));
    const size_t copyCount = std::min<size_t>(copies.size(), buffers.copyCapacity);
    if (copyCount > 0) tvrCopyDataIntoHostCoherentBuffer(buffers.copies, copies.data(), copyCount * sizeof(CopyRecord));
    const size_t jointCapacity = size_t(buffers.skeletonCapacity) * kMaxSkeletonJoints;
    const size_t jointCount = std::min(joints.size(), jointCapacity);
    if (jointCount > 0)
        tvrCopyDataIntoHostCoherentBuffer(buffers.joints, joints.data(), jointCount * sizeof(JointRecord));
    return copyCount == copies.size() && jointCount == joints.size();
}

CopyRecord copyRecordOf(const glm::mat4& model, uint32_t firstJoint)
{
    CopyRecord record{};
    record.model = model;
    // The inverse transpose keeps normals perpendicular under uneven scaling: a scale of 2 along x
    // becomes 0.5. The model's translation ends up in the fourth component of the first three
    // columns, which the vertex attributes leave out. The model must be invertible, so no axis may
    // be scaled to zero.
    record.normalMatrix = glm::transpose(glm::inverse(model));
    record.tint = glm::vec4(1.0f);
    record.firstJoint = firstJoint;
    return record;
}

// Adds exactly kMaxSkeletonJoints records whatever the skeleton's size, which is what the joint
// buffer's capacity counts on. In a vector filled only through here, the third skeleton starts at
// 2 * kMaxSkeletonJoints. Spare slots get zero matrices, and joints past the maximum are dropped.
uint32_t appendSkeleton(std::vector<JointRecord>& joints, const std::vector<glm::mat4>& finalJointMatrices)
{
    const uint32_t first = static_cast<uint32_t>(joints.size());
    const size_t count = std::min<size_t>(finalJointMatrices.size(), kMaxSkeletonJoints);
    for (size_t j = 0; j < kMaxSkeletonJoints; ++j)
        joints.push_back(JointRecord{j < count ? finalJointMatrices[j] : glm::mat4(0.0f)});
    return first;
}
