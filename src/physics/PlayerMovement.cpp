// The player's walk, sprint, jump and fall, handed to the capsule controller once per frame.
#include <algorithm>

#include "camera/CustomCamera.h"
#include "physics/PhysicsEngineParts.h"
#include "platform/Seams.h"

using namespace physics_parts;

void PhysicsEngine::movePlayer(float dt, const CustomCamera& camera, const InputSnapshot& input, bool jumpPressed)
{
    // The vertical speed is never reset on landing: the ground stops the sweep, not the speed.
    verticalVelocity += dt * gravity;

    if (controller->footPosition().y > kTuning.fallResetDepth) controller->setFootPosition(kTuning.playerStart);

    const glm::vec3 flatFront(camera.front.x, 0.0f, camera.front.z);
    glm::vec3 direction(0.0f);
    float deflection = 1.0f;
    // Looking straight up or down leaves no heading to walk along.
    if (glm::dot(flatFront, flatFront) > 1e-12f && isFinite(flatFront)) {
        const glm::vec3 forward = glm::normalize(flatFront);
        const glm::vec3 right = glm::normalize(glm::vec3(-forward.z, 0.0f, forward.x));
        if (input.forward) direction += forward;
        if (input.back) direction -= forward;
        if (input.right) direction += right;
        if (input.left) direction -= right;
        // The pad's stick walks when no key does, as fast as it is pushed.
        if (glm::dot(direction, direction) == 0.0f) {
            direction = forward * input.stickForward + right * input.stickRight;
            deflection = std::min(1.0f, glm::length(glm::vec2(input.stickRight, input.stickForward)));
        }
    }

    if (jumpPressed) {
        // At most one jump per second, on the ground or not.
        const double now = seams::currentTime();
        while (!jumpTimes.empty() && now - jumpTimes.front() > kTuning.jumpCooldownSeconds) jumpTimes.pop_front();
        if (jumpTimes.empty()) {
            verticalVelocity = jumpVelocity;
            jumpTimes.push_back(now);
        }
    }

    if (glm::dot(direction, direction) > 0.0f) {
        direction = glm::normalize(direction) * kTuning.walkSpeed * deflection;
        if (input.sprint) {
            direction.x *= kTuning.sprintFactor;
            direction.z *= kTuning.sprintFactor;
        }
    }
    controller->move(glm::vec3(direction.x * dt, verticalVelocity * dt, direction.z * dt), kTuning.moveMinDistance, dt);
}
