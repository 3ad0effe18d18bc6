// The world itself: bodies from mesh records, their poses and mass, merging, release and the
// meshes that cannot become bodies.
#include <cmath>
#include <regex>
#include <string>

#include <gmock/gmock.h>

#include "PhysicsTestWorld.h"

using namespace physics_test;

namespace {

using PhysicsWorld = PhysicsTestWorld;

// `count` points spread evenly over a sphere of radius 0.5: a hull with far more corners than a
// cheap convex shape keeps.
GeometryData pointsOnSphere(int count)
{
    GeometryData ball;
    for (int i = 0; i < count; ++i) {
        const float t = float(i) + 0.5f;
        const float polar = std::acos(1.0f - 2.0f * t / float(count)), azimuth = 2.399963f * t;
        ball.positions.push_back(0.5f * glm::vec3(std::sin(polar) * std::cos(azimuth), std::cos(polar),
                                                  std::sin(polar) * std::sin(azimuth)));
    }
    return ball;
}

TEST_F(PhysicsWorld, StartupLinesNameTheLinkedBulletVersion)
{
    testing::internal::CaptureStdout();
    {
        PhysicsEngine another;
    }
    const std::string out = testing::internal::GetCapturedStdout();
    // The version of whichever Bullet is linked, as major.minor with a two-digit minor (3.24, 3.05).
    std::smatch version;
    const std::regex lines("Using Bullet Physics SDK version: ([0-9]+)\\.([0-9]{2})\nScene created\n");
    ASSERT_TRUE(std::regex_match(out, version, lines)) << out;
    EXPECT_EQ(std::stoi(version[1]) * 100 + std::stoi(version[2]), btGetVersion());
}

TEST_F(PhysicsWorld, ModelPoseIsHalfTurnAboutXZDiagonal)
{
    btRigidBody* ground = addGround();
    const glm::mat4 pose = engine.syncMeshTransform(ground);
    // Model (1, 2, 3) lands at world (3, -2, 1): upright in the y-down world.
    const glm::vec4 p = pose * glm::vec4(1, 2, 3, 1);
    EXPECT_NEAR(p.x, 3.0f, 1e-5f);
    EXPECT_NEAR(p.y, -2.0f, 1e-5f);
    EXPECT_NEAR(p.z, 1.0f, 1e-5f);
}

TEST_F(PhysicsWorld, DroppedBoxComesToRestOnTheGround)
{
    addGround();
    // Half size 0.25 at world y = -3: it must fall 2.75 and stop with its bottom on y = 0.
    btRigidBody* box = addAnimal(kNameChicken, glm::vec3(4, -3, 4));
    // Mass = density 0.1 × volume 0.125.
    EXPECT_NEAR(1.0f / box->getInvMass(), 0.0125f, 1e-6f);
    run(3.0f);
    const glm::vec3 p = actorPosition(box);
    EXPECT_NEAR(p.y, -0.25f, 0.015f);  // the hull's small margin is the only gap
    EXPECT_NEAR(p.x, 4.0f, 1e-3f);
    EXPECT_NEAR(p.z, 4.0f, 1e-3f);
    EXPECT_LT(box->getLinearVelocity().length(), 1e-2f);
}

TEST_F(PhysicsWorld, MoreContactsThanThePoolsHoldStillComeToRest)
{
    addGround();
    // A 24 x 24 grid of boxes, each touching the ground: more contact manifolds than the pools hold.
    std::vector<btRigidBody*> boxes;
    for (int i = 0; i < 24; ++i)
        for (int k = 0; k < 24; ++k) boxes.push_back(addAnimal(kNameChicken, glm::vec3(i - 12.0f, -1.0f, k - 12.0f)));
    ASSERT_GT(int(boxes.size()), PhysicsEngine::kContactPoolSize);
    run(1.5f);
    EXPECT_GT(engine.world().getDispatcher()->getNumManifolds(), PhysicsEngine::kContactPoolSize);
    for (btRigidBody* box : boxes) {
        EXPECT_NEAR(actorPosition(box).y, -0.25f, 0.015f);
        EXPECT_LT(box->getLinearVelocity().length(), 1e-2f);
    }
}

TEST_F(PhysicsWorld, HullTurnsAboutItsCentroidNotTheMeshOrigin)
{
    // A box whose mesh origin lies 1 unit beside its centre: the actor pose still reports the
    // mesh origin, while the body's centre of mass sits at the box centre.
    GeometryData offsetBox = worldBox(glm::vec3(0.75f, -0.25f, -0.25f), glm::vec3(1.25f, 0.25f, 0.25f));
    btRigidBody* body = engine.createMeshActor(offsetBox, glm::vec3(0, -5, 0), true, 0.1f);
    ASSERT_NE(body, nullptr);
    EXPECT_NEAR(actorPosition(body).x, 0.0f, 1e-5f);
    EXPECT_NEAR(body->getCenterOfMassPosition().x(), 1.0f, 1e-4f);
    EXPECT_NEAR(body->getCenterOfMassPosition().y(), -5.0f, 1e-4f);
}

TEST_F(PhysicsWorld, MergedModelSharesOneBodyReleasedOnce)
{
    const int before = engine.world().getNumCollisionObjects();
    std::vector<GeometryData> parts = {
        animalBox(0.2f), worldBox(glm::vec3(0.2f, -0.1f, -0.1f), glm::vec3(0.4f, 0.1f, 0.1f)), animalBox(0.1f)};
    std::vector<MeshRecord> records =
        engine.createModelActors(parts, true, true, 0.1f, glm::vec3(0, -3, 0), kNameChicken);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(uploads, 3);
    ASSERT_NE(records[0].actor, nullptr);
    EXPECT_EQ(records[1].actor, records[0].actor);
    EXPECT_EQ(records[2].actor, records[0].actor);
    EXPECT_EQ(records[0].actor->getUserPointer(), kNameChicken);
    EXPECT_EQ(engine.world().getNumCollisionObjects(), before + 1);

    for (MeshRecord& record : records) engine.releaseMeshActor(record);
    EXPECT_EQ(engine.world().getNumCollisionObjects(), before);
    EXPECT_EQ(destroyed.size(), 3u);
    for (const MeshRecord& record : records) EXPECT_EQ(record.actor, nullptr);

    // A model that failed to load merges to nothing: no body, no records, no error line.
    testing::internal::CaptureStdout();
    EXPECT_TRUE(engine.createModelActors({}, true, true, 0.1f, glm::vec3(0, -3, 0), kNameChicken).empty());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(engine.world().getNumCollisionObjects(), before);
}

TEST_F(PhysicsWorld, UnmergedModelGivesOneNamedBodyPerMesh)
{
    std::vector<MeshRecord> records = engine.createModelActors({animalBox(0.2f), animalBox(0.3f)}, false, true, 0.1f,
                                                               glm::vec3(1, -6, -4), kNameSquirrel);
    ASSERT_EQ(records.size(), 2u);
    ASSERT_NE(records[0].actor, nullptr);
    ASSERT_NE(records[1].actor, nullptr);
    EXPECT_NE(records[0].actor, records[1].actor);
    for (const MeshRecord& record : records) EXPECT_EQ(record.actor->getUserPointer(), kNameSquirrel);
}

TEST_F(PhysicsWorld, AnimatedChickenCollidesAtATenthOfItsFileSize)
{
    const auto massOf = [&](const char* name) {
        btRigidBody* body =
            engine.createModelActors({animalBox(1.0f)}, true, true, 0.1f, glm::vec3(0, -5, 0), name)[0].actor;
        return 1.0f / body->getInvMass();
    };
    // A 2-unit cube at density 0.1; the animated one is cooked at 0.2 units, a thousandth of the volume.
    EXPECT_NEAR(massOf(kNameChicken), 0.8f, 1e-5f);
    EXPECT_NEAR(massOf(kNameAnimated), 0.0008f, 1e-8f);
}

TEST_F(PhysicsWorld, MeshesThatCannotBecomeBodiesYieldNullActorsThatEveryUseCopes)
{
    GeometryData flat;  // four points in one plane
    flat.positions = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}};
    flat.indices = {0, 1, 2, 1, 3, 2};
    GeometryData three;
    three.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    three.indices = {0, 1, 2};
    GeometryData ragged = animalBox();
    ragged.indices.pop_back();
    GeometryData outOfRange = animalBox();
    outOfRange.indices[4] = 8;
    GeometryData noIndices = animalBox();
    noIndices.indices.clear();
    GeometryData notFinite = animalBox();
    notFinite.positions[2].y = std::nanf("");

    struct Case {
        const char* what;
        GeometryData mesh;
        bool dynamic;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"empty hull", GeometryData{}, true, "it has no vertices"},
        {"three points", three, true, "fewer than 4 points that are not in one plane"},
        {"coplanar points", flat, true, "fewer than 4 points that are not in one plane"},
        {"NaN vertex", notFinite, true, "a vertex position is not finite"},
        {"empty mesh", GeometryData{}, false, "it has no vertices"},
        {"index count not a multiple of 3", ragged, false, "its index count is not a multiple of 3"},
        {"index out of range", outOfRange, false, "an index points past the last vertex"},
        {"no triangles", noIndices, false, "it has no triangles"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int bodiesBefore = engine.world().getNumCollisionObjects();
        testing::internal::CaptureStdout();
        std::vector<MeshRecord> records =
            engine.createModelActors({c.mesh}, !c.dynamic, c.dynamic, 0.1f, glm::vec3(0, -3, 0), kNameChicken);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_THAT(out, testing::StartsWith("ERROR:   Could not create a "));
        EXPECT_THAT(out, testing::HasSubstr(c.reason));
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].actor, nullptr);
        EXPECT_EQ(engine.world().getNumCollisionObjects(), bodiesBefore);

        EXPECT_EQ(engine.syncMeshTransform(records[0].actor), glm::mat4(1.0f));
        EXPECT_EQ(engine.respawnActor(records[0].actor), glm::mat4(1.0f));
        const size_t destroyedBefore = destroyed.size();
        engine.releaseMeshActor(records[0]);
        EXPECT_EQ(destroyed.size(), destroyedBefore + 1);
    }
    // A null actor in the world's bookkeeping must not disturb a frame either.
    frame();
}

