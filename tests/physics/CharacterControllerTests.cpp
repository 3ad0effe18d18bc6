// The player's capsule: standing, walking, sprinting, jumping, falling, steps and slopes, checked
// against distances worked out by hand with a fixed 1/60 s step.
#include <cmath>
#include <limits>

#include <GLFW/glfw3.h>

#include "PhysicsTestWorld.h"

using namespace physics_test;

namespace {

// Resting on ground at y = 0 the capsule's centre is 1.15 above it (half height 0.8, radius 0.3,
// contact offset 0.05), so its foot (1.15 further up) sits at y = -2.3.
constexpr double kRestingFootY = -2.3;

struct Player : PhysicsTestWorld {
    Player()
    {
        addGround();
        placePlayerFoot({0.0, -3.0, 0.0});
        run(0.5f);  // settle on the ground
    }
    glm::dvec3 foot() const { return engine.controller->footPosition(); }
};

TEST_F(Player, InitialCapsuleAndFootDefinition)
{
    PhysicsEngine fresh;
    // Created with its centre at (2, -7, 5); the foot is 1.15 towards -y from the centre.
    EXPECT_EQ(fresh.controller->position(), glm::dvec3(2.0, -7.0, 5.0));
    const glm::dvec3 f = fresh.controller->footPosition();
    EXPECT_NEAR(f.y, -8.15, 1e-6);
    fresh.controller->setFootPosition({1.0, 2.0, 3.0});
    EXPECT_NEAR(fresh.controller->position().y, 3.15, 1e-6);
}

TEST_F(Player, StandingStaysPutWhileTheFallSpeedGrows)
{
    EXPECT_NEAR(foot().y, kRestingFootY, 2e-3);
    double lowest = foot().y, highest = foot().y;
    for (int i = 0; i < 60 * 30; ++i) {
        frame();
        lowest = std::min(lowest, foot().y);
        highest = std::max(highest, foot().y);
    }
    // Half a minute of standing: the speed is never reset on the ground, yet nothing moves.
    EXPECT_NEAR(engine.verticalVelocity, 9.8f * 30.5f, 0.05f);
    EXPECT_LT(highest - lowest, 1e-4);
    EXPECT_NEAR(foot().x, 0.0, 1e-6);
    EXPECT_NEAR(foot().z, 0.0, 1e-6);
}

TEST_F(Player, FastFallStopsAtTheGround)
{
    // 200 units of fall in one frame: the sweep must stop at the ground, not pass it.
    placePlayerFoot({3.0, -20.0, 3.0});
    engine.verticalVelocity = 2000.0f;
    frame(0.1f);
    EXPECT_NEAR(foot().y, kRestingFootY, 2e-3);
}

struct WalkCase {
    const char* what;
    std::set<int> keys;
    float pitch;
    glm::dvec3 velocity;  // units per second
};

TEST_F(Player, WalkingSpeedAndDirection)
{
    const std::vector<WalkCase> cases = {
        {"W forward", {GLFW_KEY_W}, 0.0f, {5, 0, 0}},
        {"S back", {GLFW_KEY_S}, 0.0f, {-5, 0, 0}},
        {"D right", {GLFW_KEY_D}, 0.0f, {0, 0, 5}},
        {"A left", {GLFW_KEY_A}, 0.0f, {0, 0, -5}},
        {"sprint", {GLFW_KEY_W, GLFW_KEY_LEFT_SHIFT}, 0.0f, {8, 0, 0}},
        {"right shift does not sprint", {GLFW_KEY_W, GLFW_KEY_RIGHT_SHIFT}, 0.0f, {5, 0, 0}},
        {"diagonal not faster", {GLFW_KEY_W, GLFW_KEY_D}, 0.0f, {5 / std::sqrt(2.0), 0, 5 / std::sqrt(2.0)}},
        {"W and S cancel", {GLFW_KEY_W, GLFW_KEY_S}, 0.0f, {0, 0, 0}},
        {"shift alone stays", {GLFW_KEY_LEFT_SHIFT}, 0.0f, {0, 0, 0}},
        {"looking almost straight down", {GLFW_KEY_W}, 89.0f, {5, 0, 0}},
        {"looking almost straight up", {GLFW_KEY_W}, -89.0f, {5, 0, 0}},
    };
    for (const WalkCase& c : cases) {
        SCOPED_TRACE(c.what);
        placePlayerFoot({0.0, kRestingFootY, 0.0});
        run(0.1f);
        camera.pitch = c.pitch;
        camera.recomputeBasis();
        keys = c.keys;
        const glm::dvec3 start = foot();
        run(1.0f);
        keys.clear();
        const glm::dvec3 moved = foot() - start;
        EXPECT_NEAR(moved.x, c.velocity.x, 0.01);
        EXPECT_NEAR(moved.z, c.velocity.z, 0.01);
        EXPECT_NEAR(foot().y, kRestingFootY, 2e-3);  // walking on flat ground neither sinks nor lifts
    }
}

TEST_F(Player, LookingExactlyStraightDownDoesNotPoisonThePosition)
{
    camera.front = glm::vec3(0, 1, 0);
    keys = {GLFW_KEY_W};
    run(0.2f);
    EXPECT_TRUE(std::isfinite(foot().x) && std::isfinite(foot().z));
    EXPECT_NEAR(foot().x, 0.0, 1e-6);
}

struct JumpCase {
    const char* what;
    std::vector<std::pair<double, double>> presses;  // key down from first to second, seconds
    int jumps;
};

TEST_F(Player, JumpNeedsANewPressAndOneSecondSinceTheLast)
{
    const std::vector<JumpCase> cases = {
        {"one press", {{0.0, 0.05}}, 1},
        {"presses 0.5 s apart", {{0.0, 0.05}, {0.5, 0.55}}, 1},
        {"presses 1.2 s apart, the second in the air", {{0.0, 0.05}, {1.2, 1.25}}, 2},
        {"held for two seconds", {{0.0, 2.0}}, 1},
    };
    for (const JumpCase& c : cases) {
        SCOPED_TRACE(c.what);
        engine.jumpTimes.clear();
        const double start = now;
        int jumps = 0;
        for (int i = 0; i < 60 * 3; ++i) {
            const double t = now - start;
            keys.clear();
            for (const auto& press : c.presses)
                if (t >= press.first - 1e-9 && t < press.second - 1e-9) keys.insert(GLFW_KEY_SPACE);
            frame();
            if (engine.verticalVelocity == engine.jumpVelocity) ++jumps;
        }
        keys.clear();
        EXPECT_EQ(jumps, c.jumps);
        run(2.0f);  // land before the next case
    }
}

TEST_F(Player, JumpRisesAsHighAsTheSpeedAllows)
{
    keys = {GLFW_KEY_SPACE};
    double highest = foot().y;
    for (int i = 0; i < 90; ++i) {
        frame();
        highest = std::min(highest, foot().y);
    }
    // v² / 2g = 25 / 19.6 = 1.276; the discrete steps lose a little of it.
    EXPECT_NEAR(kRestingFootY - highest, 1.276, 0.06);
    EXPECT_NEAR(foot().y, kRestingFootY, 2e-3);  // and back on the ground
}

TEST_F(Player, FallingOutOfTheWorldPutsThePlayerBack)
{
    // Past the ground's edge the player falls; once the foot is deeper than 10 it is put back.
    placePlayerFoot({60.0, -2.3, 60.0});
    const float before = engine.verticalVelocity;
    int frames = 0;
    while (foot().x > 30.0 && frames < 600) {
        frame();
        ++frames;
    }
    ASSERT_LT(frames, 600);
    EXPECT_NEAR(foot().x, 2.0, 1e-6);
    EXPECT_NEAR(foot().z, 5.0, 1e-6);
    // The reset keeps the vertical speed: this frame's fall is applied from (2, -7, 5) at once.
    EXPECT_GT(engine.verticalVelocity, before);
    EXPECT_NEAR(foot().y, -7.0 + engine.verticalVelocity * kDt, 1e-3);
}

struct ObstacleCase {
    const char* what;
    GeometryData mesh;
    bool climbs;
};

GeometryData ramp(float degrees)
{
    GeometryData mesh;
    const float length = 6.0f, rise = length * std::tan(glm::radians(degrees));
    appendQuad(mesh, {2, 0, -3}, {2 + length, -rise, -3}, {2 + length, -rise, 3}, {2, 0, 3});
    return mesh;
}

TEST_F(Player, StepsAndSlopes)
{
    const std::vector<ObstacleCase> cases = {
        {"0.4 step", worldBox({2, -0.4f, -3}, {20, 0, 3}), true},
        {"0.48 step, just under the step height", worldBox({2, -0.48f, -3}, {20, 0, 3}), true},
        {"0.53 ledge, just over it", worldBox({2, -0.53f, -3}, {20, 0, 3}), false},
        {"0.6 ledge", worldBox({2, -0.6f, -3}, {20, 0, 3}), false},
        {"30 degree slope", ramp(30.0f), true},
        {"40 degree slope", ramp(40.0f), true},
        {"50 degree slope", ramp(50.0f), false},
        {"60 degree slope", ramp(60.0f), false},
    };
    for (const ObstacleCase& c : cases) {
        SCOPED_TRACE(c.what);
        MeshRecord obstacle{{}, addStatic(c.mesh)};
        placePlayerFoot({0.0, kRestingFootY, 0.0});
        run(0.2f);
        keys = {GLFW_KEY_W};
        run(1.0f);
        keys.clear();
        if (c.climbs) {
            // Well onto the obstacle and above the ground it stands on.
            EXPECT_GT(foot().x, 3.5);
            EXPECT_LT(foot().y, kRestingFootY - 0.35);
        } else {
            // Stopped at the foot of it: the capsule's front (0.3 + 0.05 ahead) at about x = 2.
            EXPECT_LT(foot().x, 2.0);
            EXPECT_GT(foot().x, 1.4);
            EXPECT_NEAR(foot().y, kRestingFootY, 0.02);
        }
        engine.releaseMeshActor(obstacle);
    }
}

TEST_F(Player, SlidesAlongAWallItWalksInto)
{
    // A wall across +x at x = 1; walking at 45 degrees into it keeps only the part along the wall.
    MeshRecord wall{{}, addStatic(worldBox({1, -3, -20}, {2, 0, 20}))};
    camera.yaw = 45.0f;
    camera.recomputeBasis();
    keys = {GLFW_KEY_W};
    run(0.5f);  // reach the wall
    const glm::dvec3 start = foot();
    run(1.0f);
    keys.clear();
    EXPECT_NEAR(foot().x, 1.0 - 0.3 - 0.05, 0.02);  // held off by radius and contact offset
    EXPECT_NEAR(foot().z - start.z, 5.0 / std::sqrt(2.0), 0.02);
    EXPECT_NEAR(foot().y, kRestingFootY, 2e-3);
    engine.releaseMeshActor(wall);
}

// A fence whose rails face the capsule at x = 1, as the farm builds its boundary: five rails with
// gaps between them, and square posts standing proud of the rails, so a capsule sliding along
// meets each post's corner.
void appendRails(GeometryData& mesh, glm::vec2 lowXZ, glm::vec2 highXZ)
{
    for (float top : {0.5f, 0.98f, 1.46f, 1.94f, 2.42f})
        appendMesh(mesh, worldBox({lowXZ.x, -top, lowXZ.y}, {highXZ.x, 0.14f - top, highXZ.y}));
}

GeometryData fenceAlongZ()
{
    GeometryData mesh;
    appendRails(mesh, {1.0f, -30}, {1.08f, 30});
    for (float z = -30; z <= 30; z += 2.0f)
        appendMesh(mesh, worldBox({0.93f, -2.6f, z - 0.11f}, {1.15f, 0, z + 0.11f}));
    return mesh;
}

// Posts alone at x = 1, 0.2 wide with 0.3 gaps: narrower than the capsule, which slides along them.
GeometryData rowOfPostsAlongZ()
{
    GeometryData mesh;
    for (float z = -30; z <= 30; z += 0.5f) appendMesh(mesh, worldBox({1.0f, -2.6f, z - 0.1f}, {1.2f, 0, z + 0.1f}));
    return mesh;
}

// The fence of fenceAlongZ met at z = 3 by one across the capsule's way, with a post in the corner.
GeometryData fenceCorner()
{
    GeometryData mesh = fenceAlongZ();
    appendRails(mesh, {-30, 2.92f}, {1.08f, 3.0f});
    appendMesh(mesh, worldBox({0.93f, -2.6f, 2.85f}, {1.15f, 0, 3.07f}));
    return mesh;
}

struct SlideCase {
    const char* what;
    GeometryData mesh;
    float degrees;   // between the walk and the wall
    double cornerZ;  // the foot's z where a corner stops it; infinity without one
};

TEST_F(Player, SprintingAtAnAngleSlidesPastPostsAndStopsStillInACorner)
{
    const double none = std::numeric_limits<double>::infinity();
    // In the corner the capsule is held radius plus contact offset off the crossing fence.
    const double corner = 2.92 - 0.35;
    const std::vector<SlideCase> cases = {
        {"fence, 30 degrees", fenceAlongZ(), 30.0f, none},
        {"fence, 60 degrees", fenceAlongZ(), 60.0f, none},
        {"row of posts, 30 degrees", rowOfPostsAlongZ(), 30.0f, none},
        {"row of posts, 60 degrees", rowOfPostsAlongZ(), 60.0f, none},
        {"fence corner, 30 degrees", fenceCorner(), 30.0f, corner},
        {"fence corner, 60 degrees", fenceCorner(), 60.0f, corner},
    };
    for (const SlideCase& c : cases) {
        SCOPED_TRACE(c.what);
        MeshRecord fence{{}, addStatic(c.mesh)};
        placePlayerFoot({0.0, kRestingFootY, -4.0});
        run(0.2f);
        // Yaw 90 walks along the wall (+z); less turns the walk into it.
        camera.yaw = 90.0f - c.degrees;
        camera.recomputeBasis();
        keys = {GLFW_KEY_W, GLFW_KEY_LEFT_SHIFT};
        run(0.5f);  // reach the fence
        const glm::dvec3 start = foot();
        const double seconds = 1.5;
        const double expected =
            std::min(8.0 * std::cos(glm::radians(double(c.degrees))) * seconds, c.cornerZ - start.z);
        run(float(seconds));
        // Along the wall at the walk's share along it (8 cos a), losing little at each post.
        EXPECT_NEAR(foot().z - start.z, expected, 0.04 * expected);
        double lowestZ = foot().z, highestZ = foot().z;
        for (int i = 0; i < 30; ++i) {
            frame();
            lowestZ = std::min(lowestZ, foot().z);
            highestZ = std::max(highestZ, foot().z);
        }
        keys.clear();
        EXPECT_LT(foot().x, 1.0 - 0.3);  // never through the wall
        EXPECT_GT(foot().x, 1.0 - 0.5);  // nor pushed away from it
        EXPECT_NEAR(foot().y, kRestingFootY, 2e-3);
        if (c.cornerZ != none) {
            EXPECT_NEAR(foot().z, c.cornerZ, 0.02);
            EXPECT_LT(highestZ - lowestZ, 1e-3) << "jitters in the corner";
        }
        engine.releaseMeshActor(fence);
    }
}

TEST_F(Player, StepHeightAfterClimbing)
{
    MeshRecord step{{}, addStatic(worldBox({2, -0.4f, -3}, {20, 0, 3}))};
    keys = {GLFW_KEY_W};
    run(1.0f);
    keys.clear();
    run(0.2f);
    EXPECT_NEAR(foot().y, kRestingFootY - 0.4, 2e-3);
    engine.releaseMeshActor(step);
}

TEST_F(Player, ResetPutsTheFootAtTheStartKeepingSpeedAndJumps)
{
    keys = {GLFW_KEY_SPACE};
    frame();
    keys.clear();
    frame();
    const float speed = engine.verticalVelocity;
    engine.reset();
    const glm::dvec3 foot = engine.controller->footPosition();
    EXPECT_NEAR(foot.x, 2.0, 1e-5);
    EXPECT_NEAR(foot.y, -7.0, 1e-5);
    EXPECT_NEAR(foot.z, 5.0, 1e-5);
    EXPECT_EQ(engine.verticalVelocity, speed);
    EXPECT_EQ(engine.jumpTimes.size(), 1u);
}

}  // namespace
