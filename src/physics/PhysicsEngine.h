#pragma once
// The game's physics world on Bullet: the farm as static triangle meshes, every animal as a
// dynamic convex hull, the player as a kinematic capsule moved by our own character controller,
// a ghost box for the chicken pen and a ray for picking animals up.
//
// Its implementation is split by job: PhysicsWorld.cpp (the world, the per-frame update),
// PhysicsActors.cpp (bodies from meshes), PlayerMovement.cpp, Carrying.cpp, Squirrels.cpp and
// PenAndSpawns.cpp; the numbers it is tuned with are in PhysicsTuning.h.
//
// World convention: +y points down. Gravity pulls along +y, a jump sets a negative vertical
// speed, points above the ground have negative y.
//
// Actors are btRigidBody pointers (static: mass 0, dynamic: mass > 0) whose user pointer is one
// of the name literals of kinds/ObjectKinds.h, whose table says what each kind does.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <btBulletDynamicsCommon.h>
#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <glm/glm.hpp>

#include "kinds/ObjectKinds.h"
#include "physics/CharacterController.h"
#include "platform/InputSnapshot.h"
#include "tavrin/Geometry.h"

struct GLFWwindow;
class CustomCamera;

// One mesh of a placed model: its GPU buffers and the body that moves it. The records of a merged
// model share one actor. A null actor means the mesh could not be turned into a body.
struct MeshRecord {
    GeometryBuffers buffers;
    btRigidBody* actor = nullptr;
};

// A change in what overlaps a trigger, reported once per step after the simulation.
enum class TriggerStatus { TouchFound, TouchLost };
struct TriggerPair {
    const btCollisionObject* triggerActor = nullptr;
    btRigidBody* otherActor = nullptr;
    TriggerStatus status = TriggerStatus::TouchFound;
};

// Closest-hit ray callback for the pick-up ray: it passes through the player's own capsule and
// through trigger (no-contact-response) objects such as the pen box.
struct PickFilterCallback : btCollisionWorld::ClosestRayResultCallback {
    PickFilterCallback(const btVector3& from, const btVector3& to, const btCollisionObject* ignored);
    bool needsCollision(btBroadphaseProxy* proxy) const override;
    const btCollisionObject* ignoredActor = nullptr;
};

class PhysicsEngine {
public:
    PhysicsEngine();
    virtual ~PhysicsEngine();
    PhysicsEngine(const PhysicsEngine&) = delete;
    PhysicsEngine& operator=(const PhysicsEngine&) = delete;

    // ---- Actors ----
    std::vector<MeshRecord> createModelActors(const std::vector<GeometryData>& meshes, bool merge, bool dynamic,
                                              float density, const glm::vec3& position, const char* name);
    // Null (and one report line) when the geometry cannot become a body.
    btRigidBody* createMeshActor(const GeometryData& geometry, const glm::vec3& position, bool dynamic, float density);
    void releaseMeshActor(MeshRecord& record);

    // ---- Per frame ----
    // Pick-up or drop on the E press, carrying, the player (walk, sprint, jump on the SPACE
    // press), the squirrels, then one simulation step of dt and the pen's changes.
    void update(float dt, const CustomCamera& camera, const InputSnapshot& input);
    // The animal the E press would pick up with the camera as it is: the first thing the pick-up
    // ray hits, when that is a dynamic body. Null when the ray hits nothing or something else.
    btRigidBody* animalInReach(const CustomCamera& camera) const;
    glm::mat4 syncMeshTransform(btRigidBody* actor);
    glm::mat4 respawnActor(btRigidBody* actor);
    void reset();
    glm::vec3 randomSpawnPoint();
    void reseedSpawnGenerator(uint32_t seed);
    // Called after every step with the pen's found/lost changes, in a stable order.
    virtual void onTrigger(const TriggerPair* pairs, size_t count);
    // Animal hulls computed (or found impossible) so far, one per distinct geometry: for tests and
    // diagnostics.
    size_t hullComputations() const { return hulls.size(); }
    // Static triangle meshes whose tree and edges came from the collision cache folder: for tests
    // and diagnostics.
    size_t collisionCacheHits() const { return cacheHits; }
    // Bullet's world, for tests and diagnostics that look inside it.
    btDiscreteDynamicsWorld& world() const { return *dynamicsWorld; }
    // Where the trees and edges of static triangle meshes are kept between runs (see
    // MeshCollisionCache.h); empty, the default, keeps nothing. Set before the farm is made.
    std::filesystem::path collisionCacheFolder;

