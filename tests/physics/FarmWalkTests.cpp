// The player on the real farm: the steps built for climbing (the lookout deck's stair and the
// stacked hay bales) are within the capsule's step height, so walking at them climbs them.
#include <algorithm>
#include <vector>

#include <GLFW/glfw3.h>

#include "RealFarmWorld.h"

using namespace physics_test;

namespace {

constexpr double kRestingFootY = kFarmRestingFootY;

struct FarmWalk : RealFarmWorld {};

struct ClimbCase {
    const char* what;
    glm::vec3 startModel;  // farm-model x, z of the start (y ignored)
    float yaw;             // facing, degrees: 0 is world +x, 90 world +z
    float topHeight;       // model height of the highest step
    float seconds;
};

TEST_F(FarmWalk, StairsBuiltForClimbingAreClimbed)
{
    const std::vector<ClimbCase> cases = {
        // Three 0.3 risers up to the deck at 1.2 (model z -8 and beyond), walking along model -z.
        {"lookout deck", {0.0f, 0.0f, -5.0f}, 180.0f, 1.2f, 2.0f},
        // Bales in 0.45 steps up to 1.35 beside the barn, walking along model +x.
        {"hay bale stair", {23.5f, 0.0f, 6.7f}, 90.0f, 1.35f, 1.2f},
    };
    for (const ClimbCase& c : cases) {
        SCOPED_TRACE(c.what);
        const glm::vec3 start = glm::vec3(c.startModel.z, 0.0f, c.startModel.x);  // model to world
        placePlayerFoot({start.x, kRestingFootY - 0.2, start.z});
        face(c.yaw);
        run(0.5f);
        ASSERT_NEAR(foot().y, kRestingFootY, 0.02) << "the start is open, flat ground";

        keys = {GLFW_KEY_W};
        double highest = foot().y;
        for (int i = 0; i < static_cast<int>(c.seconds / kDt); ++i) {
            frame();
            highest = std::min(highest, foot().y);
        }
        keys.clear();
        EXPECT_NEAR(highest, kRestingFootY - c.topHeight, 0.05) << "the foot reached the top step";
    }
}

}  // namespace
