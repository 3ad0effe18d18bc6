#include "physics/CharacterController.h"

#include <algorithm>
#include <cmath>

#include <BulletCollision/CollisionShapes/btTriangleMeshShape.h>

namespace {

// The world's real up: +y points into the ground.
const btVector3 kUp(0.0f, -1.0f, 0.0f);
const btVector3 kDown(0.0f, 1.0f, 0.0f);

// Collide-and-slide rarely needs more than a wall and a corner; more passes only add jitter.
constexpr int kMaxSlideIterations = 4;
// Hits this close together (world units) count as the same contact, e.g. the triangles on both
// sides of an edge. The face the capsule really touched decides over one touched only on its edge
// (a rail's side over the edge of its top); between two edges, such as a step's, the more
// walkable one does.
constexpr btScalar kTieDistance = 1e-3f;
// A contact whose normal leans further than this from the touched triangle's own normal is on
// the triangle's edge or corner (a post's vertical edge), not on its face. Sweep normals on a
// face agree with it to a small fraction of a degree.
const btScalar kEdgeCosine = std::cos(btScalar(5.0f) * SIMD_RADS_PER_DEG);

btVector3 toBt(const glm::dvec3& v) { return btVector3(btScalar(v.x), btScalar(v.y), btScalar(v.z)); }
glm::dvec3 toGlm(const btVector3& v) { return glm::dvec3(v.x(), v.y(), v.z()); }

// The face normal of the triangle a sweep touched, in world space; a contact normal alone cannot
// tell a step's edge (walkable on top) from a steep slope.
bool triangleNormal(const btCollisionWorld::LocalConvexResult& result, btVector3& normal)
{
    if (result.m_localShapeInfo == nullptr) return false;
    const btCollisionShape* shape = result.m_hitCollisionObject->getCollisionShape();
    if (shape->getShapeType() != TRIANGLE_MESH_SHAPE_PROXYTYPE) return false;
    const auto* mesh = static_cast<const btTriangleMeshShape*>(shape)->getMeshInterface();

    const unsigned char* vertexBase = nullptr;
    int vertexCount = 0;
    PHY_ScalarType vertexType = PHY_FLOAT;
    int vertexStride = 0;
    const unsigned char* indexBase = nullptr;
    int indexStride = 0;
    int faceCount = 0;
    PHY_ScalarType indexType = PHY_INTEGER;
    const int part = result.m_localShapeInfo->m_shapePart;
    const int triangle = result.m_localShapeInfo->m_triangleIndex;
    mesh->getLockedReadOnlyVertexIndexBase(&vertexBase, vertexCount, vertexType, vertexStride, &indexBase, indexStride,
                                           faceCount, indexType, part);
    bool ok = false;
    if (vertexType == PHY_FLOAT && indexType == PHY_INTEGER && triangle >= 0 && triangle < faceCount) {
        const auto* indices = reinterpret_cast<const unsigned int*>(indexBase + triangle * indexStride);
        btVector3 corner[3];
        for (int i = 0; i < 3; ++i) {
            const auto* p = reinterpret_cast<const float*>(vertexBase + indices[i] * vertexStride);
            corner[i] = btVector3(p[0], p[1], p[2]) * mesh->getScaling();
        }
        btVector3 n = (corner[1] - corner[0]).cross(corner[2] - corner[0]);
        if (n.length2() > SIMD_EPSILON) {
            normal = result.m_hitCollisionObject->getWorldTransform().getBasis() * n.normalized();
            ok = true;
        }
    }
    mesh->unLockReadOnlyVertexBase(part);
    return ok;
}

}  // namespace

struct CharacterController::Hit {
    btScalar fraction = 1.0f;
    btVector3 normal{0, 0, 0};      // contact normal, from the obstacle towards the capsule
    btVector3 walkNormal{0, 0, 0};  // the surface's own normal where known, else the contact normal
    bool atEdge = false;            // touched an edge or corner of a triangle rather than its face
    const btCollisionObject* object = nullptr;
};

// The walls one sideways move touched, for the next move (see wallNormal in the header).
struct CharacterController::SideContacts {
    btVector3 wall{0, 0, 0};         // horizontal normal of the face most opposed to the walk
    btScalar wallOpposition = 0.0f;  // that normal · the walk's direction; negative once a wall is seen
    bool touched = false;            // anything at all, edges included
    void noteWall(const btVector3& normal, const btVector3& walk);
};

