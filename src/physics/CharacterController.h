#pragma once
// The player's capsule: a kinematic body in the world, moved by collide-and-slide sweeps.
//
// Bullet's capsule is y-aligned, which is our vertical. The world's real up is −y; stepping and
// slope limits are judged against it. The "foot position" keeps the numeric definition the
// camera height is tuned for: centre − (0, 1, 0)·(height/2 + radius + contactOffset), i.e. 1.15
// towards −y from the centre, which in this y-down world is the capsule's top.
#include <cstdint>
#include <memory>

#include <btBulletDynamicsCommon.h>
#include <glm/glm.hpp>

struct CharacterControllerDesc {
    glm::dvec3 position = glm::dvec3(2.0, -7.0, 5.0);  // capsule centre at creation
    float radius = 0.3f;                               // world units
    float height = 1.6f;                               // length of the cylinder between the two half spheres
    float contactOffset = 0.05f;                       // gap kept between the capsule and what it touches
    float stepOffset = 0.5f;                           // highest ledge walked onto without jumping
    float slopeLimit = 0.707f;                         // cosine of the steepest walkable slope (45 degrees)
    float friction = 1.0f;
    float restitution = 0.0f;
};

// What one move touched.
enum CharacterCollision : uint32_t {
    kCollisionSides = 1u << 0,
    kCollisionUp = 1u << 1,    // a ceiling
    kCollisionDown = 1u << 2,  // walkable ground
};

class CharacterController {
public:
    // Positive sizes, finite position, a step no taller than the whole capsule.
    static bool isValid(const CharacterControllerDesc& desc);

    CharacterController(btDiscreteDynamicsWorld& world, const CharacterControllerDesc& desc);
    ~CharacterController();
    CharacterController(const CharacterController&) = delete;
    CharacterController& operator=(const CharacterController&) = delete;

    // Collide-and-slide by `displacement` (world units); moves shorter than minDistance are
    // skipped. Returns the CharacterCollision bits of this move.
    uint32_t move(const glm::vec3& displacement, float minDistance, float elapsedTime);

    glm::dvec3 position() const;  // capsule centre
    void setPosition(const glm::dvec3& centre);
    glm::dvec3 footPosition() const;
    void setFootPosition(const glm::dvec3& foot);

    btRigidBody* actor() const { return body.get(); }
    const CharacterControllerDesc& desc() const { return settings; }
    bool isGrounded() const { return grounded; }
    // Sweeps pass through this object as well as the capsule itself (the animal being carried).
    void setIgnoredObject(const btCollisionObject* object) { ignoredObject = object; }

private:
    struct Hit;
    struct SideContacts;
    btDiscreteDynamicsWorld& world;
    CharacterControllerDesc settings;
    std::unique_ptr<btCapsuleShape> shape;
    std::unique_ptr<btDefaultMotionState> motionState;
    std::unique_ptr<btRigidBody> body;
    btVector3 centre;
    bool grounded = false;
    // The wall the last sideways move slid along: horizontal, pointing away from it; zero when
    // none. The next move goes along it first and then pushes into it, so that going round a
    // post standing proud of the wall is never mistaken for turning back.
    btVector3 wallNormal{0.0f, 0.0f, 0.0f};
    const btCollisionObject* ignoredObject = nullptr;

    bool sweep(const btVector3& from, const btVector3& to, Hit& hit) const;
    float moveVertical(btVector3& at, float distance, const btVector3& direction, Hit* lastHit) const;
    // Collide-and-slide of `motion`, part of the sideways `walk`; edges are gone round or stop it.
    uint32_t slide(btVector3& at, btVector3 motion, const btVector3& walk, float minDistance, btScalar highestClimbY,
                   bool roundEdges, SideContacts& contacts) const;
    btScalar contactY(const btVector3& centreAtHit, const btVector3& normal) const;
    bool isWalkable(const btVector3& normal) const;
    // Moves the capsule back out to the contact offset from walls it has come closer to.
    void keepOutOfContactOffset();
    void syncBody();
};
