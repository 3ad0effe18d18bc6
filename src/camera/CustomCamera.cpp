#include "camera/CustomCamera.h"

#include <glm/gtc/matrix_transform.hpp>

#include <cmath>

namespace {

// Just short of straight up or down, where front and world-up would be parallel and the
// right vector would vanish.
constexpr float kPitchLimit = 89.0f;
constexpr glm::vec3 kWorldUp{0.0f, 1.0f, 0.0f};

}  // namespace

CustomCamera camera(glm::vec3(0.0f, 0.0f, 0.0f));

CustomCamera::CustomCamera(glm::vec3 eyePosition) : position(eyePosition)
{
    recomputeBasis();
    initialized = true;
}

void CustomCamera::applyMouseDelta(float dx, float dy) { turn(dx * sensitivity, (invertY ? -dy : dy) * sensitivity); }

void CustomCamera::turn(float yawDegrees, float pitchDegrees)
{
    yaw += yawDegrees;
    pitch += pitchDegrees;
    if (pitch > kPitchLimit)
        pitch = kPitchLimit;
    else if (pitch < -kPitchLimit)
        pitch = -kPitchLimit;
    recomputeBasis();
}

void CustomCamera::recomputeBasis()
{
    const float y = glm::radians(yaw);
    const float p = glm::radians(pitch);
    front = glm::normalize(glm::vec3(std::cos(y) * std::cos(p), std::sin(p), std::sin(y) * std::cos(p)));
    right = glm::normalize(glm::cross(front, kWorldUp));
    up = glm::normalize(glm::cross(right, front));
}

glm::mat4 CustomCamera::viewMatrix() const
{
    // Built from front directly rather than through a look-at target, which would lose bits of
    // front in (position + front) - position far from the origin.
    const glm::vec3 f = glm::normalize(front);
    const glm::vec3 s = glm::normalize(glm::cross(f, up));
    const glm::vec3 u = glm::cross(s, f);
    glm::mat4 view(1.0f);
    view[0][0] = s.x;
    view[1][0] = s.y;
    view[2][0] = s.z;
    view[0][1] = u.x;
    view[1][1] = u.y;
    view[2][1] = u.z;
    view[0][2] = -f.x;
    view[1][2] = -f.y;
    view[2][2] = -f.z;
    view[3][0] = -glm::dot(s, position);
    view[3][1] = -glm::dot(u, position);
    view[3][2] = glm::dot(f, position);
    return view;
}

glm::mat4 CustomCamera::viewProjectionMatrix() const
{
    const float aspect = viewportWidth / viewportHeight;
    const glm::mat4 projection = glm::perspectiveRH_NO(glm::radians(fov), aspect, nearPlane, farPlane);
    return projection * viewMatrix();
}
