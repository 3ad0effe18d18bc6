// The real farm's fences: the boundary keeps the player in from every side, walking, sprinting
// and jumping.
#include <algorithm>
#include <cmath>
#include <vector>

#include <GLFW/glfw3.h>

#include "RealFarmWorld.h"

using namespace physics_test;

namespace {

struct FarmFence : RealFarmWorld {};

// The boundary fence's rails face the play area 0.04 inside x, z = +-70; the capsule keeps its
// radius and contact offset (0.35) off them.
constexpr double kBoundaryRailFace = 70.0 - 0.04;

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

}  // namespace
