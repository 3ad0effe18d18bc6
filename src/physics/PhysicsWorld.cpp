// The world itself: Bullet's parts, the player's capsule, the pen box and the play area's walls,
// made in order and undone in reverse; the per-frame update; the pose helpers the other files
// share.
#include <iomanip>
#include <iostream>

#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>
#include <glm/gtc/type_ptr.hpp>

#include "physics/EdgeTipping.h"
#include "physics/PhysicsEngineParts.h"

using namespace physics_parts;

namespace {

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

}  // namespace

glm::mat4 physics_parts::toMat4(const btTransform& transform)
{
    btScalar m[16];
    transform.getOpenGLMatrix(m);
    return glm::make_mat4(m);
}

void physics_parts::placeBody(btDiscreteDynamicsWorld& world, btRigidBody* body, const btTransform& pose,
                              const btVector3& centreOfMass)
{
    const btTransform bodyPose = pose * btTransform(btQuaternion::getIdentity(), centreOfMass);
    body->setWorldTransform(bodyPose);
    body->setInterpolationWorldTransform(bodyPose);
    if (body->getMotionState() != nullptr) body->getMotionState()->setWorldTransform(bodyPose);
    if (body->getBroadphaseHandle() != nullptr) world.updateSingleAabb(body);
    body->activate(true);
}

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
    dynamicsWorld = std::make_unique<btDiscreteDynamicsWorld>(dispatcher.get(), broadphase.get(), solver.get(),
                                                              collisionConfiguration.get());
    dynamicsWorld->setGravity(btVector3(0.0f, gravity, 0.0f));
    // Bullet keeps the time a body must rest before it sleeps in one setting for the process, and
    // this is the process's only world.
    gDeactivationTime = kTuning.restBeforeSleepSeconds;
    gContactAddedCallback = adjustFarmContacts;
    std::cout << "Scene created" << std::endl;

    CharacterControllerDesc desc;
    desc.position = kTuning.playerStart;
    if (!CharacterController::isValid(desc)) {
        std::cerr << "[ERROR] CapsuleControllerDesc is invalid!" << std::endl;
        return;
    }
    controller = std::make_unique<CharacterController>(*dynamicsWorld, desc);

    penShape = std::make_unique<btBoxShape>(
        btVector3(kTuning.penHalfExtents.x, kTuning.penHalfExtents.y, kTuning.penHalfExtents.z));
    penTrigger = std::make_unique<btPairCachingGhostObject>();
    penTrigger->setCollisionShape(penShape.get());
    penTrigger->setWorldTransform(btTransform(
        btQuaternion::getIdentity(), btVector3(kTuning.penCentre.x, kTuning.penCentre.y, kTuning.penCentre.z)));
    penTrigger->setCollisionFlags(penTrigger->getCollisionFlags() | btCollisionObject::CF_NO_CONTACT_RESPONSE);
    penTrigger->setActivationState(DISABLE_DEACTIVATION);
    dynamicsWorld->addCollisionObject(penTrigger.get(), kPenGroup, kPenMask);

    // Each wall keeps the side towards the farm's middle free: a plane's solid side is behind its
    // normal, so the normal points inwards.
    for (const btVector3 outwards :
         {btVector3(1, 0, 0), btVector3(-1, 0, 0), btVector3(0, 0, 1), btVector3(0, 0, -1)}) {
        auto shape = std::make_unique<btStaticPlaneShape>(-outwards, -kTuning.playAreaWallXZ);
        btRigidBody::btRigidBodyConstructionInfo info(0.0f, nullptr, shape.get());
        info.m_friction = 1.0f;
        info.m_restitution = 0.0f;
        auto wall = std::make_unique<btRigidBody>(info);
        dynamicsWorld->addRigidBody(wall.get(), kFarmGroup, kFarmMask);
        playAreaWallShapes.push_back(std::move(shape));
        playAreaWalls.push_back(std::move(wall));
    }
}

PhysicsEngine::~PhysicsEngine()
{
    // The game releases its actors before it returns; tests and early exits may not.
    for (auto& entry : actors) dynamicsWorld->removeRigidBody(entry.first);
    actors.clear();
    controller.reset();
    for (std::unique_ptr<btRigidBody>& wall : playAreaWalls) dynamicsWorld->removeRigidBody(wall.get());
    playAreaWalls.clear();
    playAreaWallShapes.clear();
    if (penTrigger) dynamicsWorld->removeCollisionObject(penTrigger.get());
    penTrigger.reset();
    penShape.reset();
    dynamicsWorld.reset();
    solver.reset();
    broadphase.reset();
    ghostPairCallback.reset();
    dispatcher.reset();
    collisionConfiguration.reset();
}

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
    dynamicsWorld->stepSimulation(dt, 0);
    reportPenChanges();
}
