// Animals: pick-up, carry and drop, the pen's events, squirrels walking to the pen, spawn points
// and the play area.
#include <cmath>
#include <random>

#include "PhysicsTestWorld.h"

using namespace physics_test;

namespace {

constexpr float kAnimalRestY = -0.25f;  // centre of a 0.5 box resting on the ground

struct Animals : PhysicsTestWorld {
    Animals()
    {
        addGround();
        placePlayerFoot({0.0, -2.3, 0.0});
        run(0.2f);
    }
    bool isCarriedKinematic(btRigidBody* body) const
    {
        return body->isKinematicObject() && body->getInvMass() == 0.0f &&
               body->getActivationState() == DISABLE_DEACTIVATION;
    }
    bool isFreeDynamic(btRigidBody* body) const
    {
        return !body->isStaticOrKinematicObject() && std::abs(body->getInvMass() - 1.0f / 0.0125f) < 1e-2f &&
               body->getAngularFactor() == btVector3(0, 1, 0) &&
               body->getBroadphaseHandle()->m_collisionFilterGroup == btBroadphaseProxy::DefaultFilter;
    }
};

TEST_F(Animals, PickUpTakesTheDynamicBodyTheRayHitsFirstWithinReach)
{
    struct Case {
        const char* what;
        glm::vec3 chicken;  // NaN x: no chicken
        bool wall;          // a static block 2.5 ahead, part of the farm
        bool picked;
    };
    const float none = std::nanf("");
    const std::vector<Case> cases = {
        {"chicken in reach", {3, kAnimalRestY, 0}, false, true},
        {"chicken out of reach", {6, kAnimalRestY, 0}, false, false},
        {"the farm in front", {none, 0, 0}, true, false},
        {"chicken behind the farm", {3, kAnimalRestY, 0}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingPhysicsEngine& e = engine;
        btRigidBody* chicken = std::isnan(c.chicken.x) ? nullptr : addAnimal(kNameChicken, c.chicken);
        MeshRecord wall{{}, c.wall ? addStatic(worldBox({2.5f, -3, -1}, {2.7f, 0, 1})) : nullptr};
        run(0.2f);
        lookAt(glm::vec3(c.wall ? 2.5f : (chicken ? c.chicken.x : 3.0f), kAnimalRestY, 0));
        // The screen's "E: pick up" asks before the press, and must agree with it.
        EXPECT_EQ(e.animalInReach(camera), c.picked ? chicken : nullptr);
        pressE();
        EXPECT_EQ(e.carriedActor != nullptr, c.picked);
        if (c.picked) {
            EXPECT_EQ(e.carriedActor, chicken);
            EXPECT_EQ(e.carriedName, kNameChicken);
            EXPECT_TRUE(isCarriedKinematic(chicken));
            pressE();  // drop
        }
        EXPECT_EQ(e.carriedActor, nullptr);
        MeshRecord chickenRecord{{}, chicken};
        engine.releaseMeshActor(chickenRecord);
        engine.releaseMeshActor(wall);
    }
}

TEST_F(Animals, RayPassesThroughTheOwnCapsuleAndThePenBox)
{
    // Inside the pen: the ray starts in the player's capsule and runs through the pen box.
    placePlayerFoot({1.7, -2.3, 12.0});
    run(0.2f);
    lookAt({4.7f, kAnimalRestY, 12.0f});
    pressE();
    EXPECT_EQ(engine.carriedActor, nullptr);  // nothing else there: nothing picked

    btRigidBody* chicken = addAnimal(kNameChicken, {4.7f, kAnimalRestY, 12.0f});
    run(0.2f);
    pressE();
    EXPECT_EQ(engine.carriedActor, chicken);
}

TEST_F(Animals, CarriedInFrontOfTheEyesThenDroppedAsBefore)
{
    btRigidBody* chicken = addAnimal(kNameChicken, {3, kAnimalRestY, 0});
    run(0.2f);
    lookAt({3, kAnimalRestY, 0});
    // Holding E picks up once; it does not drop again while held.
    keys.insert(GLFW_KEY_E);
    run(0.2f);
    ASSERT_EQ(engine.carriedActor, chicken);
    keys.erase(GLFW_KEY_E);

    // Looking along +x: the animal is held 2 ahead of the eye, turned half about x.
    camera.front = glm::vec3(1, 0, 0);
    run(0.1f);
    const glm::mat4 pose = engine.syncMeshTransform(chicken);
    const glm::vec3 eye = camera.position;
    EXPECT_NEAR(pose[3].x, eye.x + 2.0f, 1e-4f);
    EXPECT_NEAR(pose[3].y, eye.y, 1e-4f);
    EXPECT_NEAR(pose[3].z, eye.z, 1e-4f);
    EXPECT_NEAR(pose[0].x, 1.0f, 1e-5f);   // x stays
    EXPECT_NEAR(pose[1].y, -1.0f, 1e-5f);  // y and z flip
    EXPECT_NEAR(pose[2].z, -1.0f, 1e-5f);

    pressE();
    EXPECT_EQ(engine.carriedActor, nullptr);
    EXPECT_TRUE(isFreeDynamic(chicken));
    EXPECT_GT(chicken->getCcdMotionThreshold(), 0.0f);
    run(2.0f);
    EXPECT_NEAR(actorPosition(chicken).y, kAnimalRestY, 0.015f);
}

TEST_F(Animals, PenCountsChickensInsideIncludingCarriedOnes)
{
    btRigidBody* chicken = addAnimal(kNameChicken, {1.7f, kAnimalRestY, 15.0f});
    // The animated chicken's file is ten times its size in the world.
    btRigidBody* animated = addAnimal(kNameAnimated, {20, kAnimalRestY, 20}, 2.5f);
    frame();
    ASSERT_EQ(engine.events.size(), 1u);
    EXPECT_EQ(engine.events[0].body, chicken);
    EXPECT_EQ(engine.events[0].status, TriggerStatus::TouchFound);
    EXPECT_EQ(engine.chickensInPen, std::unordered_set<btRigidBody*>{chicken});

    // Just beyond the pen's edge (x = 6.2, plus the 0.25 half size): out again.
    teleport(chicken, {6.5f, kAnimalRestY, 15.0f});
    frame();
    ASSERT_EQ(engine.events.size(), 2u);
    EXPECT_EQ(engine.events[1].status, TriggerStatus::TouchLost);
    EXPECT_TRUE(engine.chickensInPen.empty());

    // Carrying the animated chicken into the pen counts it while it is still carried.
    teleport(animated, {1.7f, kAnimalRestY, 8.0f});
    placePlayerFoot({1.7, -2.3, 5.5});
    run(0.2f);
    lookAt({1.7f, kAnimalRestY, 8.0f});
    pressE();
    ASSERT_EQ(engine.carriedActor, animated);
    EXPECT_TRUE(engine.chickensInPen.empty());
    camera.front = glm::vec3(0, 0, 1);
    placePlayerFoot({1.7, -2.3, 11.0});  // held at z = 13, inside
    run(0.1f);
    EXPECT_EQ(engine.chickensInPen, std::unordered_set<btRigidBody*>{animated});
    EXPECT_TRUE(animated->isKinematicObject());
    placePlayerFoot({1.7, -2.3, 5.0});  // and carried out again
    run(0.1f);
    EXPECT_TRUE(engine.chickensInPen.empty());
}

TEST_F(Animals, SquirrelInThePenLosesOnlyWhenNotCarried)
{
    btRigidBody* squirrel = addAnimal(kNameSquirrel, {1.7f, kAnimalRestY, 8.0f});
    placePlayerFoot({1.7, -2.3, 5.5});
    run(0.1f);
    lookAt({1.7f, kAnimalRestY, 8.0f});
    pressE();
    ASSERT_EQ(engine.carriedActor, squirrel);
    EXPECT_EQ(squirrel->getUserPointer(), kNamePickedUpSquirrel);
    EXPECT_EQ(engine.carriedName, kNameSquirrel);

    // Carried into the pen: the pen sees it, under its carried name, and does not count it.
    camera.front = glm::vec3(0, 0, 1);
    placePlayerFoot({1.7, -2.3, 11.0});
    run(0.1f);
    ASSERT_FALSE(engine.events.empty());
    EXPECT_EQ(engine.events.back().name, kNamePickedUpSquirrel);
    EXPECT_FALSE(engine.squirrelInPen);

    // Dropped inside the pen it is a squirrel in the pen again.
    pressE();
    EXPECT_EQ(squirrel->getUserPointer(), kNameSquirrel);
    EXPECT_TRUE(engine.squirrelInPen);

    // A restart clears the flag; a squirrel carried at the restart gets its name back.
    placePlayerFoot({1.7, -2.3, 5.5});
    teleport(squirrel, {1.7f, kAnimalRestY, 8.0f});
    run(0.1f);
    lookAt({1.7f, kAnimalRestY, 8.0f});
    pressE();
    ASSERT_EQ(engine.carriedActor, squirrel);
    engine.reset();
    EXPECT_FALSE(engine.squirrelInPen);
    EXPECT_EQ(engine.carriedActor, nullptr);
    EXPECT_EQ(squirrel->getUserPointer(), kNameSquirrel);
    EXPECT_TRUE(isFreeDynamic(squirrel));
}

TEST_F(Animals, SquirrelsWalkToThePenAtTheirSpeedFacingTheWay)
{
    struct Case {
        glm::vec3 offset;   // from the goal (1.7, -2, 15), horizontal
        glm::vec3 heading;  // expected direction of the walk
    };
    const std::vector<Case> cases = {
        {{10, 0, 0}, {-1, 0, 0}},
        {{0, 0, -10}, {0, 0, 1}},
        {{3, 0, 4}, {-0.6f, 0, -0.8f}},
    };
    const glm::vec3 goal(1.7f, -2.0f, 15.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "offset " << c.offset.x << ", " << c.offset.z);
        btRigidBody* squirrel = addAnimal(kNameSquirrel, {goal.x + c.offset.x, kAnimalRestY, goal.z + c.offset.z});
        run(0.2f);
        const glm::vec3 before = actorPosition(squirrel);
        engine.update(0.1f, camera, heldKeys());
        const glm::mat4 pose = engine.syncMeshTransform(squirrel);
        const glm::vec3 moved = origin(pose) - before;
        // 1.8 units per second for 0.1 s; the heading is the horizontal part of the way to the
        // goal (the goal is 1.75 above the squirrel, which shortens nothing horizontally).
        EXPECT_NEAR(moved.x, 0.18f * c.heading.x, 2e-3f);
        EXPECT_NEAR(moved.z, 0.18f * c.heading.z, 2e-3f);
        // Upright, model +z along the heading.
        const glm::vec3 forward = glm::vec3(pose[2]), up = glm::vec3(pose[1]);
        EXPECT_NEAR(glm::dot(forward, c.heading), 1.0f, 1e-4f);
        EXPECT_NEAR(up.y, -1.0f, 1e-4f);
        MeshRecord record{{}, squirrel};
        engine.releaseMeshActor(record);
    }
}

TEST_F(Animals, SquirrelStraightAboveTheGoalStaysWithoutNaN)
{
    btRigidBody* squirrel = addAnimal(kNameSquirrel, {1.7f, -8.0f, 15.0f});
    const glm::mat4 before = engine.syncMeshTransform(squirrel);
    frame();
    const glm::mat4 after = engine.syncMeshTransform(squirrel);
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row) EXPECT_TRUE(std::isfinite(after[column][row]));
    EXPECT_NEAR(after[3].x, 1.7f, 1e-5f);
    EXPECT_NEAR(after[3].z, 15.0f, 1e-5f);
    EXPECT_GT(after[3].y, before[3].y);  // gravity still pulls it down
}