namespace {

struct SweepCallback : btCollisionWorld::ConvexResultCallback {
    const btCollisionObject* self;
    const btCollisionObject* ignored;
    btVector3 direction;
    btScalar tie;  // kTieDistance as a fraction of this sweep
    bool found = false;
    btScalar bestFraction = 1.0f;
    btVector3 bestNormal{0, 0, 0};
    btVector3 bestWalkNormal{0, 0, 0};
    bool bestAtEdge = false;
    const btCollisionObject* bestObject = nullptr;

    SweepCallback(const btCollisionObject* self, const btCollisionObject* ignored, const btVector3& motion)
        : self(self), ignored(ignored), direction(motion.normalized()), tie(kTieDistance / motion.length())
    {}

    // Of two hits on the same contact, whether the new one should decide.
    bool betterTie(const btVector3& walk, bool atEdge) const
    {
        if (atEdge != bestAtEdge) return !atEdge;
        return walk.dot(kUp) > bestWalkNormal.dot(kUp);
    }

    bool needsCollision(btBroadphaseProxy* proxy) const override
    {
        const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (object == self || object == ignored) return false;
        // Triggers such as the pen box never stop the player.
        if (object->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE) return false;
        return ConvexResultCallback::needsCollision(proxy);
    }

    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& result, bool normalInWorldSpace) override
    {
        btVector3 normal = normalInWorldSpace
                               ? result.m_hitNormalLocal
                               : result.m_hitCollisionObject->getWorldTransform().getBasis() * result.m_hitNormalLocal;
        // A surface we are moving away from or along does not block: this also lets a capsule
        // that starts slightly inside something leave it instead of sticking.
        if (normal.dot(direction) > -1e-4f) return m_closestHitFraction;

        btVector3 walk = normal;
        bool atEdge = false;
        if (triangleNormal(result, walk)) {
            if (walk.dot(normal) < 0) walk = -walk;
            atEdge = walk.dot(normal) < kEdgeCosine;
        }

        const btScalar fraction = result.m_hitFraction;
        bool take = !found || fraction < bestFraction - tie;
        if (!take && fraction <= bestFraction + tie) take = betterTie(walk, atEdge);
        if (take) {
            bestNormal = normal;
            bestWalkNormal = walk;
            bestAtEdge = atEdge;
            bestObject = result.m_hitCollisionObject;
        }
        bestFraction = found ? std::min(bestFraction, fraction) : fraction;
        found = true;
        // Keep accepting hits up to the tie window so both triangles of an edge are seen.
        m_closestHitFraction = std::min<btScalar>(1.0f, bestFraction + tie);
        return m_closestHitFraction;
    }
};

// The walls standing inside the contact offset around the capsule: each contact's push (world
// units) that would take the capsule back out to the offset.
struct OffsetIntrusionCallback : btCollisionWorld::ContactResultCallback {
    const btCollisionObject* probe;
    const btCollisionObject* self;
    const btCollisionObject* ignored;
    btScalar slopeLimit;
    btVector3 push{0, 0, 0};  // the largest push along each axis, either way
    btVector3 pull{0, 0, 0};

    OffsetIntrusionCallback(const btCollisionObject* probe, const btCollisionObject* self,
                            const btCollisionObject* ignored, btScalar slopeLimit)
        : probe(probe), self(self), ignored(ignored), slopeLimit(slopeLimit)
    {}

    bool needsCollision(btBroadphaseProxy* proxy) const override
    {
        const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        // Only the farm's fixed shapes: an animal walking into the player does not shove him.
        if (object == self || object == ignored || object == probe || !object->isStaticObject()) return false;
        if (object->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE) return false;
        return ContactResultCallback::needsCollision(proxy);
    }

