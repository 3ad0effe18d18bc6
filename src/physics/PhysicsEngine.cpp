#include "physics/PhysicsEngine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iomanip>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>
#include <BulletCollision/CollisionShapes/btShapeHull.h>
#include <LinearMath/btConvexHullComputer.h>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "camera/CustomCamera.h"
#include "physics/EdgeTipping.h"
#include "physics/MeshCollisionCache.h"
#include "platform/Seams.h"
#include "tavrin/Report.h"

const char kNameFarm[] = "farm";
const char kNameChicken[] = "chicken";
const char kNameAnimated[] = "animated";
const char kNameSquirrel[] = "squirrel";
const char kNamePickedUpSquirrel[] = "pickedUpSquirrel";
const char kNamePickedUp[] = "pickedUp";

namespace {

// The world's constants are compile-time constants (or functions, for Bullet's types, whose
// constructors are not constexpr): the game's one world is built before main, when a constant
// that needs a constructor to run may still be zero.

// The pen: a box around the chicken pen, in world coordinates (not rotated).
constexpr glm::vec3 kPenCentre(1.7f, 0.0f, 15.0f);
constexpr glm::vec3 kPenHalfExtents(4.5f, 5.0f, 4.0f);
// Spawn points avoid a slightly narrower box than the pen (4 rather than 4.5 along x), so a
// chicken can still spawn in the pen's outer strip and count as collected.
constexpr glm::vec3 kSpawnExclusionCentre(1.7f, 0.0f, 15.0f);
constexpr glm::vec3 kSpawnExclusionHalfExtents(4.0f, 5.0f, 4.0f);
constexpr float kSpawnMin = -65.0f;
constexpr float kSpawnSpan = 130.0f;
constexpr float kSpawnY = -4.0f;
constexpr float kPlayAreaHalfWidth = 75.0f;  // x and z
// The play area's walls stand half a unit outside the boundary fence (x, z = +-70), so the fence
// is what the player sees and touches; the walls only stop what gets above it.
constexpr float kPlayAreaWall = 70.5f;
constexpr float kPlayAreaLowest = 1.0f;  // y beyond this: fell through the ground
constexpr float kPlayAreaHighest = -20.0f;
constexpr glm::vec3 kSquirrelGoal(1.7f, -2.0f, 15.0f);
constexpr float kSquirrelSpeed = 1.8f;
constexpr float kCarryDistance = 2.0f;
constexpr glm::dvec3 kPlayerStart(2.0, -7.0, 5.0);
constexpr float kWalkSpeed = 5.0f;
constexpr float kSprintFactor = 1.6f;
constexpr float kFallResetDepth = 10.0f;
constexpr float kMoveMinDistance = 0.01f;
constexpr double kJumpCooldown = 1.0;
// A spawn point within reach of an animal already placed is drawn again, at most this many times:
// a crowd then starts apart instead of in a heap the first steps must push apart, and a farm too
// full to find room still gets its animals (the last draw stands).
constexpr int kSpawnDraws = 16;
// An animal slower than Bullet's sleeping thresholds (0.8 units and 1 radian per second) for this
// long falls asleep: the solver and the contact search then pass it by until something touches it
// or the game moves it, so a crowd at rest costs next to nothing. Not sooner: a chicken let go
// on a post cap is tipped off it slowly, and asleep it would stay up there.
constexpr btScalar kRestBeforeSleep = 2.0f;

// Where an actor's pose (its mesh origin) counts as gone from the farm.
bool outsidePlayArea(const btVector3& p)
{
    return p.y() > kPlayAreaLowest || p.y() < kPlayAreaHighest || p.x() < -kPlayAreaHalfWidth ||
           p.z() < -kPlayAreaHalfWidth || p.x() > kPlayAreaHalfWidth || p.z() > kPlayAreaHalfWidth;
}

// Hull points the convex shape keeps at most.
constexpr int kMaxHullVertices = 255;
// Bullet's default margin (0.04) inflates a hull by that much on every side: animals a few tenths
// of a unit tall would hover visibly. A hundredth keeps GJK robust and the gap invisible.
constexpr btScalar kHullMargin = 0.01f;

// Bullet files static and kinematic bodies under StaticFilter. The pen must see kinematic
// (carried) animals, so its mask includes StaticFilter; the static farm in turn leaves the pen out
// of its own mask, so the farm and the pen never form a pair.
constexpr int kPenGroup = btBroadphaseProxy::SensorTrigger;
constexpr int kPenMask = btBroadphaseProxy::DefaultFilter | btBroadphaseProxy::StaticFilter;
constexpr int kFarmGroup = btBroadphaseProxy::StaticFilter;
constexpr int kFarmMask = btBroadphaseProxy::AllFilter ^ (btBroadphaseProxy::StaticFilter | kPenGroup);

// A model authored +y up stands upright in our y-down world after a half turn about (1, 0, 1):
// model (x, y, z) lands at world (z, -y, x).
btQuaternion modelToWorld() { return btQuaternion(btVector3(1.0f, 0.0f, 1.0f).normalized(), SIMD_PI); }
// Carried animals are held with a half turn about x.
btQuaternion carryRotation() { return btQuaternion(1.0f, 0.0f, 0.0f, 0.0f); }

bool sameName(const void* name, const char* literal)
{
    return name != nullptr && std::strcmp(static_cast<const char*>(name), literal) == 0;
}

bool isFinite(const glm::vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

glm::mat4 toMat4(const btTransform& transform)
{
    btScalar m[16];
    transform.getOpenGLMatrix(m);
    return glm::make_mat4(m);
}

// Bullet calls this for contacts of bodies flagged CF_CUSTOM_MATERIAL_CALLBACK (the farm's
// triangle meshes): it bends contact normals at internal edges so bodies sliding across two
// triangles do not bump on the seam, then tips animals off the ridges and post caps they would
// otherwise balance on. Either side may be the mesh; the helpers ignore the other.
bool adjustFarmContacts(btManifoldPoint& point, const btCollisionObjectWrapper* wrap0, int part0, int index0,
                        const btCollisionObjectWrapper* wrap1, int part1, int index1)
{
    btAdjustInternalEdgeContacts(point, wrap1, wrap0, part1, index1);
    btAdjustInternalEdgeContacts(point, wrap0, wrap1, part0, index0);
    tiltContactOffEdge(point, wrap1, wrap0, true);
    tiltContactOffEdge(point, wrap0, wrap1, false);
    return true;
}

struct HullProperties {
    btScalar volume = 0.0f;
    btVector3 centroid{0, 0, 0};
    std::vector<btVector3> vertices;
};

// The convex hull of `points` with its volume and centroid (from a fan triangulation of every
// face). False when the points span no volume (fewer than 4 non-coplanar points).
bool computeHull(const btScalar* coordinates, int stride, int count, HullProperties& hull)
{
    btConvexHullComputer computer;
    if (count < 4 || computer.compute(coordinates, stride, count, 0.0f, 0.0f) < 0.0f) return false;
    if (computer.vertices.size() < 4) return false;

    const btVector3 reference = computer.vertices[0];
    btScalar sixVolume = 0.0f;
    btVector3 weighted(0, 0, 0);
    for (int face = 0; face < computer.faces.size(); ++face) {
        const btConvexHullComputer::Edge* first = &computer.edges[computer.faces[face]];
        const btVector3 a = computer.vertices[first->getSourceVertex()];
        const btConvexHullComputer::Edge* edge = first->getNextEdgeOfFace();
        while (edge->getTargetVertex() != first->getSourceVertex()) {
            const btVector3 b = computer.vertices[edge->getSourceVertex()];
            const btVector3 c = computer.vertices[edge->getTargetVertex()];
            const btScalar tetra = (a - reference).dot((b - reference).cross(c - reference));
            sixVolume += tetra;
            weighted += tetra * (reference + a + b + c) * 0.25f;
            edge = edge->getNextEdgeOfFace();
        }
    }
    // A flat hull has faces on both sides that cancel.
    btVector3 low = computer.vertices[0], high = computer.vertices[0];
    for (int i = 1; i < computer.vertices.size(); ++i) {
        low.setMin(computer.vertices[i]);
        high.setMax(computer.vertices[i]);
    }
    const btVector3 extent = high - low;
    const btScalar scale = std::max({extent.x(), extent.y(), extent.z()});
    if (!(std::abs(sixVolume) > 1e-6f * scale * scale * scale)) return false;

    hull.volume = std::abs(sixVolume) / 6.0f;
    hull.centroid = weighted / sixVolume;
    hull.vertices.assign(&computer.vertices[0], &computer.vertices[0] + computer.vertices.size());
    return true;
}

// The hull a dynamic body is built from: the points' hull, reduced when it has too many corners.
// Null on success, otherwise why the points make no body.
const char* computeAnimalHull(const std::vector<glm::vec3>& positions, HullProperties& hull)
{
    const int count = static_cast<int>(positions.size());
    if (!computeHull(&positions[0].x, sizeof(glm::vec3), count, hull))
        return "it has fewer than 4 points that are not in one plane";
    if (static_cast<int>(hull.vertices.size()) > kMaxHullVertices) {
        // Too many corners for a cheap hull: keep the corners found along a fixed set of
        // directions, then measure that smaller hull, as it is what collides.
        btConvexHullShape full(&hull.vertices[0].x(), static_cast<int>(hull.vertices.size()), sizeof(btVector3));
        btShapeHull reducer(&full);
        reducer.buildHull(0.0f);
        HullProperties reduced;
        if (!computeHull(&reducer.getVertexPointer()[0].x(), sizeof(btVector3), reducer.numVertices(), reduced))
            return "its hull could not be reduced";
        hull = std::move(reduced);
    }
    return nullptr;
}

std::string describeMesh(const GeometryData& geometry)
{
    std::ostringstream text;
    text << "a mesh of " << geometry.positions.size() << " vertices and " << geometry.indices.size() << " indices";
    return text.str();
}

}  // namespace

// ---- Actor storage -----------------------------------------------------------------------------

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
    HullProperties hull;
};