TEST_F(Animals, CarriedSquirrelDoesNotWalk)
{
    btRigidBody* squirrel = addAnimal(kNameSquirrel, {3, kAnimalRestY, 0});
    lookAt({3, kAnimalRestY, 0});
    pressE();
    ASSERT_EQ(engine.carriedActor, squirrel);
    camera.front = glm::vec3(1, 0, 0);
    run(0.5f);
    EXPECT_NEAR(actorPosition(squirrel).x, camera.position.x + 2.0f, 1e-4f);
    EXPECT_NEAR(actorPosition(squirrel).z, camera.position.z, 1e-4f);
}

TEST_F(Animals, SpawnPointsAvoidThePenCentreOnly)
{
    int inOuterStrip = 0;
    for (int i = 0; i < 200000; ++i) {
        const glm::vec3 p = engine.randomSpawnPoint();
        ASSERT_EQ(p.y, -4.0f);
        ASSERT_GE(p.x, -65.0f);
        ASSERT_LT(p.x, 65.0f);
        ASSERT_GE(p.z, -65.0f);
        ASSERT_LT(p.z, 65.0f);
        const float dx = std::abs(p.x - 1.7f), dz = std::abs(p.z - 15.0f);
        ASSERT_FALSE(dx <= 4.0f && dz <= 4.0f) << p.x << ", " << p.z;
        if (dx <= 4.5f && dz <= 4.0f) ++inOuterStrip;
    }
    // The strip between 4 and 4.5 along x still inside the pen is allowed: about 95 in 200000.
    EXPECT_GT(inOuterStrip, 40);

    // x from the top 24 bits of one draw, then z from the next.
    engine.reseedSpawnGenerator(77u);
    std::mt19937 reference(77u);
    const float x = -65.0f + 130.0f * float(reference() >> 8) / 16777216.0f;
    const float z = -65.0f + 130.0f * float(reference() >> 8) / 16777216.0f;
    const glm::vec3 first = engine.randomSpawnPoint();
    EXPECT_EQ(first.x, x);
    EXPECT_EQ(first.z, z);
}

