#pragma once
// What the camera can see, as six planes, and the bounds each placed mesh is tested with before
// its draws are recorded. A crowd mostly stands behind or beside the player: those animals cost
// no vertex work and no draw.
#include <array>
#include <vector>

#include <glm/glm.hpp>

// A sphere around a mesh in its own space (the space its model matrix maps to the world).
struct MeshBounds {
    glm::vec3 centre{0.0f};
    float radius = 0.0f;
};

// The six planes (a, b, c, d; inside where a·x + b·y + c·z + d >= 0) of a view-projection
// matrix's clip volume. Works for depth -1..1 and, a little looser at the near plane, 0..1.
struct ViewVolume {
    std::array<glm::vec4, 6> planes{};
};

ViewVolume viewVolumeOf(const glm::mat4& viewProjection);
// The sphere around every position (the box's centre, its half diagonal); zero radius when empty.
MeshBounds boundsOf(const std::vector<glm::vec3>& positions);
// False only when the sphere lies wholly outside one plane. `model` is rigid or scales evenly:
// the radius grows by its largest axis scale. `margin` is added to the radius in world units.
bool mayBeVisible(const ViewVolume& volume, const glm::mat4& model, const MeshBounds& bounds, float margin = 0.0f);