// Positions are hashed and compared as raw bytes: equal bytes are equal floats, so a hit is exact.
static_assert(sizeof(glm::vec3) == 3 * sizeof(float), "glm::vec3 must have no padding");

const PhysicsEngine::CachedHull& PhysicsEngine::hullOf(const std::vector<glm::vec3>& positions)
{
    const size_t bytes = positions.size() * sizeof(glm::vec3);
    const std::string_view key(reinterpret_cast<const char*>(positions.data()), bytes);
    const size_t hash = std::hash<std::string_view>{}(key);
    const auto [first, last] = hulls.equal_range(hash);
    for (auto candidate = first; candidate != last; ++candidate) {
        const std::vector<glm::vec3>& known = candidate->second->positions;
        if (known.size() == positions.size() && std::memcmp(known.data(), positions.data(), bytes) == 0)
            return *candidate->second;
    }
    auto computed = std::make_unique<CachedHull>();
    computed->positions = positions;
    computed->failure = computeAnimalHull(positions, computed->hull);
    return *hulls.emplace(hash, std::move(computed))->second;
}

namespace {

btTransform actorPose(const btRigidBody* body, const btVector3& centreOfMass)
{
    return body->getWorldTransform() * btTransform(btQuaternion::getIdentity(), -centreOfMass);
}

}  // namespace

