// Squirrels (every kind that walks to the pen) head for it by themselves, a teleporting step
// each frame.
#include <glm/gtc/quaternion.hpp>

#include "physics/PhysicsEngineParts.h"

using namespace physics_parts;

void PhysicsEngine::walkSquirrels(float dt)
{
    for (auto& [body, storage] : actors) {
        if (!storage->dynamic || !objectKind(body->getUserPointer()).walksToPen) continue;
        btTransform pose = actorPose(body, storage->centreOfMass);
        const btVector3 p = pose.getOrigin();
        const glm::vec3 toGoal = kTuning.squirrelGoal - glm::vec3(p.x(), p.y(), p.z());
        const float distance = glm::length(toGoal);
        if (!(distance > 0.01f)) continue;
        const glm::vec3 horizontal(toGoal.x / distance, 0.0f, toGoal.z / distance);
        // Straight above or below the goal there is no heading: stay put rather than make one up.
        if (!(glm::dot(horizontal, horizontal) > 1e-12f)) continue;
        const glm::vec3 heading = glm::normalize(horizontal);
        // Face the heading, upright in our y-down world, with the model's +z forward.
        const glm::quat facing = glm::quat(0.0f, 0.0f, 1.0f, 0.0f) * glm::quatLookAtRH(heading, glm::vec3(0, -1, 0));
        const glm::vec3 step = heading * kTuning.squirrelSpeed * dt;
        pose.setOrigin(p + btVector3(step.x, step.y, step.z));
        pose.setRotation(btQuaternion(facing.x, facing.y, facing.z, facing.w));
        placeBody(*dynamicsWorld, body, pose, storage->centreOfMass);
    }
}