TEST_F(Animals, RestingAnimalsSleepYetArePickedUpCountedAndWokenByATouch)
{
    std::vector<btRigidBody*> crowd;
    for (int i = 0; i < 6; ++i)
        for (int k = 0; k < 6; ++k)
            crowd.push_back(addAnimal(kNameChicken, {-20 + 1.5f * i, kAnimalRestY, -20 + 1.5f * k}));
    btRigidBody* penned = addAnimal(kNameChicken, {1.7f, kAnimalRestY, 15.0f});
    btRigidBody* inReach = addAnimal(kNameChicken, {3, kAnimalRestY, 0});
    btRigidBody* inTheWay = addAnimal(kNameChicken, {1.7f, kAnimalRestY, 25.0f});
    crowd.insert(crowd.end(), {penned, inReach, inTheWay});
    run(2.5f);
    for (btRigidBody* animal : crowd) EXPECT_FALSE(animal->isActive());
    // Asleep in the pen, still counted, step after step.
    run(0.5f);
    EXPECT_EQ(engine.chickensInPen, std::unordered_set<btRigidBody*>{penned});

    // A squirrel walking to the pen runs into the sleeping chicken on its way and pushes it along.
    addAnimal(kNameSquirrel, {1.7f, kAnimalRestY, 27.0f});
    run(1.5f);
    EXPECT_TRUE(inTheWay->isActive());
    EXPECT_LT(actorPosition(inTheWay).z, 24.5f);

    // The E press takes a sleeping animal as any other, and the drop leaves it awake.
    ASSERT_FALSE(inReach->isActive());
    lookAt({3, kAnimalRestY, 0});
    pressE();
    ASSERT_EQ(engine.carriedActor, inReach);
    pressE();
    EXPECT_TRUE(inReach->isActive());
}