    btScalar addSingleResult(btManifoldPoint& point, const btCollisionObjectWrapper* a, int, int,
                             const btCollisionObjectWrapper*, int, int) override
    {
        const btScalar depth = -point.getDistance();
        if (depth <= 0.0f) return 0.0f;
        // From the wall towards the capsule.
        btVector3 normal = a->getCollisionObject() == probe ? point.m_normalWorldOnB : -point.m_normalWorldOnB;
        // Ground and walkable slopes are the vertical moves' business.
        if (normal.dot(kUp) >= slopeLimit || normal.dot(kDown) >= slopeLimit) return 0.0f;
        normal.setY(0.0f);
        if (normal.length2() < 1e-8f) return 0.0f;
        const btVector3 out = normal.normalized() * depth;
        for (int axis = 0; axis < 3; ++axis) {
            push[axis] = std::max(push[axis], out[axis]);
            pull[axis] = std::min(pull[axis], out[axis]);
        }
        return 0.0f;
    }
};

}  // namespace

bool CharacterController::isValid(const CharacterControllerDesc& desc)
{
    const bool finite =
        std::isfinite(desc.position.x) && std::isfinite(desc.position.y) && std::isfinite(desc.position.z);
    return finite && desc.radius > 0.0f && desc.height > 0.0f && desc.contactOffset > 0.0f && desc.stepOffset >= 0.0f &&
           desc.stepOffset <= desc.height + 2.0f * desc.radius && desc.slopeLimit >= 0.0f && desc.slopeLimit <= 1.0f;
}

CharacterController::CharacterController(btDiscreteDynamicsWorld& world, const CharacterControllerDesc& desc)
    : world(world), settings(desc), centre(toBt(desc.position))
{
    shape = std::make_unique<btCapsuleShape>(desc.radius, desc.height);
    motionState = std::make_unique<btDefaultMotionState>(btTransform(btQuaternion::getIdentity(), centre));
    btRigidBody::btRigidBodyConstructionInfo info(0.0f, motionState.get(), shape.get());
    info.m_friction = desc.friction;
    info.m_restitution = desc.restitution;
    body = std::make_unique<btRigidBody>(info);
    body->setCollisionFlags(body->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
    body->setActivationState(DISABLE_DEACTIVATION);
    // Only animals react to the capsule: a kinematic body against the static farm or a carried
    // (kinematic) animal would be a pair with nothing to solve.
    world.addRigidBody(body.get(), btBroadphaseProxy::CharacterFilter, btBroadphaseProxy::DefaultFilter);
}

CharacterController::~CharacterController()
{
    if (body) world.removeRigidBody(body.get());
    body.reset();
    motionState.reset();
    shape.reset();
}

glm::dvec3 CharacterController::position() const { return toGlm(centre); }

glm::dvec3 CharacterController::footPosition() const
{
    const double offset = settings.height * 0.5 + settings.radius + settings.contactOffset;
    return toGlm(centre) - glm::dvec3(0.0, offset, 0.0);
}

void CharacterController::setPosition(const glm::dvec3& position)
{
    centre = toBt(position);
    grounded = false;
    wallNormal.setZero();
    syncBody();
    // A teleport, not a motion: the capsule must not hit animals with the speed of the jump.
    body->setInterpolationWorldTransform(body->getWorldTransform());
}

void CharacterController::setFootPosition(const glm::dvec3& foot)
{
    const double offset = settings.height * 0.5 + settings.radius + settings.contactOffset;
    setPosition(foot + glm::dvec3(0.0, offset, 0.0));
}

void CharacterController::keepOutOfContactOffset()
{
    // The capsule grown by the contact offset touches exactly what stands inside the offset.
    btCapsuleShape grown(settings.radius + settings.contactOffset, settings.height);
    btCollisionObject probe;
    probe.setCollisionShape(&grown);
    for (int pass = 0; pass < 2; ++pass) {
        probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), centre));
        OffsetIntrusionCallback callback(&probe, body.get(), ignoredObject, settings.slopeLimit);
        world.contactTest(&probe, callback);
        const btVector3 out = callback.push + callback.pull;
        // A few hundredths at most: anything deeper is a wall the sweeps already keep us from.
        if (out.length2() < 1e-10f || out.length() > settings.contactOffset * 2.0f) break;
        centre += out;
    }
}

void CharacterController::syncBody()
{
    const btTransform pose(btQuaternion::getIdentity(), centre);
    motionState->setWorldTransform(pose);
    body->setWorldTransform(pose);
    world.updateSingleAabb(body.get());
}

