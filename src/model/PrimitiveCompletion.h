#pragma once
// What a primitive must have before the game can draw it and give it a body, and how the loader
// fills in what a file may legitimately leave out (internal to the model library; no output).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include <tavrin/GeometryData.h>

// Indices of a primitive without an index accessor: its vertices in order, three per triangle.
// Vertices after the last whole triangle belong to none.
std::vector<uint32_t> sequentialTriangleIndices(size_t vertexCount);

// The triangles of an index list that the vertices can carry: whole triangles whose three
// indices all name one of vertexCount vertices, in their order.
struct TriangleSelection {
    std::vector<uint32_t> indices;
    size_t droppedTriangles = 0;  // triangles naming a vertex past the last
    size_t leftoverIndices = 0;   // 1 or 2 indices after the last whole triangle
};
TriangleSelection keepWholeTrianglesInRange(const std::vector<uint32_t>& indices, size_t vertexCount);

// The first vertex whose position is not finite (NaN or infinite), if any.
std::optional<size_t> firstNonFinitePosition(const std::vector<glm::vec3>& positions);

// A primitive without normals gets flat ones: every triangle gets three vertices of its own
// (copies of its corners with all their attributes) whose normal is the one its corners face
// when they turn counter-clockwise, glTF's front face. A triangle without area gets (0, 0, 0).
// Expects geometry's indices to be in range and every per-vertex list present to match positions.
void giveFlatNormals(GeometryData& geometry);