// ---- Pick filter -------------------------------------------------------------------------------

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

// ---- Construction and destruction ----------------------------------------------------------------

PhysicsEngine::PhysicsEngine()
{
    const int version = btGetVersion();
    std::cout << "Using Bullet Physics SDK version: " << version / 100 << "." << std::setw(2) << std::setfill('0')
              << version % 100 << std::setfill(' ') << std::endl;

    // Bullet's default pools hold 4096 contact manifolds and 4096 collision algorithms, about 4 MB
    // written through before main runs, at every start. A crowd of 50 animals
    // uses a few hundred; past the pools Bullet takes what it needs from the heap.
    btDefaultCollisionConstructionInfo construction;
    construction.m_defaultMaxPersistentManifoldPoolSize = kContactPoolSize;
    construction.m_defaultMaxCollisionAlgorithmPoolSize = kContactPoolSize;
    collisionConfiguration = std::make_unique<btDefaultCollisionConfiguration>(construction);
    dispatcher = std::make_unique<btCollisionDispatcher>(collisionConfiguration.get());
    broadphase = std::make_unique<btDbvtBroadphase>();
    ghostPairCallback = std::make_unique<btGhostPairCallback>();
    broadphase->getOverlappingPairCache()->setInternalGhostPairCallback(ghostPairCallback.get());
    solver = std::make_unique<btSequentialImpulseConstraintSolver>();
    world = std::make_unique<btDiscreteDynamicsWorld>(dispatcher.get(), broadphase.get(), solver.get(),
                                                      collisionConfiguration.get());
    world->setGravity(btVector3(0.0f, gravity, 0.0f));
    // Bullet keeps the time a body must rest before it sleeps in one setting for the process, and
    // this is the process's only world.
    gDeactivationTime = kRestBeforeSleep;
    gContactAddedCallback = adjustFarmContacts;
    std::cout << "Scene created" << std::endl;

    CharacterControllerDesc desc;
    desc.position = kPlayerStart;
    if (!CharacterController::isValid(desc)) {
        std::cerr << "[ERROR] CapsuleControllerDesc is invalid!" << std::endl;
        return;
    }
    controller = std::make_unique<CharacterController>(*world, desc);

    penShape = std::make_unique<btBoxShape>(btVector3(kPenHalfExtents.x, kPenHalfExtents.y, kPenHalfExtents.z));
    penTrigger = std::make_unique<btPairCachingGhostObject>();
    penTrigger->setCollisionShape(penShape.get());
    penTrigger->setWorldTransform(
        btTransform(btQuaternion::getIdentity(), btVector3(kPenCentre.x, kPenCentre.y, kPenCentre.z)));
    penTrigger->setCollisionFlags(penTrigger->getCollisionFlags() | btCollisionObject::CF_NO_CONTACT_RESPONSE);
    penTrigger->setActivationState(DISABLE_DEACTIVATION);
    world->addCollisionObject(penTrigger.get(), kPenGroup, kPenMask);

    // Each wall keeps the side towards the farm's middle free: a plane's solid side is behind its
    // normal, so the normal points inwards.
    for (const btVector3 outwards :
         {btVector3(1, 0, 0), btVector3(-1, 0, 0), btVector3(0, 0, 1), btVector3(0, 0, -1)}) {
        auto shape = std::make_unique<btStaticPlaneShape>(-outwards, -kPlayAreaWall);
        btRigidBody::btRigidBodyConstructionInfo info(0.0f, nullptr, shape.get());
        info.m_friction = 1.0f;
        info.m_restitution = 0.0f;
        auto wall = std::make_unique<btRigidBody>(info);
        world->addRigidBody(wall.get(), kFarmGroup, kFarmMask);
        playAreaWallShapes.push_back(std::move(shape));
        playAreaWalls.push_back(std::move(wall));
    }
}