// The capsule's support point against the contact normal: where it touched the obstacle.
btScalar CharacterController::contactY(const btVector3& centreAtHit, const btVector3& normal) const
{
    const btScalar towardsFeet = -normal.y();
    btScalar y = centreAtHit.y() + towardsFeet * settings.radius;
    if (towardsFeet > 1e-4f) y += settings.height * 0.5f;
    if (towardsFeet < -1e-4f) y -= settings.height * 0.5f;
    return y;
}

bool CharacterController::isWalkable(const btVector3& normal) const { return normal.dot(kUp) >= settings.slopeLimit; }

bool CharacterController::sweep(const btVector3& from, const btVector3& to, Hit& hit) const
{
    const btVector3 motion = to - from;
    if (motion.length2() < SIMD_EPSILON * SIMD_EPSILON) return false;
    SweepCallback callback(body.get(), ignoredObject, motion);
    const btQuaternion identity = btQuaternion::getIdentity();
    world.convexSweepTest(shape.get(), btTransform(identity, from), btTransform(identity, to), callback);
    if (!callback.found) return false;
    hit.fraction = callback.bestFraction;
    hit.normal = callback.bestNormal;
    hit.walkNormal = callback.bestWalkNormal;
    hit.atEdge = callback.bestAtEdge;
    hit.object = callback.bestObject;
    return true;
}

// Moves straight along `direction` by up to `distance`, stopping contactOffset short of the first
// obstacle; the sweep reaches contactOffset further so the capsule settles at exactly that gap.
// However fast the fall, the sweep covers the whole way, so the ground is never skipped.
float CharacterController::moveVertical(btVector3& at, float distance, const btVector3& direction, Hit* lastHit) const
{
    if (distance <= 0.0f) return 0.0f;
    const float reach = distance + settings.contactOffset;
    Hit hit;
    float moved = distance;
    if (sweep(at, at + direction * reach, hit)) {
        moved = std::clamp(hit.fraction * reach - settings.contactOffset, 0.0f, distance);
        if (lastHit != nullptr) *lastHit = hit;
    }
    at += direction * moved;
    return moved;
}

void CharacterController::SideContacts::noteWall(const btVector3& normal, const btVector3& walk)
{
    const btScalar opposition = normal.dot(walk.normalized());
    if (opposition < wallOpposition) {
        wall = normal;
        wallOpposition = opposition;
    }
}

uint32_t CharacterController::slide(btVector3& at, btVector3 motion, const btVector3& walk, float minDistance,
                                    btScalar highestClimbY, bool roundEdges, SideContacts& contacts) const
{
    uint32_t flags = 0;
    const btVector3 intended = motion;
    for (int iteration = 0; iteration < kMaxSlideIterations; ++iteration) {
        const btScalar length = motion.length();
        // The first pass always runs (a short frame still walks); later passes stop once what
        // is left of the motion is too small to matter.
        if (length <= SIMD_EPSILON || (iteration > 0 && length < minDistance)) break;
        const btVector3 direction = motion / length;
        const btScalar reach = length + settings.contactOffset;
        Hit hit;
        if (!sweep(at, at + direction * reach, hit)) {
            at += motion;
            break;
        }
        const btScalar travelled = std::clamp(hit.fraction * reach - settings.contactOffset, btScalar(0), length);
        at += direction * travelled;
        contacts.touched = true;

        btVector3 normal = hit.normal;
        bool rounding = false;
        // Where the capsule touched: its support point against the contact normal. A walkable
        // surface touched higher than a step above where the move started is still a wall, or
        // the rounded bottom would ride up ledges taller than the step height.
        const bool withinStep = contactY(at, normal) >= highestClimbY;
        if (withinStep && isWalkable(hit.walkNormal)) {
            flags |= kCollisionDown;
        } else {
            flags |= kCollisionSides;
            // A slope too steep to walk is a wall: sliding along it must not lift the player.
            normal.setY(0.0f);
            if (normal.length2() < 1e-8f) break;
            normal.normalize();
            if (hit.atEdge) {
                // A post's edge: go round it, or stop here when only pressing into the wall.
                if (!roundEdges) break;
                rounding = true;
            } else {
                contacts.noteWall(normal, walk);
            }
        }
        btVector3 remaining = direction * (length - travelled);
        remaining -= normal * remaining.dot(normal);
        // Never turn back against the walk: that is what makes corners jitter. Going round an
        // edge may lead away from the wall, as long as it still goes the way this motion went.
        if (remaining.dot(rounding ? intended : walk) <= 0.0f) break;
        motion = remaining;
    }
    return flags;
}

