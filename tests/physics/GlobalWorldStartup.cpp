// The game's one physics world, built before main. This executable lists the file that builds it
// ahead of the physics library, so its constructor runs before any other file of the library is
// initialised: the pen it makes must not depend on values that are only set up at that point.
#include <gtest/gtest.h>

#include "PhysicsTestWorld.h"

using namespace physics_test;

namespace {

TEST(GlobalWorld, PenIsTheFixedBoxAroundTheChickenPenAndCountsChickensUpToItsEdges)
{
    ASSERT_NE(physicsEngine.penTrigger, nullptr);
    const auto* penShape = dynamic_cast<const btBoxShape*>(physicsEngine.penTrigger->getCollisionShape());
    ASSERT_NE(penShape, nullptr);
    const btVector3 half = penShape->getHalfExtentsWithMargin();
    EXPECT_FLOAT_EQ(half.x(), 4.5f);
    EXPECT_FLOAT_EQ(half.y(), 5.0f);
    EXPECT_FLOAT_EQ(half.z(), 4.0f);
    const btVector3 centre = physicsEngine.penTrigger->getWorldTransform().getOrigin();
    EXPECT_FLOAT_EQ(centre.x(), 1.7f);
    EXPECT_FLOAT_EQ(centre.y(), 0.0f);
    EXPECT_FLOAT_EQ(centre.z(), 15.0f);

    physicsEngine.uploadGeometry = [](const GeometryData&) { return GeometryBuffers{}; };
    physicsEngine.destroyGeometry = [](const GeometryBuffers&) {};
    seams::setKeySource([](GLFWwindow*, int) { return false; });
    const CustomCamera camera{glm::vec3(0.0f)};

    // A small chicken (half size 0.05) resting with its centre this far from the pen's centre.
    // Spawn points avoid only |x - 1.7| <= 4, so the strip from 4 to 4.5 along x must count.
    struct Case {
        const char* where;
        float dx, dz;
        bool inside;
    };
    const Case cases[] = {
        {"centre", 0.0f, 0.0f, true},
        {"strip beyond the spawn exclusion, +x", 4.3f, 0.0f, true},
        {"strip beyond the spawn exclusion, -x", -4.3f, 2.0f, true},
        {"past the +x edge", 4.6f, 0.0f, false},
        {"past the -x edge", -4.6f, 0.0f, false},
        {"inside the z edge", 0.0f, 3.9f, true},
        {"past the z edge", 0.0f, -4.1f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        std::vector<MeshRecord> records = physicsEngine.createModelActors(
            {animalBox(0.05f)}, true, true, 0.1f, glm::vec3(1.7f + c.dx, -0.05f, 15.0f + c.dz), kNameChicken);
        ASSERT_NE(records.front().actor, nullptr);
        physicsEngine.update(1.0f / 60.0f, camera, InputSnapshot{});
        EXPECT_EQ(physicsEngine.chickensInPen.count(records.front().actor), c.inside ? 1u : 0u);
        for (MeshRecord& record : records) physicsEngine.releaseMeshActor(record);
    }
    seams::setKeySource({});
}

}  // namespace