TEST_F(PhysicsWorld, LargeHullsAreReducedTo255Points)
{
    const GeometryData ball = pointsOnSphere(2000);
    btRigidBody* body = engine.createMeshActor(ball, glm::vec3(0, -3, 0), true, 0.1f);
    ASSERT_NE(body, nullptr);
    const auto* hull = static_cast<const btConvexHullShape*>(body->getCollisionShape());
    EXPECT_LE(hull->getNumPoints(), 255);
    EXPECT_GE(hull->getNumPoints(), 20);
    // Still close to the ball's volume (4/3 π 0.125 ≈ 0.5236) and so its mass.
    EXPECT_NEAR(1.0f / body->getInvMass(), 0.1f * 0.5236f, 0.1f * 0.5236f * 0.15f);
}

TEST_F(PhysicsWorld, CopiesOfOneGeometryShareOneHullAndAnyOtherVertexGetsItsOwn)
{
    // A hull that needs reducing: what copies share must be what the body is built from.
    const GeometryData ball = pointsOnSphere(2000);
    const size_t before = engine.hullComputations();
    const glm::vec3 at(0, -3, 0);
    btRigidBody* first = engine.createMeshActor(ball, at, true, 0.1f);
    btRigidBody* copy = engine.createMeshActor(ball, at, true, 0.1f);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(engine.hullComputations(), before + 1);
    EXPECT_EQ(copy->getInvMass(), first->getInvMass());
    EXPECT_EQ(copy->getInvInertiaDiagLocal(), first->getInvInertiaDiagLocal());
    EXPECT_EQ(copy->getCenterOfMassPosition(), first->getCenterOfMassPosition());
    const auto* firstShape = static_cast<const btConvexHullShape*>(first->getCollisionShape());
    const auto* copyShape = static_cast<const btConvexHullShape*>(copy->getCollisionShape());
    ASSERT_EQ(copyShape->getNumPoints(), firstShape->getNumPoints());
    for (int i = 0; i < firstShape->getNumPoints(); ++i)
        EXPECT_EQ(copyShape->getUnscaledPoints()[i], firstShape->getUnscaledPoints()[i]) << "point " << i;

    // The mass still follows each body's own density.
    btRigidBody* denser = engine.createMeshActor(ball, at, true, 0.3f);
    ASSERT_NE(denser, nullptr);
    EXPECT_EQ(engine.hullComputations(), before + 1);
    EXPECT_FLOAT_EQ(first->getInvMass(), 3.0f * denser->getInvMass());

    // One vertex pulled out to twice the radius: a hull of its own, reaching further, so heavier.
    GeometryData spiked = ball;
    spiked.positions[1000] *= 2.0f;
    btRigidBody* other = engine.createMeshActor(spiked, at, true, 0.1f);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(engine.hullComputations(), before + 2);
    EXPECT_GT(1.0f / other->getInvMass(), 1.0f / first->getInvMass());
}

