// Actors from mesh records: animals as dynamic convex hulls (each distinct geometry's hull worked
// out once), the farm as static triangle meshes, and their release.
#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>
#include <string_view>

#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>
#include <BulletCollision/CollisionShapes/btShapeHull.h>
#include <LinearMath/btConvexHullComputer.h>

#include "physics/PhysicsEngineParts.h"
#include "tavrin/Report.h"

using namespace physics_parts;

namespace {

// A model authored +y up stands upright in our y-down world after a half turn about (1, 0, 1):
// model (x, y, z) lands at world (z, -y, x).
btQuaternion modelToWorld() { return btQuaternion(btVector3(1.0f, 0.0f, 1.0f).normalized(), SIMD_PI); }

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
    if (static_cast<int>(hull.vertices.size()) > kTuning.maxHullVertices) {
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
        shape->setMargin(kTuning.hullMargin);
        shape->recalcLocalAabb();

        storage->mass = density * hull.volume;
        shape->calculateLocalInertia(storage->mass, storage->inertia);
        btVector3 low, high;
        shape->getAabb(btTransform::getIdentity(), low, high);
        const btVector3 halfExtent = (high - low) * 0.5f;
        storage->ccdRadius = std::min({halfExtent.x(), halfExtent.y(), halfExtent.z()});
        for (const btVector3& point : hull.vertices)
            storage->reach = std::max(storage->reach, (point - hull.centroid).length() + kTuning.hullMargin);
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
            dynamicsWorld->addRigidBody(storage->body.get(), btBroadphaseProxy::DefaultFilter, 0);
            storage->body->setActivationState(ISLAND_SLEEPING);
            storage->maskBeforeFirstRespawn = btBroadphaseProxy::AllFilter;
        } else {
            dynamicsWorld->addRigidBody(storage->body.get());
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
        dynamicsWorld->addRigidBody(storage->body.get(), kFarmGroup, kFarmMask);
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
    // The animals placed before this model, whose places a new one must keep clear of; only
    // looked for once a body of it stands in the farm (chickens wait below it for their sync).
    std::optional<std::vector<btRigidBody*>> placedBefore;
    const auto nameActor = [&](btRigidBody* actor) {
        if (actor == nullptr) return;
        actor->setUserPointer(const_cast<char*>(name));
        if (dynamic) {
            actor->setLinearVelocity(btVector3(0, 0, 0));
            actor->setAngularVelocity(btVector3(0, 0, 0));
            // Every copy of a model is made at the same point: all but the first go to a spawn point.
            const ActorStorage& storage = *actors.at(actor);
            if (storage.maskBeforeFirstRespawn) return;
            if (!placedBefore) {
                placedBefore = placedAnimals();
                placedBefore->erase(std::remove(placedBefore->begin(), placedBefore->end(), actor),
                                    placedBefore->end());
            }
            if (withinReachOfAny(actor->getWorldTransform().getOrigin(), storage.reach, *placedBefore))
                respawnActor(actor);
        }
    };
    if (merge) {
        // A model that failed to load has no meshes: nothing to carry, so no body (and no error
        // about a body of no vertices).
        if (meshes.empty()) return records;
        GeometryData merged = mergeGeometryData(meshes);
        // A skinned kind is drawn from its file's own vertices, scaled in its model matrix; it
        // collides at the size it is drawn. Other kinds come with their vertices scaled.
        const ObjectKind& kind = objectKind(name);
        if (kind.skinned)
            for (glm::vec3& p : merged.positions) p *= kind.scale;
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
        ++cacheHits;
    } else {
        storage.triangleInfo = std::make_unique<btTriangleInfoMap>();
        btGenerateInternalEdgeInfo(shape.get(), storage.triangleInfo.get());
        // A folder that cannot be written costs the next run this work again, nothing more.
        if (!key.empty())
            storeMeshCollision(collisionCacheFolder, key, *shape->getOptimizedBvh(), *storage.triangleInfo);
    }
    return shape;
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
    dynamicsWorld->removeRigidBody(actor);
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