uint32_t CharacterController::move(const glm::vec3& displacement, float minDistance, float /*elapsedTime*/)
{
    // Positive y is down: split the displacement into rising, falling and sideways parts.
    const float rise = std::max(0.0f, -displacement.y);
    const float fall = std::max(0.0f, displacement.y);
    const btVector3 side(displacement.x, 0.0f, displacement.z);
    const bool movesSideways = side.length2() > SIMD_EPSILON * SIMD_EPSILON;
    // A slide that ends wedged between a wall and a post's edge can leave the capsule closer to the
    // wall than the contact offset; every sweep from there starts touching and goes nowhere, so
    // the player would stand still against the fence. Step back out to the offset first.
    keepOutOfContactOffset();
    const btVector3 start = centre;

    // Nothing higher than a step above the ground under the start can be walked onto. The limit
    // and the points compared with it (contactY) are both capsule support points, each held the
    // contact offset off its surface, so the offset has no part in it.
    const btScalar highestClimbY = start.y() + settings.height * 0.5f + settings.radius - settings.stepOffset;

    SideContacts contacts;
    auto attempt = [&](float step, btVector3& at, Hit& groundHit, bool& touchedGround) {
        uint32_t flags = 0;
        at = start;
        // Up: the rise itself plus the step height, so small ledges are cleared on the way.
        const float upDistance = rise + step;
        Hit ceiling;
        ceiling.object = nullptr;
        const float risen = moveVertical(at, upDistance, kUp, &ceiling);
        if (ceiling.object != nullptr && risen < upDistance) flags |= kCollisionUp;
        // Sideways at the raised height: along the wall slid along last time, then the rest of
        // the walk pushes towards it (stopping at the first thing it meets).
        contacts = SideContacts{};
        if (movesSideways) {
            btVector3 along = side, into(0.0f, 0.0f, 0.0f);
            if (side.dot(wallNormal) < 0.0f) {
                into = wallNormal * side.dot(wallNormal);
                along = side - into;
            }
            flags |= slide(at, along, side, minDistance, highestClimbY, true, contacts);
            if (into.length2() > SIMD_EPSILON * SIMD_EPSILON)
                flags |= slide(at, into, side, minDistance, highestClimbY, false, contacts);
        }
        // Down: the fall plus whatever of the step was actually climbed.
        const float downDistance = fall + std::min(step, risen);
        groundHit.object = nullptr;
        moveVertical(at, downDistance, kDown, &groundHit);
        touchedGround = groundHit.object != nullptr;
        if (touchedGround) flags |= isWalkable(groundHit.walkNormal) ? kCollisionDown : kCollisionSides;
        return flags;
    };

    btVector3 at;
    Hit groundHit;
    bool touchedGround = false;
    const float step = (movesSideways && grounded) ? settings.stepOffset : 0.0f;
    uint32_t flags = attempt(step, at, groundHit, touchedGround);
    // The step must not carry the player up a slope too steep to walk: if it ended higher on
    // such a slope, take the move again without stepping, which treats the slope as a wall.
    // Likewise a landing on an edge taller than the step (the rounded bottom can reach over one).
    const bool climbed = start.y() - at.y() > 1e-4f;
    const bool badLanding = !isWalkable(groundHit.walkNormal) || contactY(at, groundHit.normal) < highestClimbY;
    if (step > 0.0f && touchedGround && climbed && badLanding) {
        flags = attempt(0.0f, at, groundHit, touchedGround);
    }

    centre = at;
    grounded = (flags & kCollisionDown) != 0 && touchedGround && isWalkable(groundHit.walkNormal);
    if (movesSideways) {
        // Only edges touched: rounding a post keeps the wall it stands in; nothing: no wall.
        if (contacts.wallOpposition < 0.0f)
            wallNormal = contacts.wall;
        else if (!contacts.touched)
            wallNormal.setZero();
    }
    syncBody();
    return flags;
}
