#pragma once
// What the files of PhysicsEngine share and nothing outside the physics library needs: the
// record kept for each actor, the collision groups, and the small pose helpers. Include it only
// from src/physics.
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include <btBulletDynamicsCommon.h>
#include <glm/glm.hpp>

#include "physics/MeshCollisionCache.h"
#include "physics/PhysicsEngine.h"
#include "physics/PhysicsTuning.h"

namespace physics_parts {

// A convex hull with its volume and centroid.
struct HullProperties {
    btScalar volume = 0.0f;
    btVector3 centroid{0, 0, 0};
    std::vector<btVector3> vertices;
};

}  // namespace physics_parts

struct PhysicsEngine::ActorStorage {
    // Bullet reads a triangle mesh's arrays in place: they live exactly as long as the shape.
    std::vector<glm::vec3> vertices;
    std::vector<int> indices;
    std::unique_ptr<btTriangleIndexVertexArray> meshArrays;
    std::unique_ptr<btTriangleInfoMap> triangleInfo;
    std::unique_ptr<CachedCollisionTree> cachedTree;  // a tree read back from the cache outlives the shape
    std::unique_ptr<btCollisionShape> shape;
    std::unique_ptr<btDefaultMotionState> motionState;
    std::unique_ptr<btRigidBody> body;
    bool dynamic = false;
    btScalar mass = 0.0f;
    btVector3 inertia{0, 0, 0};
    // Bullet turns a body about its origin, so a hull is centred on its centroid; the actor's pose
    // (the mesh's own origin, what drawing and the game see) is the body's transform moved back by
    // this offset, given in the mesh's frame.
    btVector3 centreOfMass{0, 0, 0};
    btScalar ccdRadius = 0.0f;
    // The radius of a sphere about the centre of mass that holds the whole hull: two animals whose
    // centres are further apart than their reaches added cannot touch.
    btScalar reach = 0.0f;
    // An animal made outside the play area collides with nothing until its first respawn; this
    // is the broadphase mask it gets back then.
    std::optional<int> maskBeforeFirstRespawn;
};

struct PhysicsEngine::CachedHull {
    std::vector<glm::vec3> positions;  // the geometry it was computed from, compared on every hit
    const char* failure = nullptr;     // why these points make no body, or null
    physics_parts::HullProperties hull;
};

namespace physics_parts {

// Bullet files static and kinematic bodies under StaticFilter. The pen must see kinematic
// (carried) animals, so its mask includes StaticFilter; the static farm in turn leaves the pen out
// of its own mask, so the farm and the pen never form a pair.
constexpr int kPenGroup = btBroadphaseProxy::SensorTrigger;
constexpr int kPenMask = btBroadphaseProxy::DefaultFilter | btBroadphaseProxy::StaticFilter;
constexpr int kFarmGroup = btBroadphaseProxy::StaticFilter;
constexpr int kFarmMask = btBroadphaseProxy::AllFilter ^ (btBroadphaseProxy::StaticFilter | kPenGroup);

// Where an actor's pose (its mesh origin) counts as gone from the farm.
inline bool outsidePlayArea(const btVector3& p)
{
    return p.y() > kTuning.playAreaLowestY || p.y() < kTuning.playAreaHighestY || p.x() < -kTuning.playAreaHalfWidth ||
           p.z() < -kTuning.playAreaHalfWidth || p.x() > kTuning.playAreaHalfWidth || p.z() > kTuning.playAreaHalfWidth;
}

inline bool isFinite(const glm::vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The actor's pose (its mesh origin, what drawing and the game see) from its body's transform.
inline btTransform actorPose(const btRigidBody* body, const btVector3& centreOfMass)
{
    return body->getWorldTransform() * btTransform(btQuaternion::getIdentity(), -centreOfMass);
}

glm::mat4 toMat4(const btTransform& transform);

// Teleports a body so its actor pose becomes `pose`: world transform, interpolation (so no
// speed is made up from the jump) and motion state, which is what Bullet reads for kinematic
// bodies at the next step.
void placeBody(btDiscreteDynamicsWorld& world, btRigidBody* body, const btTransform& pose,
               const btVector3& centreOfMass);

}  // namespace physics_parts
