// Flat-shaded mesh building for the generated models: closed polyhedra made of
// planar faces, placed with a transform and appended to a mesh.
#pragma once

#include <glm/glm.hpp>

#include <cstdint>
#include <functional>
#include <vector>

struct Rng;

// One primitive's vertex streams. Optional streams stay empty until a style asks for them.
struct Mesh {
    std::vector<glm::vec3> positions;
    std::vector<glm::vec3> normals;
    std::vector<glm::vec2> uvs;
    std::vector<glm::vec3> colors;
    std::vector<glm::u8vec4> joints;
    std::vector<glm::vec4> weights;
    std::vector<uint32_t> indices;

    size_t triangleCount() const { return indices.size() / 3; }
};

// A planar convex polygon, counter-clockwise seen from outside.
struct Face {
    std::vector<glm::vec3> corners;
};

// A closed polyhedron: its faces enclose a volume and all face outwards.
using Shape = std::vector<Face>;

// How the vertices of one added shape are decorated beyond position and normal.
struct VertexStyle {
    int joint = -1;  // >= 0: every vertex bound rigidly to this joint
    std::function<glm::vec2(const glm::vec3& position, const glm::vec3& faceNormal)> uv;
    std::function<glm::vec3(const glm::vec3& position)> color;
};

// Unit-ish building blocks, in their own local frame.
Shape boxShape(glm::vec3 lo, glm::vec3 hi);
Shape prismShape(int sides, float radiusBottom, float radiusTop, float y0, float y1, float phase = 0.0f);
Shape sphereShape(int segments, int rings);
Shape icosphereShape(int subdivisions, Rng* jitter = nullptr, float jitterAmount = 0.0f);
Shape extrudeShape(const std::vector<glm::vec2>& outline, float z0, float z1);
Shape tubeShape(const std::vector<glm::vec3>& centres, const std::vector<float>& radii, int sides);

// Signed volume of a shape; positive exactly when its faces point outwards.
float signedVolume(const Shape& shape);

// Appends the shape under the transform (mirroring transforms keep faces outward).
void addShape(Mesh& mesh, const Shape& shape, const glm::mat4& transform, const VertexStyle& style = {});
// Appends one face as it stands (for open surfaces such as the ground).
void addFace(Mesh& mesh, const Face& face, const VertexStyle& style = {});

// Transform shorthands: angles in degrees.
glm::mat4 T(float x, float y, float z);
glm::mat4 T(glm::vec3 v);
glm::mat4 Rx(float degrees);
glm::mat4 Ry(float degrees);
glm::mat4 Rz(float degrees);
glm::mat4 S(float x, float y, float z);
glm::mat4 S(float s);
// Maps the unit segment along +y onto the segment a→b (for legs, posts, braces); local x
// is scaled by thicknessX and points along widthHint where given, else horizontally.
glm::mat4 alongSegment(glm::vec3 a, glm::vec3 b, float thicknessX = 1.0f, float thicknessZ = 1.0f,
                       glm::vec3 widthHint = glm::vec3(0.0f));
