#include "PrimitiveCompletion.h"

#include <cmath>

std::vector<uint32_t> sequentialTriangleIndices(size_t vertexCount)
{
    std::vector<uint32_t> indices(vertexCount - vertexCount % 3);
    for (size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<uint32_t>(i);
    return indices;
}

TriangleSelection keepWholeTrianglesInRange(const std::vector<uint32_t>& indices, size_t vertexCount)
{
    TriangleSelection selection;
    const size_t whole = indices.size() - indices.size() % 3;
    selection.leftoverIndices = indices.size() - whole;
    selection.indices.reserve(whole);
    for (size_t first = 0; first < whole; first += 3) {
        const uint32_t a = indices[first], b = indices[first + 1], c = indices[first + 2];
        // A triangle that names a vertex the primitive does not have would make the GPU read
        // past the vertex buffers.
        if (a < vertexCount && b < vertexCount && c < vertexCount) {
            selection.indices.insert(selection.indices.end(), {a, b, c});
        } else {
            ++selection.droppedTriangles;
        }
    }
    return selection;
}

std::optional<size_t> firstNonFinitePosition(const std::vector<glm::vec3>& positions)
{
    for (size_t i = 0; i < positions.size(); ++i) {
        const glm::vec3& p = positions[i];
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return i;
    }
    return std::nullopt;
}

namespace {

// The list with one entry per triangle corner, in index order; an empty list stays empty.
template <typename T>
std::vector<T> perCorner(const std::vector<T>& perVertex, const std::vector<uint32_t>& indices)
{
    if (perVertex.empty()) return {};
    std::vector<T> corners;
    corners.reserve(indices.size());
    for (const uint32_t index : indices) corners.push_back(perVertex[index]);
    return corners;
}

}  // namespace

void giveFlatNormals(GeometryData& geometry)
{
    const std::vector<uint32_t>& indices = geometry.indices;
    std::vector<glm::vec3> normals;
    normals.reserve(indices.size());
    for (size_t first = 0; first + 2 < indices.size(); first += 3) {
        const glm::vec3& a = geometry.positions[indices[first]];
        const glm::vec3 facing =
            glm::cross(geometry.positions[indices[first + 1]] - a, geometry.positions[indices[first + 2]] - a);
        const float length = glm::length(facing);
        // Zero rather than NaN: a triangle without area covers no pixel, but a NaN would still
        // reach the shaders.
        const glm::vec3 normal = length > 0.0f && std::isfinite(length) ? facing / length : glm::vec3(0.0f);
        normals.insert(normals.end(), {normal, normal, normal});
    }

    geometry.positions = perCorner(geometry.positions, indices);
    geometry.texCoords = perCorner(geometry.texCoords, indices);
    geometry.colors = perCorner(geometry.colors, indices);
    geometry.jointIndices = perCorner(geometry.jointIndices, indices);
    geometry.jointWeights = perCorner(geometry.jointWeights, indices);
    geometry.normals = std::move(normals);
    geometry.indices = sequentialTriangleIndices(geometry.positions.size());
}