TEST_F(Animals, ACrowdStartsApartWhereTheGeneratorAloneWouldHeapIt)
{
    // Squirrels are all made at one point inside the farm, chickens below it until their first
    // sync: none may start within reach of another (a 0.25 box reaches 0.443 from its centre).
    std::vector<btRigidBody*> crowd;
    for (int i = 0; i < 150; ++i) crowd.push_back(addAnimal(kNameSquirrel, {5, -1, 5}));
    for (int i = 0; i < 150; ++i) crowd.push_back(addAnimal(kNameChicken, {0, 10, 0}));
    EXPECT_EQ(actorPosition(crowd.front()), glm::vec3(5, -1, 5));  // the first keeps its place
    std::vector<glm::vec3> at;
    for (btRigidBody* animal : crowd) at.push_back(actorPosition(animal));
    for (size_t i = 0; i < at.size(); ++i)
        for (size_t k = i + 1; k < at.size(); ++k) ASSERT_GT(glm::distance(at[i], at[k]), 0.886f) << i << " and " << k;

    // A point is drawn again only when it is taken: the next chicken skips the point an animal
    // stands on and takes the generator's following one.
    std::mt19937 reference(77u);
    const auto draw = [&reference]() {
        const float x = -65.0f + 130.0f * float(reference() >> 8) / 16777216.0f;
        const float z = -65.0f + 130.0f * float(reference() >> 8) / 16777216.0f;
        return glm::vec3(x, -4.0f, z);
    };
    const glm::vec3 taken = draw(), next = draw();
    btRigidBody* standing = addAnimal(kNameChicken, taken);
    engine.reseedSpawnGenerator(77u);
    EXPECT_EQ(actorPosition(addAnimal(kNameChicken, {0, 10, 0})), next);
    EXPECT_EQ(actorPosition(standing), taken);
    // With room, the generator's point stands.
    engine.reseedSpawnGenerator(77u);
    teleport(standing, {-60, -1, -60});
    EXPECT_EQ(actorPosition(addAnimal(kNameChicken, {0, 10, 0})), taken);
}

