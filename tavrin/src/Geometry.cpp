// Mesh records to vertex and index buffers, and the indexed draws that bind them.
#include "tavrin/Geometry.h"

#include <iostream>
#include <string>

#include "tavrin/Report.h"
#include "tavrin/Tavrin.h"

namespace {

// The transfer bit also lets the buffer be the target of a copy command.
constexpr VkBufferUsageFlags kVertexUsage = VK_BUFFER_USAGE_VERTEX_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT;
constexpr VkBufferUsageFlags kIndexUsage = VK_BUFFER_USAGE_INDEX_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT;

// The vector's memory goes up unchanged and tightly packed: three glm::vec3 make 36 bytes. The
// vertex input stride must therefore equal sizeof(T).
template <typename T>
VkBuffer uploadVertexStream(const std::vector<T>& values)
{
    return tvrCreateHostCoherentBufferWithData(values.data(), values.size() * sizeof(T), kVertexUsage);
}

// A list that is present must cover every vertex: the draw reads one entry per position, and a
// short buffer would be read past its end.
template <typename T>
void requireOnePerVertex(const std::vector<T>& values, size_t vertexCount, const char* field)
{
    if (values.size() == vertexCount) return;
    tvrFatalExit(std::string("GeometryData::") + field + " holds " + std::to_string(values.size()) + " entries for " +
                 std::to_string(vertexCount) +
                 " positions in the GeometryData passed to createAndUploadIntoGpuMemory(...)");
}

// Runs before the first buffer is created, so a fatal exit here leaves no half-uploaded mesh
// behind. Colours and joint data may be missing; the draw functions check for the ones they need.
void validateGeometry(const GeometryData& geometry)
{
    if (geometry.positions.empty())
        tvrFatalExit("An empty GeometryData::positions vector has been passed to createAndUploadIntoGpuMemory(...)");
    if (geometry.indices.empty())
        tvrFatalExit("An empty GeometryData::indices vector has been passed to createAndUploadIntoGpuMemory(...)");
    // Vulkan has no zero-sized buffers, and the pipelines always read normals and coordinates.
    if (geometry.normals.empty())
        tvrFatalExit("A GeometryData without normals has been passed to createAndUploadIntoGpuMemory(...)");
    if (geometry.texCoords.empty())
        tvrFatalExit("A GeometryData without texture coordinates has been passed to createAndUploadIntoGpuMemory(...)");
    const size_t vertexCount = geometry.positions.size();
    requireOnePerVertex(geometry.normals, vertexCount, "normals");
    requireOnePerVertex(geometry.texCoords, vertexCount, "texCoords");
    if (!geometry.colors.empty()) requireOnePerVertex(geometry.colors, vertexCount, "colors");
    if (!geometry.jointIndices.empty()) requireOnePerVertex(geometry.jointIndices, vertexCount, "jointIndices");
    if (!geometry.jointWeights.empty()) requireOnePerVertex(geometry.jointWeights, vertexCount, "jointWeights");
    // Valid indices run from 0 to vertexCount - 1: with 4 positions, 3 passes and 4 is refused. An
    // index beyond that would make the GPU read outside the vertex buffers.
    for (const uint32_t index : geometry.indices) {
        if (index >= vertexCount)
            tvrFatalExit("GeometryData::indices refers to vertex " + std::to_string(index) + " of only " +
                         std::to_string(vertexCount) +
                         " positions in the GeometryData passed to createAndUploadIntoGpuMemory(...)");
    }
}

// The position of a buffer in vertexBuffers is its binding number, so the list has to match the
// pipeline's vertex input. The commands go into the active command buffer, which must be
// recording.
void bindAndDraw(VkPipeline pipeline, const GeometryBuffers& buffers, VkDescriptorSet descriptorSet,
                 uint32_t instanceCount, uint32_t firstInstance, const std::vector<VkBuffer>& vertexBuffers)
{
    tvrBindDescriptorSetToPipeline(descriptorSet, pipeline);
    const VkCommandBuffer commandBuffer = tvrActiveCommandBuffer();
    tvrCmdBindPipeline(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
    // Each stream has a buffer of its own and starts at its first byte.
    const std::vector<VkDeviceSize> offsets(vertexBuffers.size(), 0);
    vkCmdBindVertexBuffers(commandBuffer, 0, static_cast<uint32_t>(vertexBuffers.size()), vertexBuffers.data(),
                           offsets.data());
    // The index type must match the uint32_t elements that createAndUploadIntoGpuMemory wrote.
    vkCmdBindIndexBuffer(commandBuffer, buffers.indicesBuffer, 0, VK_INDEX_TYPE_UINT32);
    // The two zeros are the first index and the vertex offset, so the whole mesh is drawn.
    // firstInstance shifts the instance index the shader sees.
    vkCmdDrawIndexed(commandBuffer, static_cast<uint32_t>(buffers.indexCount), instanceCount, 0, 0, firstInstance);
}

}  // namespace

// Divides each vertex's four weights by their sum: (2, 1, 1, 0) has the sum 4 and becomes (0.5,
// 0.25, 0.25, 0). Works on a copy, so the input is unchanged.
std::vector<glm::vec4> normalizedJointWeights(const std::vector<glm::vec4>& weights)
{
    std::vector<glm::vec4> normalized = weights;
    for (glm::vec4& weight : normalized) {
        const float sum = weight.x + weight.y + weight.z + weight.w;
        // A vertex bound to no joint keeps its zeros rather than becoming NaN.
        if (sum > 0.0f) weight /= sum;
    }
    return normalized;
}

// Invalid input ends in tvrFatalExit before anything is uploaded. Optional streams that are absent
// get no buffer, and the draw and destroy functions recognise them by VK_NULL_HANDLE. The caller
// has to release the result with destroyGeometryBuffers.
GeometryBuffers createAndUploadIntoGpuMemory(const GeometryData& geometry)
{
    validateGeometry(geometry);

    GeometryBuffers buffers;
    buffers.positionsBuffer = uploadVertexStream(geometry.positions);
    if (geometry.colors.empty())
        std::cout << "No colors found" << std::endl;
    else
        buffers.colorsBuffer = uploadVertexStream(geometry.colors);
    buffers.normalsBuffer = uploadVertexStream(geometry.normals);
    buffers.texCoordsBuffer = uploadVertexStream(geometry.texCoords);
    buffers.indicesBuffer = tvrCreateHostCoherentBufferWithData(
        geometry.indices.data(), geometry.indices.size() * sizeof(uint32_t), kIndexUsage);
    // Counts indices, not triangles: two triangles give 6. This is the number the indexed draw
    // takes.
    buffers.indexCount = geometry.indices.size();
    if (!geometry.jointIndices.empty()) buffers.jointIndicesBuffer = uploadVertexStream(geometry.jointIndices);
    // Normalised again here, so data that was not filled by the loader also blends correctly.
    if (!geometry.jointWeights.empty())
        buffers.jointWeightsBuffer = uploadVertexStream(normalizedJointWeights(geometry.jointWeights));
    return buffers;
}

// The GPU must have finished with the buffers. The struct is const and keeps its old handles, so
// it must not be drawn or destroyed again. Only the optional streams are tested for null, because
// the others are created for every mesh.
void destroyGeometryBuffers(const GeometryBuffers& buffers)
{
    tvrDestroyHostCoherentBufferAndItsBackingMemory(buffers.indicesBuffer);
    tvrDestroyHostCoherentBufferAndItsBackingMemory(buffers.texCoordsBuffer);
    tvrDestroyHostCoherentBufferAndItsBackingMemory(buffers.normalsBuffer);
    if (buffers.colorsBuffer != VK_NULL_HANDLE) tvrDestroyHostCoherentBufferAndItsBackingMemory(buffers.colorsBuffer);
    tvrDestroyHostCoherentBufferAndItsBackingMemory(buffers.positionsBuffer);
    if (buffers.jointIndicesBuffer != VK_NULL_HANDLE)
        tvrDestroyHostCoherentBufferAndItsBackingMemory(buffers.jointIndicesBuffer);
    if (buffers.jointWeightsBuffer != VK_NULL_HANDLE)
        tvrDestroyHostCoherentBufferAndItsBackingMemory(buffers.jointWeightsBuffer);
}

// Joins parts into one mesh for a single draw. Only positions, normals, texture coordinates,
// colours and indices are carried over; joint data stays empty and the texture index stays -1. An
// empty list gives an empty mesh, which createAndUploadIntoGpuMemory refuses.
GeometryData mergeGeometryData(const std::vector<GeometryData>& parts)
{
    GeometryData merged;
    for (const GeometryData& part : parts) {
        // Taken before this part's positions are added, so it is the number of vertices already
        // merged.
        const uint32_t firstVertex = static_cast<uint32_t>(merged.positions.size());
        merged.positions.insert(merged.positions.end(), part.positions.begin(), part.positions.end());
        merged.normals.insert(merged.normals.end(), part.normals.begin(), part.normals.end());
        merged.texCoords.insert(merged.texCoords.end(), part.texCoords.begin(), part.texCoords.end());
        // Parts without colours get their base colour, without alpha, on every vertex. That keeps
        // the colour list as long as the positions even when only some parts have colours.
        if (part.colors.empty())
            merged.colors.insert(merged.colors.end(), part.positions.size(), glm::vec3(part.baseColorFactor));
        else
            merged.colors.insert(merged.colors.end(), part.colors.begin(), part.colors.end());
        // Indices count from the start of their own part. After a first part of 4 vertices, index
        // 2 of the second part becomes 6.
        for (const uint32_t index : part.indices) merged.indices.push_back(index + firstVertex);
    }
    return merged;
}

// Binds positions, normals, texture coordinates and colours as bindings 0 to 3. Colours are
// optional on upload but needed here, so a mesh without them has to be given some first.
void drawStaticGeometry(VkPipeline pipeline, const GeometryBuffers& buffers, VkDescriptorSet descriptorSet,
                        uint32_t instanceCount, uint32_t firstInstance)
{
    if (buffers.colorsBuffer == VK_NULL_HANDLE)
        tvrFatalExit("drawStaticGeometry(...) needs a colors buffer, but the GeometryBuffers passed to it have none");
    bindAndDraw(pipeline, buffers, descriptorSet, instanceCount, firstInstance,
                {buffers.positionsBuffer, buffers.normalsBuffer, buffers.texCoordsBuffer, buffers.colorsBuffer});
}

// Uses bindings 0 to 3 as drawStaticGeometry does and adds joint indices as 4 and joint weights as
// 5. Upload accepts one joint list without the other, so both are tested here.
void drawSkinnedGeometry(VkPipeline pipeline, const GeometryBuffers& buffers, VkDescriptorSet descriptorSet,
                         uint32_t instanceCount, uint32_t firstInstance)
{
    if (buffers.colorsBuffer == VK_NULL_HANDLE)
        tvrFatalExit("drawSkinnedGeometry(...) needs a colors buffer, but the GeometryBuffers passed to it have none");
    if (buffers.jointIndicesBuffer == VK_NULL_HANDLE || buffers.jointWeightsBuffer == VK_NULL_HANDLE)
        tvrFatalExit("drawSkinnedGeometry(...) needs joint indices and joint weights, but the GeometryBuffers passed "
                     "to it lack one of them");
    bindAndDraw(pipeline, buffers, descriptorSet, instanceCount, firstInstance,
                {buffers.positionsBuffer, buffers.normalsBuffer, buffers.texCoordsBuffer, buffers.colorsBuffer,
                 buffers.jointIndicesBuffer, buffers.jointWeightsBuffer});
}