TEST_F(PhysicsWorld, EveryBodyOfAGeometryWithoutAHullReportsItsOwnFailure)
{
    GeometryData flat;  // four points in one plane
    flat.positions = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}};
    for (int copy = 0; copy < 2; ++copy) {
        SCOPED_TRACE(copy);
        testing::internal::CaptureStdout();
        EXPECT_EQ(engine.createMeshActor(flat, glm::vec3(0, -3, 0), true, 0.1f), nullptr);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_THAT(out, testing::StartsWith("ERROR:   Could not create a convex body for a mesh of 4 vertices"));
        EXPECT_THAT(out, testing::HasSubstr("fewer than 4 points that are not in one plane"));
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1);
    }
}

TEST_F(PhysicsWorld, AnimalsMadeBelowTheWorldWaitAsleepForTheSyncThatBringsThemIn)
{
    addStatic(groundMesh(75.0f, 16));  // under every spawn point
    // Every chicken is made at the same point below the world: stepped there, the overlapping
    // hulls would be pushed apart (and fall) before the sync moves them to their spawn points.
    const glm::vec3 start(0.0f, 10.0f, 0.0f);
    btRigidBody* first = addAnimal(kNameChicken, start);
    btRigidBody* second = addAnimal(kNameChicken, start);
    btRigidBody* inside = addAnimal(kNameSquirrel, glm::vec3(4, -3, 4));
    frame();
    const auto pairsWith = [&](btRigidBody* body) {
        int count = 0;
        const btBroadphasePairArray& pairs = engine.world().getPairCache()->getOverlappingPairArray();
        for (int i = 0; i < pairs.size(); ++i)
            if (pairs[i].m_pProxy0->m_clientObject == body || pairs[i].m_pProxy1->m_clientObject == body) ++count;
        return count;
    };
    for (btRigidBody* body : {first, second}) {
        EXPECT_FALSE(body->isActive());
        EXPECT_EQ(body->getWorldTransform().getOrigin(), btVector3(start.x, start.y, start.z));
        EXPECT_EQ(body->getLinearVelocity(), btVector3(0, 0, 0));
        EXPECT_EQ(pairsWith(body), 0);
    }
    EXPECT_TRUE(inside->isActive());

    // The first sync puts each on a spawn point, awake, and from there they fall onto the ground
    // as any animal does.
    std::vector<float> spawnedAt;
    for (btRigidBody* body : {first, second}) {
        spawnedAt.push_back(actorPosition(body).y);
        EXPECT_TRUE(body->isActive());
        EXPECT_NEAR(spawnedAt.back(), -4.0f, 1e-4f);
    }
    frame();
    EXPECT_GT(actorPosition(first).y, spawnedAt[0]);
    run(3.0f);
    for (btRigidBody* body : {first, second}) {
        EXPECT_NEAR(actorPosition(body).y, -0.25f, 0.015f);
        EXPECT_GT(pairsWith(body), 0);
    }
}

TEST_F(PhysicsWorld, OneStepPerUpdateWithTheFramesOwnDt)
{
    btRigidBody* box = addAnimal(kNameChicken, glm::vec3(0, -10, 0));
    // Free fall under 9.8 for one step of 0.1 s: Bullet's symplectic Euler gives v = 0.98, dy = 0.098.
    engine.update(0.1f, camera, heldKeys());
    EXPECT_NEAR(box->getLinearVelocity().y(), 0.98f, 1e-4f);
    EXPECT_NEAR(actorPosition(box).y, -10.0f + 0.098f, 1e-4f);
    // A long frame is still one step, not several fixed ones.
    engine.update(0.5f, camera, heldKeys());
    EXPECT_NEAR(box->getLinearVelocity().y(), 0.98f + 4.9f, 1e-3f);
}

}  // namespace