TEST_F(Animals, OutOfTheAreaComesBackAtRestAtASpawnPoint)
{
    struct Case {
        glm::vec3 where;
        bool respawned;
    };
    const std::vector<Case> cases = {
        {{80, -1, 0}, true}, {{-75.5f, -1, 0}, true}, {{0, -1, 76}, true}, {{0, -1, -76}, true}, {{0, 1.5f, 0}, true},
        {{0, -21, 0}, true}, {{75, -1, -75}, false},  {{0, 1, 0}, false},  {{0, -20, 0}, false}, {{30, -1, 30}, false},
    };
    btRigidBody* chicken = addAnimal(kNameChicken, {0, -5, 0});
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.where.x << ", " << c.where.y << ", " << c.where.z);
        teleport(chicken, c.where);
        chicken->setLinearVelocity(btVector3(1, 2, 3));
        const glm::vec3 p = origin(engine.syncMeshTransform(chicken));
        if (c.respawned) {
            EXPECT_EQ(p.y, -4.0f);
            EXPECT_LT(std::abs(p.x), 65.0f);
            EXPECT_LT(std::abs(p.z), 65.0f);
            EXPECT_EQ(chicken->getLinearVelocity(), btVector3(0, 0, 0));
            EXPECT_EQ(origin(engine.syncMeshTransform(chicken)), p);  // the body is really there
        } else {
            EXPECT_EQ(p, c.where);
            EXPECT_EQ(chicken->getLinearVelocity(), btVector3(1, 2, 3));
        }
    }
    // A restart moves an animal even when it is inside the area.
    teleport(chicken, {10, -1, 10});
    const glm::vec3 p = origin(engine.respawnActor(chicken));
    EXPECT_EQ(p.y, -4.0f);
    EXPECT_NE(p.x, 10.0f);
}

TEST_F(Animals, ReleasingACarriedChickenInThePenLeavesNothingDangling)
{
    btRigidBody* chicken = addAnimal(kNameChicken, {3, kAnimalRestY, 0});
    run(0.1f);
    lookAt({3, kAnimalRestY, 0});
    pressE();
    ASSERT_EQ(engine.carriedActor, chicken);
    camera.front = glm::vec3(0, 0, 1);
    placePlayerFoot({1.7, -2.3, 11.0});
    run(0.1f);
    ASSERT_EQ(engine.chickensInPen.size(), 1u);

    MeshRecord record{{}, chicken};
    engine.releaseMeshActor(record);
    EXPECT_EQ(engine.carriedActor, nullptr);
    EXPECT_TRUE(engine.chickensInPen.empty());
    engine.events.clear();
    pressE();  // nothing to drop; nothing to pick; no stale body reported
    EXPECT_TRUE(engine.events.empty());
    engine.reset();
}

}  // namespace
