/*
 * Decides whether a placed mesh can be skipped because the camera cannot see it. Planes come from
 * the view-projection matrix, a sphere from the mesh's positions, and the test moves that sphere
 * into the world and measures it against each plane.
 */
#include "render/ViewVolume.h"

#include <algorithm>
#include <cmath>

ViewVolume viewVolumeOf(const glm::mat4& m)
{
    // Rows of the matrix (glm stores columns): a point is inside when -w <= x, y, z <= w.
    const glm::vec4 row0(m[0][0], m[1][0], m[2][0], m[3][0]);
    const glm::vec4 row1(m[0][1], m[1][1], m[2][1], m[3][1]);
    const glm::vec4 row2(m[0][2], m[1][2], m[2][2], m[3][2]);
    const glm::vec4 row3(m[0][3], m[1][3], m[2][3], m[3][3]);
    ViewVolume volume;
    // For example, row3 + row0 is w + x, which is at least 0 exactly when x >= -w.
    volume.planes = {row3 + row0, row3 - row0, row3 + row1, row3 - row1, row3 + row2, row3 - row2};
    for (glm::vec4& plane : volume.planes) {
        const float length = glm::length(glm::vec3(plane));
        // With a unit normal the plane expression is a distance in world units, comparable with a
        // radius.
        if (length > 0.0f) plane /= length;
    }
    return volume;
}

MeshBounds boundsOf(const std::vector<glm::vec3>& positions)
{
    if (positions.empty()) return {};
    glm::vec3 lowest = positions.front(), highest = positions.front();
    for (const glm::vec3& p : positions) {
        lowest = glm::min(lowest, p);
        highest = glm::max(highest, p);
    }
    // A box from (0,0,0) to (2,4,4) gives centre (1,2,2), diagonal 6 and radius 3.
    return MeshBounds{0.5f * (lowest + highest), 0.5f * glm::length(highest - lowest)};
}

bool mayBeVisible(const ViewVolume& volume, const glm::mat4& model, const MeshBounds& bounds, float margin)
{
    const glm::vec3 centre = glm::vec3(model * glm::vec4(bounds.centre, 1.0f));
    const float scale = std::sqrt(std::max({glm::dot(glm::vec3(model[0]), glm::vec3(model[0])),
                                            glm::dot(glm::vec3(model[1]), glm::vec3(model[1])),
                                            glm::dot(glm::vec3(model[2]), glm::vec3(model[2]))}));
    // Radius 2, scale 1.5 and margin 0.5 give 3.5, so only a centre more than 3.5 outside a plane
    // is rejected.
    const float radius = bounds.radius * scale + margin;
    for (const glm::vec4& plane : volume.planes)
        if (glm::dot(glm::vec3(plane), centre) + plane.w < -radius) return false;
    return true;
}
