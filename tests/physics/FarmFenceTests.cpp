// The real farm's fences: the boundary keeps the player in from every side, walking, sprinting
// and jumping; a chicken dropped onto the pen's fence or the deck's railing does not stay up there.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <GLFW/glfw3.h>

#include "RealFarmWorld.h"

using namespace physics_test;

namespace {

struct FarmFence : RealFarmWorld {
    // A static chicken as the game makes one: the committed file at a tenth of its size, one body.
    btRigidBody* addChicken(glm::vec3 position)
    {
        ModelData model;
        std::vector<GeometryData> meshes;
        std::vector<TextureData> textures;
        EXPECT_TRUE(loadModelFromFile(model, std::string(HENWARDEN_SOURCE_DIR) + "/assets/models/chicken_walkcycle.glb",
                                      meshes, textures));
        for (GeometryData& mesh : meshes)
            for (glm::vec3& p : mesh.positions) p *= 0.1f;
        return engine.createModelActors(meshes, true, true, 0.1f, position, kNameChicken).front().actor;
    }
};

// The boundary fence's rails face the play area 0.04 inside x, z = +-70; the capsule keeps its
// radius and contact offset (0.35) off them.
constexpr double kBoundaryRailFace = 70.0 - 0.04;
// Beyond the fence stand the play area's walls, which nothing is drawn for; the capsule's centre
// stays its radius and contact offset inside them.
constexpr double kPlayAreaWall = 70.5 - 0.35;

TEST_F(FarmFence, NoRunOrJumpAtTheBoundaryLeavesThePlayArea)
{
    struct Side {
        const char* name;
        glm::dvec2 outwards;  // world x, z
        float yaw;            // facing outwards
    };
    const Side sides[] = {
        {"+x", {1, 0}, 0.0f}, {"+z", {0, 1}, 90.0f}, {"-x", {-1, 0}, 180.0f}, {"-z", {0, -1}, 270.0f}};
    for (const Side& side : sides)
        for (float turn : {0.0f, 45.0f})  // straight at the fence, or at an angle along it
            for (bool sprint : {false, true})
                for (double firstJump = 0.0; firstJump < 0.7; firstJump += 0.1) {
                    SCOPED_TRACE(testing::Message() << side.name << " side, turned " << turn << ", sprint " << sprint
                                                    << ", first jump after " << firstJump << " s");
                    // 4 units inside, 3 along from a post (they stand every 10).
                    const glm::dvec2 along(-side.outwards.y, side.outwards.x);
                    const glm::dvec2 start = side.outwards * 66.0 + along * 3.0;
                    placePlayerFoot({start.x, kFarmRestingFootY, start.y});
                    face(side.yaw + turn);
                    run(0.3f);
                    keys = {GLFW_KEY_W};
                    if (sprint) keys.insert(GLFW_KEY_LEFT_SHIFT);
                    double farthest = -1e9;
                    const int frames = static_cast<int>(4.0 / kDt);
                    for (int i = 0; i < frames; ++i) {
                        // SPACE again as soon as the last jump is a second old, in the air or not.
                        const double t = i * kDt - firstJump;
                        const bool press = t >= 0.0 && std::fmod(t, 1.0 + 2.0 * kDt) < 2.0 * kDt;
                        if (press)
                            keys.insert(GLFW_KEY_SPACE);
                        else
                            keys.erase(GLFW_KEY_SPACE);
                        frame();
                        farthest = std::max(farthest, glm::dot(glm::dvec2(foot().x, foot().z), side.outwards));
                    }
                    keys.clear();
                    EXPECT_LT(farthest, kBoundaryRailFace - 0.3) << "through or over the fence";
                    EXPECT_GT(farthest, kBoundaryRailFace - 0.4) << "never reached the fence";
                }
}

// Walking or sprinting into the boundary at a slant slides the player along it, as along the
// pen's fence: never a second without progress along it, until the corner ahead stops the slide.
TEST_F(FarmFence, WalkingIntoTheBoundaryAtASlantSlidesAlongItUntilACorner)
{
    struct Side {
        const char* name;
        glm::dvec2 outwards;  // world x, z
    };
    const Side sides[] = {{"+x", {1, 0}}, {"+z", {0, 1}}, {"-x", {-1, 0}}, {"-z", {0, -1}}};
    // Where the slide starts along the side (the corners are at +-70): between posts, at a post,
    // and close enough to the corner ahead to reach it within the run.
    const double places[] = {-35.0, 0.0, 21.0, 55.0};
    // The capsule's centre stops its radius and contact offset short of the side's rail and of
    // the corner's crossing rail.
    constexpr double kCornerReach = kBoundaryRailFace - 0.35;
    for (const Side& side : sides)
        for (double place : places)
            for (double angle = 10.0; angle <= 80.0; angle += 10.0)
                for (bool sprint : {false, true}) {
                    SCOPED_TRACE(testing::Message() << side.name << " side from " << place << ", " << angle
                                                    << " degrees, sprint " << sprint);
                    const glm::dvec2 along(-side.outwards.y, side.outwards.x);
                    const glm::dvec2 start = side.outwards * 67.0 + along * place;
                    placePlayerFoot({start.x, kFarmRestingFootY, start.y});
                    const double slant = glm::radians(angle);
                    const glm::dvec2 heading = along * std::cos(slant) + side.outwards * std::sin(slant);
                    face(static_cast<float>(glm::degrees(std::atan2(heading.y, heading.x))));
                    run(0.3f);
                    keys = {GLFW_KEY_W};
                    if (sprint) keys.insert(GLFW_KEY_LEFT_SHIFT);
                    const auto alongOf = [&] { return glm::dot(glm::dvec2(foot().x, foot().z), along); };
                    const auto outOf = [&] { return glm::dot(glm::dvec2(foot().x, foot().z), side.outwards); };
                    // Half the speed the slant leaves along the fence, per second.
                    const double least = 0.5 * 5.0 * (sprint ? 1.6 : 1.0) * std::cos(slant);
                    double last = alongOf();
                    bool reached = false;
                    for (int second = 0; second < 8; ++second) {
                        run(1.0f);
                        reached = reached || outOf() > kCornerReach - 0.05;
                        const double now = alongOf();
                        if (now > kCornerReach - 1.0) {  // at the corner: it may stop there
                            reached = true;
                            break;
                        }
                        EXPECT_GT(now - last, least)
                            << "held at " << foot().x << ", " << foot().z << " in second " << second + 1;
                        last = now;
                    }
                    keys.clear();
                    EXPECT_TRUE(reached) << "never reached the fence";
                    EXPECT_LT(outOf(), kBoundaryRailFace - 0.3) << "through the fence";
                }
}

// A jump is allowed again once the last one is a second old, in the air too, so a jump on every
// 61st frame starts the next one a little higher each time: about 0.1 a jump, over any fence in a
// long enough round. The play area's invisible walls hold however high that climb goes.
TEST_F(FarmFence, JumpingAgainInTheAirAsSoonAsAllowedNeverClimbsOutOfThePlayArea)
{
    placePlayerFoot({66.0, kFarmRestingFootY, 3.0});
    face(0.0f);  // outwards, towards +x
    run(0.3f);
    keys = {GLFW_KEY_W};
    double farthest = -1e9;
    double highest = 1e9;  // +y points down
    const int jumpEvery = 61;
    for (int i = 0; i < 40 * jumpEvery; ++i) {
        if (i % jumpEvery == 0)
            keys.insert(GLFW_KEY_SPACE);
        else
            keys.erase(GLFW_KEY_SPACE);
        frame();
        farthest = std::max(farthest, foot().x);
        highest = std::min(highest, foot().y);
    }
    keys.clear();
    EXPECT_LT(highest, kFarmRestingFootY - 3.0) << "the climb this guards against did not happen";
    EXPECT_LE(farthest, kPlayAreaWall + 1e-3) << "over the boundary; highest " << highest;
}

TEST_F(FarmFence, AChickenDroppedOntoAFenceOrRailingDoesNotStayUpThere)
{
    struct Case {
        const char* what;
        glm::vec3 above;    // where she is let go, world x, z (y ignored)
        glm::vec3 inwards;  // the player stands 2 back from there, facing this way
        float floor;        // the height of what the player stands on
    };
    // The front (gate) side runs along x at z = 10.6, its posts 1.2 apart from x = -3.2; the west
    // side runs along z at x = -3.2, its posts 8.8 / 6 apart from z = 10.6. The lookout deck's
    // far railing (on a floor 1.2 up) runs along z at x = -11.9, its posts at z = -1.9, 0 and 1.9.
    std::vector<Case> cases;
    for (float offset : {-0.06f, -0.03f, 0.0f, 0.03f, 0.06f}) {
        cases.push_back({"front rail, facing across it", {-1.4f, 0, 10.6f + offset}, {0, 0, 1}, 0.0f});
        cases.push_back({"west rail, facing along it", {-3.2f + offset, 0, 12.8f}, {1, 0, 0}, 0.0f});
        cases.push_back({"post cap", {-2.0f + offset, 0, 10.6f + offset}, {0, 0, 1}, 0.0f});
        cases.push_back({"deck railing, from the deck", {-11.9f + offset, 0, -1.0f}, {-1, 0, 0}, 1.2f});
        cases.push_back({"deck post cap, from the deck", {-11.9f + offset, 0, offset}, {-1, 0, 0}, 1.2f});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.what << " at " << c.above.x << ", " << c.above.z);
        glm::vec3 stand = c.above - 2.0f * c.inwards;
        stand.y = -c.floor;  // up is -y
        placePlayerFoot({stand.x, kFarmRestingFootY - c.floor, stand.z});
        // Picked up from the ground in front of the player, held over the fence, let go.
        btRigidBody* chicken = addChicken(stand + 1.2f * c.inwards);
        run(0.3f);
        lookAt(actorPosition(chicken));
        pressE();
        ASSERT_EQ(engine.carriedActor, chicken);
        camera.front = c.inwards;
        run(0.1f);
        ASSERT_NEAR(actorPosition(chicken).x, c.above.x, 1e-3f);
        ASSERT_NEAR(actorPosition(chicken).z, c.above.z, 1e-3f);
        pressE();
        ASSERT_EQ(engine.carriedActor, nullptr);

        double landed = -1.0;
        for (int i = 0; i < static_cast<int>(2.0f / kDt) && landed < 0.0; ++i) {
            frame();
            // Feet on the floor she was carried from (the deck), or below it (the ground).
            if (actorPosition(chicken).y > -c.floor - 0.02f) landed = (i + 1) * kDt;
        }
        EXPECT_GT(landed, 0.0) << "still up at y = " << actorPosition(chicken).y << " after 2 s";
        MeshRecord record{{}, chicken};
        engine.releaseMeshActor(record);
    }
}

}  // namespace
