// Picking an animal up with E, carrying it in front of the eyes and letting it go again.
#include <algorithm>

#include "camera/CustomCamera.h"
#include "physics/PhysicsEngineParts.h"

using namespace physics_parts;

namespace {

// Carried animals are held with a half turn about x.
btQuaternion carryRotation() { return btQuaternion(1.0f, 0.0f, 0.0f, 0.0f); }

}  // namespace

PickFilterCallback::PickFilterCallback(const btVector3& from, const btVector3& to, const btCollisionObject* ignored)
    : btCollisionWorld::ClosestRayResultCallback(from, to), ignoredActor(ignored)
{}

bool PickFilterCallback::needsCollision(btBroadphaseProxy* proxy) const
{
    const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    // The ray starts inside the player's own capsule and crosses the pen box on the way.
    if (object == ignoredActor) return false;
    if (object->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE) return false;
    return ClosestRayResultCallback::needsCollision(proxy);
}

btRigidBody* PhysicsEngine::animalInReach(const CustomCamera& camera) const
{
    const glm::vec3 front = camera.front;
    if (!(glm::dot(front, front) > 0.0f) || !isFinite(front) || !isFinite(camera.position)) return nullptr;
    const glm::vec3 direction = glm::normalize(front);
    const glm::vec3 end = camera.position + direction * pickDistance;
    const btVector3 from(camera.position.x, camera.position.y, camera.position.z);
    const btVector3 to(end.x, end.y, end.z);
    PickFilterCallback callback(from, to, controller ? controller->actor() : nullptr);
    dynamicsWorld->rayTest(from, to, callback);
    if (!callback.hasHit()) return nullptr;

    btRigidBody* hit = btRigidBody::upcast(const_cast<btCollisionObject*>(callback.m_collisionObject));
    auto found = actors.find(hit);
    if (hit == nullptr || found == actors.end() || !found->second->dynamic) return nullptr;
    return hit;
}

void PhysicsEngine::pickUpOrDrop(const CustomCamera& camera)
{
    if (carriedActor != nullptr) {
        dropCarried();
        return;
    }
    btRigidBody* hit = animalInReach(camera);
    if (hit == nullptr) return;

    // Filter groups are fixed when a body enters the world, and a kinematic body belongs in the
    // static group: take it out, change it, put it back.
    dynamicsWorld->removeRigidBody(hit);
    hit->setCcdMotionThreshold(0.0f);
    hit->setCcdSweptSphereRadius(0.0f);
    hit->setMassProps(0.0f, btVector3(0, 0, 0));
    hit->setCollisionFlags(hit->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
    hit->setLinearVelocity(btVector3(0, 0, 0));
    hit->setAngularVelocity(btVector3(0, 0, 0));
    hit->forceActivationState(DISABLE_DEACTIVATION);
    if (hit->getMotionState() != nullptr) hit->getMotionState()->setWorldTransform(hit->getWorldTransform());
    hit->setInterpolationWorldTransform(hit->getWorldTransform());
    dynamicsWorld->addRigidBody(hit);

    carriedActor = hit;
    carriedName = static_cast<const char*>(hit->getUserPointer());
    // A carried squirrel goes by another name: it neither walks nor counts in the pen.
    if (const char* carriedAs = objectKind(carriedName).carriedName) hit->setUserPointer(const_cast<char*>(carriedAs));
    if (controller) controller->setIgnoredObject(hit);
}

void PhysicsEngine::dropCarried()
{
    btRigidBody* body = carriedActor;
    if (body == nullptr) return;
    auto found = actors.find(body);
    if (found != actors.end()) {
        const ActorStorage& storage = *found->second;
        dynamicsWorld->removeRigidBody(body);
        body->setCollisionFlags(body->getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT);
        body->setMassProps(storage.mass, storage.inertia);
        body->updateInertiaTensor();
        body->setAngularFactor(btVector3(0.0f, 1.0f, 0.0f));
        // The carry's half turn would otherwise leave it spinning; what it moved with, it keeps.
        body->setAngularVelocity(btVector3(0, 0, 0));
        // Dropped animals may fall fast and far: sweep them so they cannot pass through the farm.
        body->setCcdMotionThreshold(storage.ccdRadius);
        body->setCcdSweptSphereRadius(storage.ccdRadius * 0.8f);
        body->forceActivationState(ACTIVE_TAG);
        dynamicsWorld->addRigidBody(body);
        if (objectKind(carriedName).carriedName != nullptr) {
            body->setUserPointer(const_cast<char*>(carriedName));
            // While carried it overlapped the pen under another name; forgetting that overlap
            // makes the next step report it afresh, so a squirrel dropped inside the pen counts.
            penOverlaps.erase(body);
            penOverlapOrder.erase(std::remove(penOverlapOrder.begin(), penOverlapOrder.end(), body),
                                  penOverlapOrder.end());
        }
        body->activate(true);
    }
    carriedActor = nullptr;
    if (controller) controller->setIgnoredObject(nullptr);
}

void PhysicsEngine::carry(const CustomCamera& camera)
{
    auto found = actors.find(carriedActor);
    if (found == actors.end()) return;
    const glm::vec3 target = camera.position + kTuning.carryDistance * camera.front;
    if (!isFinite(target)) return;
    const btTransform pose(carryRotation(), btVector3(target.x, target.y, target.z));
    // Bullet reads a kinematic body's pose from its motion state at the start of the step.
    const btTransform bodyPose = pose * btTransform(btQuaternion::getIdentity(), found->second->centreOfMass);
    carriedActor->getMotionState()->setWorldTransform(bodyPose);
}
