#include "physics/EdgeTipping.h"

#include <cmath>

#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionShapes/btTriangleShape.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>

namespace {

// The world's real up: +y points into the ground.
const btVector3 kUp(0.0f, -1.0f, 0.0f);
// A contact within this angle of the vertical is one that friction (1 for every body) can hold
// the body on; on a steeper one it slides off by itself.
const btScalar kRestingCosine = std::cos(btScalar(45.0f) * SIMD_RADS_PER_DEG);
// A contact normal leaning further than this from the triangle's own normal is on its edge or
// corner; contacts on a face agree with it to a small fraction of a degree.
const btScalar kEdgeCosine = std::cos(btScalar(5.0f) * SIMD_RADS_PER_DEG);
// The turned contact leans this far from the vertical, well past those 45 degrees, so the body
// slides.
const btScalar kTiltRadians = btScalar(60.0f) * SIMD_RADS_PER_DEG;
// A contact this close (world units) to a triangle's corner is on the corner, not an edge:
// Bullet puts contact points on the touched feature to far better than this, and the smallest
// fence part is 4 cm across.
constexpr btScalar kCornerDistance = 0.005f;
// A centre of mass closer than this to straight above the edge is balanced on it exactly.
constexpr btScalar kBalancedDistance = 1e-4f;

btVector3 horizontal(const btVector3& v) { return v - kUp * v.dot(kUp); }

btVector3 closestOnSegment(const btVector3& p, const btVector3& a, const btVector3& b)
{
    const btVector3 ab = b - a;
    const btScalar length2 = ab.length2();
    if (length2 <= SIMD_EPSILON) return a;
    return a + ab * btClamped((p - a).dot(ab) / length2, btScalar(0), btScalar(1));
}

// The horizontal way from the touched edge or corner to the body's centre of mass; along the
// edge does not count, as the body would tip about the edge. A centre exactly above an edge gets
// a fixed side of it; one exactly above a corner gets zero (nothing to tip towards).
btVector3 tippingSide(const btVector3 corners[3], const btVector3& contact, const btVector3& centreOfMass)
{
    btVector3 away = horizontal(centreOfMass - contact);
    btScalar nearestCorner = SIMD_INFINITY;
    for (int i = 0; i < 3; ++i) nearestCorner = btMin(nearestCorner, (corners[i] - contact).length());
    if (nearestCorner < kCornerDistance) return away;

    int nearestEdge = 0;
    btScalar nearest = SIMD_INFINITY;
    for (int i = 0; i < 3; ++i) {
        const btScalar distance = (closestOnSegment(contact, corners[i], corners[(i + 1) % 3]) - contact).length();
        if (distance < nearest) {
            nearest = distance;
            nearestEdge = i;
        }
    }
    btVector3 along = horizontal(corners[(nearestEdge + 1) % 3] - corners[nearestEdge]);
    if (along.length2() <= SIMD_EPSILON) return away;  // an upright edge: tips any way
    along.normalize();
    away -= along * away.dot(along);
    if (away.length() >= kBalancedDistance) return away;
    // Balanced exactly on the edge: a real body still falls to one side; always the same one.
    btVector3 side = kUp.cross(along);
    if (side.x() + side.z() < 0.0f) side = -side;
    return side;
}

}  // namespace

void tiltContactOffEdge(btManifoldPoint& point, const btCollisionObjectWrapper* mesh,
                        const btCollisionObjectWrapper* other, bool meshIsB)
{
    if (mesh->getCollisionShape()->getShapeType() != TRIANGLE_SHAPE_PROXYTYPE) return;
    const btRigidBody* body = btRigidBody::upcast(other->getCollisionObject());
    if (body == nullptr || body->isStaticOrKinematicObject()) return;
    // A body free to tip falls off by itself.
    if (body->getAngularFactor().x() != 0.0f || body->getAngularFactor().z() != 0.0f) return;

    // Bullet's normal points from B to A; here it points from the farm to the body.
    const btVector3 normal = meshIsB ? point.m_normalWorldOnB : -point.m_normalWorldOnB;
    if (normal.dot(kUp) < kRestingCosine) return;

    const auto* triangle = static_cast<const btTriangleShape*>(mesh->getCollisionShape());
    const btTransform& toWorld = mesh->getWorldTransform();
    btVector3 corners[3];
    for (int i = 0; i < 3; ++i) corners[i] = toWorld * triangle->m_vertices1[i];
    btVector3 face = (corners[1] - corners[0]).cross(corners[2] - corners[0]);
    if (face.length2() <= SIMD_EPSILON) return;
    face.normalize();
    if (std::abs(face.dot(normal)) >= kEdgeCosine) return;  // resting on the face itself

    const btVector3 onFarm = meshIsB ? point.m_positionWorldOnB : point.m_positionWorldOnA;
    btVector3 side = tippingSide(corners, onFarm, body->getCenterOfMassPosition());
    if (side.length2() <= SIMD_EPSILON) return;
    side.normalize();
    const btVector3 tilted = kUp * std::cos(kTiltRadians) + side * std::sin(kTiltRadians);

    // Keep the body's point and the depth; the farm's point moves along the new normal, and
    // its local copy with it, which is what Bullet refreshes the contact from next step.
    if (meshIsB) {
        point.m_normalWorldOnB = tilted;
        point.m_positionWorldOnB = point.m_positionWorldOnA - tilted * point.m_distance1;
        point.m_localPointB = toWorld.invXform(point.m_positionWorldOnB);
    } else {
        point.m_normalWorldOnB = -tilted;
        point.m_positionWorldOnA = point.m_positionWorldOnB - tilted * point.m_distance1;
        point.m_localPointA = toWorld.invXform(point.m_positionWorldOnA);
    }
}