    // Contact manifolds and collision algorithms Bullet keeps ready in pools of its own; more come
    // from the heap.
    static constexpr int kContactPoolSize = 512;

    std::unique_ptr<CharacterController> controller;  // the player (its body: controller->actor())

    // ---- Player ----
    float verticalVelocity = 0.0f;  // units per second along +y (down)
    float gravity = 9.8f;           // added to verticalVelocity per second
    float jumpVelocity = -5.0f;     // what a jump sets verticalVelocity to

    // ---- Animals ----
    btRigidBody* carriedActor = nullptr;
    float pickDistance = 5.0f;  // length of the pick-up ray
    bool pickKeyWasDown = false;
    GLFWwindow* window = nullptr;  // the game's window (the keys come in through update's snapshot)
    bool jumpKeyWasDown = false;
    std::deque<double> jumpTimes;  // clock values of recent jumps

    // ---- Pen ----
    std::unique_ptr<btPairCachingGhostObject> penTrigger;  // its shape is a btBoxShape
    std::unordered_set<btRigidBody*> chickensInPen;
    const char* carriedName = kNamePickedUp;
    bool squirrelInPen = false;

    // GPU upload seam: tests swap these so no device is needed.
    std::function<GeometryBuffers(const GeometryData&)> uploadGeometry = createAndUploadIntoGpuMemory;
    std::function<void(const GeometryBuffers&)> destroyGeometry = destroyGeometryBuffers;

private:
    // ---- World (owned; destroyed in reverse order) ----
    std::unique_ptr<btDefaultCollisionConfiguration> collisionConfiguration;
    std::unique_ptr<btCollisionDispatcher> dispatcher;
    std::unique_ptr<btDbvtBroadphase> broadphase;
    std::unique_ptr<btGhostPairCallback> ghostPairCallback;
    std::unique_ptr<btSequentialImpulseConstraintSolver> solver;
    std::unique_ptr<btDiscreteDynamicsWorld> dynamicsWorld;
    std::unique_ptr<btBoxShape> penShape;
    // Four walls just outside the farm's boundary fence, infinitely high and never drawn: a jump
    // is allowed again in the air once the last is a second old, so well-timed jumps climb a
    // little with each one, and no fence of any height would hold them for a long round.
    std::vector<std::unique_ptr<btStaticPlaneShape>> playAreaWallShapes;
    std::vector<std::unique_ptr<btRigidBody>> playAreaWalls;
    size_t cacheHits = 0;

    struct ActorStorage;  // shape, motion state and the arrays a triangle mesh points into
    // A static triangle mesh's shape over the storage's arrays, with its tree and edges from the
    // cache folder when a file holds, else worked out (and stored there).
    std::unique_ptr<btCollisionShape> triangleMeshShape(ActorStorage& storage);
    std::unordered_map<btRigidBody*, std::unique_ptr<ActorStorage>> actors;  // live actors we own
    std::unordered_set<btRigidBody*> penOverlaps;  // bodies overlapping the pen after the last step
    std::vector<btRigidBody*> penOverlapOrder;     // the same, in the order they were found
    std::optional<std::mt19937> spawnGenerator;    // created and seeded on first use
    // Every copy of an animal has the same geometry, and its hull is the costliest part of making
    // its body: computed again for each copy, it made the start of a large crowd slow.
    // Each distinct geometry's hull (or why it has none) is computed once and kept for the
    // engine's life, found by a hash of the positions and reused only when they match exactly.
    struct CachedHull;
    std::unordered_multimap<size_t, std::unique_ptr<CachedHull>> hulls;

    void pickUpOrDrop(const CustomCamera& camera);
    void dropCarried();
    void carry(const CustomCamera& camera);
    void movePlayer(float dt, const CustomCamera& camera, const InputSnapshot& input, bool jumpPressed);
    void walkSquirrels(float dt);
    void reportPenChanges();
    void destroyActor(btRigidBody* actor);
    const CachedHull& hullOf(const std::vector<glm::vec3>& positions);
    // The dynamic bodies standing in the world (not those still waiting below it for their first
    // sync).
    std::vector<btRigidBody*> placedAnimals() const;
    // Whether a hull of this reach about `centre` could touch one of `others`.
    bool withinReachOfAny(const btVector3& centre, btScalar reach, const std::vector<btRigidBody*>& others) const;
    // A spawn point for `actor` out of reach of every other placed animal, drawn again a bounded
    // number of times.
    glm::vec3 spawnPointClearOfOthers(btRigidBody* actor, const ActorStorage& storage);
};

// The one world of the game, built before main (prints the Bullet version and "Scene created").
extern PhysicsEngine physicsEngine;