PhysicsEngine::~PhysicsEngine()
{
    // The game releases its actors before it returns; tests and early exits may not.
    for (auto& entry : actors) world->removeRigidBody(entry.first);
    actors.clear();
    controller.reset();
    for (std::unique_ptr<btRigidBody>& wall : playAreaWalls) world->removeRigidBody(wall.get());
    playAreaWalls.clear();
    playAreaWallShapes.clear();
    if (penTrigger) world->removeCollisionObject(penTrigger.get());
    penTrigger.reset();
    penShape.reset();
    world.reset();
    solver.reset();
    broadphase.reset();
    ghostPairCallback.reset();
    dispatcher.reset();
    collisionConfiguration.reset();
}

// ---- Actors --------------------------------------------------------------------------------------

btRigidBody* PhysicsEngine::createMeshActor(const GeometryData& geometry, const glm::vec3& position, bool dynamic,
                                            float density)
{
    const auto fail = [&](const char* reason) -> btRigidBody* {
        tvrReport(kPrefixError, std::string("Could not create a ") + (dynamic ? "convex" : "triangle-mesh") +
                                    " body for " + describeMesh(geometry) + ": " + reason);
        return nullptr;
    };
    if (geometry.positions.empty()) return fail("it has no vertices");
    if (!std::all_of(geometry.positions.begin(), geometry.positions.end(), isFinite))
        return fail("a vertex position is not finite");
    if (!isFinite(position)) return fail("its position is not finite");

    auto storage = std::make_unique<ActorStorage>();
    storage->dynamic = dynamic;
    const btTransform pose(modelToWorld(), btVector3(position.x, position.y, position.z));

    if (dynamic) {
        if (!(density > 0.0f) || !std::isfinite(density)) return fail("its density is not positive");
        const CachedHull& cached = hullOf(geometry.positions);
        if (cached.failure != nullptr) return fail(cached.failure);
        const HullProperties& hull = cached.hull;
        storage->centreOfMass = hull.centroid;
        auto shape = std::make_unique<btConvexHullShape>();
        for (const btVector3& point : hull.vertices) shape->addPoint(point - hull.centroid, false);
        shape->setMargin(kHullMargin);
        shape->recalcLocalAabb();

        storage->mass = density * hull.volume;
        shape->calculateLocalInertia(storage->mass, storage->inertia);
        btVector3 low, high;
        shape->getAabb(btTransform::getIdentity(), low, high);
        const btVector3 halfExtent = (high - low) * 0.5f;
        storage->ccdRadius = std::min({halfExtent.x(), halfExtent.y(), halfExtent.z()});
        for (const btVector3& point : hull.vertices)
            storage->reach = std::max(storage->reach, (point - hull.centroid).length() + kHullMargin);
        storage->shape = std::move(shape);

        const btTransform bodyPose = pose * btTransform(btQuaternion::getIdentity(), storage->centreOfMass);
        storage->motionState = std::make_unique<btDefaultMotionState>(bodyPose);
        btRigidBody::btRigidBodyConstructionInfo info(storage->mass, storage->motionState.get(), storage->shape.get(),
                                                      storage->inertia);
        info.m_friction = 1.0f;
        info.m_restitution = 0.0f;
        storage->body = std::make_unique<btRigidBody>(info);
        // Animals only turn about the vertical, so they always stay upright.
        storage->body->setAngularFactor(btVector3(0.0f, 1.0f, 0.0f));
        storage->body->setAngularVelocity(btVector3(0, 0, 0));
        storage->body->setLinearVelocity(btVector3(0, 0, 0));
        // Every chicken is made at one point below the world and waits there for its first sync,
        // which moves it to its own spawn point. Awake and colliding there, the step before that
        // sync would push every pair of those overlapping hulls apart (seconds for hundreds of
        // chickens, for a result the sync throws away), and the broadphase would pair them all,
        // pairs that a quick exit then has to take apart one body at a time. So it sleeps and
        // collides with nothing until its respawn (the broadphase pairs a body as it is added).
        if (outsidePlayArea(pose.getOrigin())) {
            world->addRigidBody(storage->body.get(), btBroadphaseProxy::DefaultFilter, 0);
            storage->body->setActivationState(ISLAND_SLEEPING);
            storage->maskBeforeFirstRespawn = btBroadphaseProxy::AllFilter;
        } else {
            world->addRigidBody(storage->body.get());
        }
    } else {
        const size_t vertexCount = geometry.positions.size();
        if (geometry.indices.empty()) return fail("it has no triangles");
        if (geometry.indices.size() % 3 != 0) return fail("its index count is not a multiple of 3");
        for (uint32_t index : geometry.indices)
            if (index >= vertexCount) return fail("an index points past the last vertex");
        if (vertexCount > static_cast<size_t>(INT32_MAX) || geometry.indices.size() > static_cast<size_t>(INT32_MAX))
            return fail("it is too large");

        storage->vertices = geometry.positions;
        storage->indices.assign(geometry.indices.begin(), geometry.indices.end());
        btIndexedMesh mesh;
        mesh.m_numTriangles = static_cast<int>(storage->indices.size() / 3);
        mesh.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(storage->indices.data());
        mesh.m_triangleIndexStride = 3 * sizeof(int);
        mesh.m_numVertices = static_cast<int>(storage->vertices.size());
        mesh.m_vertexBase = reinterpret_cast<const unsigned char*>(storage->vertices.data());
        mesh.m_vertexStride = sizeof(glm::vec3);
        mesh.m_indexType = PHY_INTEGER;
        mesh.m_vertexType = PHY_FLOAT;
        storage->meshArrays = std::make_unique<btTriangleIndexVertexArray>();
        storage->meshArrays->addIndexedMesh(mesh, PHY_INTEGER);
        storage->shape = triangleMeshShape(*storage);

        storage->motionState = std::make_unique<btDefaultMotionState>(pose);
        btRigidBody::btRigidBodyConstructionInfo info(0.0f, storage->motionState.get(), storage->shape.get());
        info.m_friction = 1.0f;
        info.m_restitution = 0.0f;
        storage->body = std::make_unique<btRigidBody>(info);
        storage->body->setCollisionFlags(storage->body->getCollisionFlags() |
                                         btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
        world->addRigidBody(storage->body.get(), kFarmGroup, kFarmMask);
    }

    btRigidBody* body = storage->body.get();
    actors.emplace(body, std::move(storage));
    return body;
}

std::vector<MeshRecord> PhysicsEngine::createModelActors(const std::vector<GeometryData>& meshes, bool merge,
                                                         bool dynamic, float density, const glm::vec3& position,
                                                         const char* name)
{
    std::vector<MeshRecord> records;
    records.reserve(meshes.size());
    // The animals placed before this model, whose places a new one must keep clear of.
    std::vector<btRigidBody*> placedBefore;
    if (dynamic) placedBefore = placedAnimals();
    const auto nameActor = [&](btRigidBody* actor) {
        if (actor == nullptr) return;
        actor->setUserPointer(const_cast<char*>(name));
        if (dynamic) {
            actor->setLinearVelocity(btVector3(0, 0, 0));
            actor->setAngularVelocity(btVector3(0, 0, 0));
            // Every copy of a model is made at the same point: all but the first go to a spawn point.
            const ActorStorage& storage = *actors.at(actor);
            if (!storage.maskBeforeFirstRespawn && withinReachOfAny(actor->getWorldTransform().getOrigin(),
                                                                    storage.reach, placedBefore))
                respawnActor(actor);
        }
    };
    if (merge) {
        // A model that failed to load has no meshes: nothing to carry, so no body (and no error
        // about a body of no vertices).
        if (meshes.empty()) return records;
        GeometryData merged = mergeGeometryData(meshes);
        // The animated chicken is drawn at a tenth of its file's size; it collides at that size too.
        if (sameName(name, kNameAnimated))
            for (glm::vec3& p : merged.positions) p *= 0.1f;
        btRigidBody* actor = createMeshActor(merged, position, dynamic, density);
        nameActor(actor);
        for (const GeometryData& mesh : meshes) records.push_back(MeshRecord{uploadGeometry(mesh), actor});
    } else {
        for (const GeometryData& mesh : meshes) {
            MeshRecord record;
            record.buffers = uploadGeometry(mesh);
            record.actor = createMeshActor(mesh, position, dynamic, density);
            nameActor(record.actor);
            records.push_back(record);
        }
    }
    return records;
}

std::unique_ptr<btCollisionShape> PhysicsEngine::triangleMeshShape(ActorStorage& storage)
{
    // The tree over the triangles and the edges between them come from the cache when a file for
    // this very mesh holds; otherwise Bullet works them out and the file is written for next time.
    const std::string key =
        collisionCacheFolder.empty() ? std::string() : meshCollisionKey(storage.vertices, storage.indices);
    std::optional<MeshCollision> cached;
    if (!key.empty())
        cached = loadMeshCollision(collisionCacheFolder, key, static_cast<int>(storage.indices.size() / 3));
    auto shape = std::make_unique<btBvhTriangleMeshShape>(storage.meshArrays.get(), true, !cached);
    if (cached) {
        storage.cachedTree = std::move(cached->tree);
        shape->setOptimizedBvh(storage.cachedTree->tree());
        storage.triangleInfo = std::move(cached->edges);
        shape->setTriangleInfoMap(storage.triangleInfo.get());
        ++collisionCacheHits;
    } else {
        storage.triangleInfo = std::make_unique<btTriangleInfoMap>();
        btGenerateInternalEdgeInfo(shape.get(), storage.triangleInfo.get());
        // A folder that cannot be written costs the next run this work again, nothing more.
        if (!key.empty())
            storeMeshCollision(collisionCacheFolder, key, *shape->getOptimizedBvh(), *storage.triangleInfo);
    }
    return shape;
}

bool PhysicsEngine::ownsActor(const btRigidBody* actor) const
{
    return actor != nullptr && actors.count(const_cast<btRigidBody*>(actor)) != 0;
}

void PhysicsEngine::destroyActor(btRigidBody* actor)
{
    auto found = actors.find(actor);
    if (found == actors.end()) return;
    // Nothing may keep pointing at a body that is gone.
    if (carriedActor == actor) {
        carriedActor = nullptr;
        if (controller) controller->setIgnoredObject(nullptr);
    }
    chickensInPen.erase(actor);
    penOverlaps.erase(actor);
    penOverlapOrder.erase(std::remove(penOverlapOrder.begin(), penOverlapOrder.end(), actor), penOverlapOrder.end());
    world->removeRigidBody(actor);
    actors.erase(found);
}

void PhysicsEngine::releaseMeshActor(MeshRecord& record)
{
    // The records of a merged model share one body: the first release frees it, the others only
    // forget it.
    if (record.actor != nullptr) destroyActor(record.actor);
    record.actor = nullptr;
    destroyGeometry(record.buffers);
    record.buffers = GeometryBuffers{};
}

// ---- Poses ---------------------------------------------------------------------------------------

namespace {

// Teleports a body so its actor pose becomes `pose`: world transform, interpolation (so no
// speed is made up from the jump) and motion state, which is what Bullet reads for kinematic
// bodies at the next step.
void placeBody(btDiscreteDynamicsWorld& world, btRigidBody* body, const btTransform& pose,
               const btVector3& centreOfMass)
{
    const btTransform bodyPose = pose * btTransform(btQuaternion::getIdentity(), centreOfMass);
    body->setWorldTransform(bodyPose);
    body->setInterpolationWorldTransform(bodyPose);
    if (body->getMotionState() != nullptr) body->getMotionState()->setWorldTransform(bodyPose);
    if (body->getBroadphaseHandle() != nullptr) world.updateSingleAabb(body);
    body->activate(true);
}

}  // namespace

glm::vec3 PhysicsEngine::randomSpawnPoint()
{
    if (!spawnGenerator) spawnGenerator.emplace(seams::spawnSeed());
    const auto uniform = [this]() { return float((*spawnGenerator)() >> 8) / 16777216.0f; };
    while (true) {
        const float x = kSpawnMin + kSpawnSpan * uniform();
        const float z = kSpawnMin + kSpawnSpan * uniform();
        const glm::vec3 candidate(x, kSpawnY, z);
        const glm::vec3 offset = glm::abs(candidate - kSpawnExclusionCentre);
        if (offset.x > kSpawnExclusionHalfExtents.x || offset.y > kSpawnExclusionHalfExtents.y ||
            offset.z > kSpawnExclusionHalfExtents.z)
            return candidate;
    }
}

void PhysicsEngine::reseedSpawnGenerator(uint32_t seed) { spawnGenerator.emplace(seed); }

std::vector<btRigidBody*> PhysicsEngine::placedAnimals() const
{
    std::vector<btRigidBody*> placed;
    for (const auto& [body, storage] : actors)
        if (storage->dynamic && !storage->maskBeforeFirstRespawn) placed.push_back(body);
    return placed;
}

bool PhysicsEngine::withinReachOfAny(const btVector3& centre, btScalar reach,
                                     const std::vector<btRigidBody*>& others) const
{
    for (btRigidBody* other : others) {
        const btScalar apart = reach + actors.at(other)->reach;
        if (other->getWorldTransform().getOrigin().distance2(centre) < apart * apart) return true;
    }
    return false;
}

glm::vec3 PhysicsEngine::spawnPointClearOfOthers(btRigidBody* actor, const ActorStorage& storage)
{
    // Only drawn again on a crowding: with room around every draw the points are those of the
    // generator alone, as a seeded run expects.
    std::vector<btRigidBody*> others = placedAnimals();
    others.erase(std::remove(others.begin(), others.end(), actor), others.end());
    const btQuaternion turn = actor->getWorldTransform().getRotation();
    glm::vec3 spawn = randomSpawnPoint();
    for (int draw = 1; draw < kSpawnDraws; ++draw) {
        const btVector3 centre = btVector3(spawn.x, spawn.y, spawn.z) + quatRotate(turn, storage.centreOfMass);
        if (!withinReachOfAny(centre, storage.reach, others)) break;
        spawn = randomSpawnPoint();
    }
    return spawn;
}

glm::mat4 PhysicsEngine::respawnActor(btRigidBody* actor)
{
    auto found = actors.find(actor);
    if (actor == nullptr || found == actors.end()) return glm::mat4(1.0f);
    ActorStorage& storage = *found->second;
    if (storage.maskBeforeFirstRespawn) {
        actor->getBroadphaseHandle()->m_collisionFilterMask = *storage.maskBeforeFirstRespawn;
        storage.maskBeforeFirstRespawn.reset();
    }
    btTransform pose = actorPose(actor, storage.centreOfMass);
    const glm::vec3 spawn = storage.dynamic ? spawnPointClearOfOthers(actor, storage) : randomSpawnPoint();
    pose.setOrigin(btVector3(spawn.x, spawn.y, spawn.z));
    placeBody(*world, actor, pose, storage.centreOfMass);
    if (storage.dynamic) {
        actor->setLinearVelocity(btVector3(0, 0, 0));
        actor->setAngularVelocity(btVector3(0, 0, 0));
    }
    return toMat4(pose);
}

glm::mat4 PhysicsEngine::syncMeshTransform(btRigidBody* actor)
{
    auto found = actors.find(actor);
    if (actor == nullptr || found == actors.end()) return glm::mat4(1.0f);
    const btTransform pose = actorPose(actor, found->second->centreOfMass);
    const btVector3& p = pose.getOrigin();
    if (outsidePlayArea(p)) return respawnActor(actor);
    return toMat4(pose);
}

// ---- Per frame -----------------------------------------------------------------------------------

void PhysicsEngine::update(float dt, const CustomCamera& camera, const InputSnapshot& input)
{
    const bool pickPressed = input.pick && !pickKeyWasDown;
    pickKeyWasDown = input.pick;
    const bool jumpPressed = input.jump && !jumpKeyWasDown;
    jumpKeyWasDown = input.jump;

    if (pickPressed) pickUpOrDrop(camera);
    if (carriedActor != nullptr) carry(camera);
    if (controller) movePlayer(dt, camera, input, jumpPressed);
    walkSquirrels(dt);

    // Exactly one step with this frame's dt: no hidden sub-steps between what the game sees.
    world->stepSimulation(dt, 0);
    reportPenChanges();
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
    world->rayTest(from, to, callback);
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
    world->removeRigidBody(hit);
    hit->setCcdMotionThreshold(0.0f);
    hit->setCcdSweptSphereRadius(0.0f);
    hit->setMassProps(0.0f, btVector3(0, 0, 0));
    hit->setCollisionFlags(hit->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
    hit->setLinearVelocity(btVector3(0, 0, 0));
    hit->setAngularVelocity(btVector3(0, 0, 0));
    hit->forceActivationState(DISABLE_DEACTIVATION);
    if (hit->getMotionState() != nullptr) hit->getMotionState()->setWorldTransform(hit->getWorldTransform());
    hit->setInterpolationWorldTransform(hit->getWorldTransform());
    world->addRigidBody(hit);

    carriedActor = hit;
    carriedName = static_cast<const char*>(hit->getUserPointer());
    // A carried squirrel neither walks nor counts in the pen.
    if (sameName(carriedName, kNameSquirrel)) hit->setUserPointer(const_cast<char*>(kNamePickedUpSquirrel));
    if (controller) controller->setIgnoredObject(hit);
}

void PhysicsEngine::dropCarried()
{
    btRigidBody* body = carriedActor;
    if (body == nullptr) return;
    auto found = actors.find(body);
    if (found != actors.end()) {
        const ActorStorage& storage = *found->second;
        world->removeRigidBody(body);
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
        world->addRigidBody(body);
        if (sameName(carriedName, kNameSquirrel)) {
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
    const glm::vec3 target = camera.position + kCarryDistance * camera.front;
    if (!isFinite(target)) return;
    const btTransform pose(carryRotation(), btVector3(target.x, target.y, target.z));
    // Bullet reads a kinematic body's pose from its motion state at the start of the step.
    const btTransform bodyPose = pose * btTransform(btQuaternion::getIdentity(), found->second->centreOfMass);
    carriedActor->getMotionState()->setWorldTransform(bodyPose);
}

void PhysicsEngine::movePlayer(float dt, const CustomCamera& camera, const InputSnapshot& input, bool jumpPressed)
{
    // The vertical speed is never reset on landing: the ground stops the sweep, not the speed.
    verticalVelocity += dt * gravity;

    if (controller->footPosition().y > kFallResetDepth) controller->setFootPosition(kPlayerStart);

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
        while (!jumpTimes.empty() && now - jumpTimes.front() > kJumpCooldown) jumpTimes.pop_front();
        if (jumpTimes.empty()) {
            verticalVelocity = jumpVelocity;
            jumpTimes.push_back(now);
        }
    }

    if (glm::dot(direction, direction) > 0.0f) {
        direction = glm::normalize(direction) * kWalkSpeed * deflection;
        if (input.sprint) {
            direction.x *= kSprintFactor;
            direction.z *= kSprintFactor;
        }
    }
    controller->move(glm::vec3(direction.x * dt, verticalVelocity * dt, direction.z * dt), kMoveMinDistance, dt);
}

void PhysicsEngine::walkSquirrels(float dt)
{
    for (auto& [body, storage] : actors) {
        if (!storage->dynamic || !sameName(body->getUserPointer(), kNameSquirrel)) continue;
        btTransform pose = actorPose(body, storage->centreOfMass);
        const btVector3 p = pose.getOrigin();
        const glm::vec3 toGoal = kSquirrelGoal - glm::vec3(p.x(), p.y(), p.z());
        const float distance = glm::length(toGoal);
        if (!(distance > 0.01f)) continue;
        const glm::vec3 horizontal(toGoal.x / distance, 0.0f, toGoal.z / distance);
        // Straight above or below the goal there is no heading: stay put rather than make one up.
        if (!(glm::dot(horizontal, horizontal) > 1e-12f)) continue;
        const glm::vec3 heading = glm::normalize(horizontal);
        // Face the heading, upright in our y-down world, with the model's +z forward.
        const glm::quat facing = glm::quat(0.0f, 0.0f, 1.0f, 0.0f) * glm::quatLookAtRH(heading, glm::vec3(0, -1, 0));
        const glm::vec3 step = heading * kSquirrelSpeed * dt;
        pose.setOrigin(p + btVector3(step.x, step.y, step.z));
        pose.setRotation(btQuaternion(facing.x, facing.y, facing.z, facing.w));
        placeBody(*world, body, pose, storage->centreOfMass);
    }
}

void PhysicsEngine::reportPenChanges()
{
    if (!penTrigger) return;
    // Bodies whose shapes really overlap the pen box: the broadphase pairs only say the bounding
    // boxes meet, so look at the contact points the step computed for each pair.
    std::vector<btRigidBody*> current;
    btManifoldArray manifolds;
    btBroadphasePairArray& pairs = penTrigger->getOverlappingPairCache()->getOverlappingPairArray();
    for (int i = 0; i < pairs.size(); ++i) {
        const btBroadphasePair& pair = pairs[i];
        auto* object0 = static_cast<btCollisionObject*>(pair.m_pProxy0->m_clientObject);
        auto* object1 = static_cast<btCollisionObject*>(pair.m_pProxy1->m_clientObject);
        btRigidBody* other = btRigidBody::upcast(object0 == penTrigger.get() ? object1 : object0);
        if (other == nullptr) continue;
        const btBroadphasePair* worldPair = world->getPairCache()->findPair(pair.m_pProxy0, pair.m_pProxy1);
        if (worldPair == nullptr || worldPair->m_algorithm == nullptr) continue;
        manifolds.resize(0);
        worldPair->m_algorithm->getAllContactManifolds(manifolds);
        bool overlapping = false;
        for (int m = 0; m < manifolds.size() && !overlapping; ++m)
            for (int c = 0; c < manifolds[m]->getNumContacts() && !overlapping; ++c)
                overlapping = manifolds[m]->getContactPoint(c).getDistance() < 0.0f;
        if (overlapping) current.push_back(other);
    }

    std::vector<TriggerPair> changes;
    std::unordered_set<btRigidBody*> now(current.begin(), current.end());
    for (btRigidBody* body : current)
        if (!penOverlaps.count(body)) changes.push_back({penTrigger.get(), body, TriggerStatus::TouchFound});
    for (btRigidBody* body : penOverlapOrder)
        if (!now.count(body) && penOverlaps.count(body))
            changes.push_back({penTrigger.get(), body, TriggerStatus::TouchLost});
    penOverlaps = std::move(now);
    penOverlapOrder = std::move(current);
    if (!changes.empty()) onTrigger(changes.data(), changes.size());
}

void PhysicsEngine::onTrigger(const TriggerPair* pairs, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        const TriggerPair& pair = pairs[i];
        if (pair.triggerActor == nullptr || pair.triggerActor != penTrigger.get()) continue;
        if (pair.otherActor == nullptr || pair.otherActor->getUserPointer() == nullptr) continue;
        const void* name = pair.otherActor->getUserPointer();
        if (sameName(name, kNameSquirrel)) {
            if (pair.status == TriggerStatus::TouchFound) squirrelInPen = true;
        } else if (sameName(name, kNameChicken) || sameName(name, kNameAnimated)) {
            if (pair.status == TriggerStatus::TouchFound)
                chickensInPen.insert(pair.otherActor);
            else
                chickensInPen.erase(pair.otherActor);
        }
        // "farm" and a carried squirrel ("pickedUpSquirrel") do not count.
    }
}

void PhysicsEngine::reset()
{
    if (controller) controller->setFootPosition(kPlayerStart);
    dropCarried();
    squirrelInPen = false;
}
