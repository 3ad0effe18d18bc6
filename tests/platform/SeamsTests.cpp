/*
 * Checks that scoped overrides of the clock and spawn seed last only for their block, and that an
 * input snapshot can be taken from a fake key source without a real window.
 */
#include <gtest/gtest.h>

#include <GLFW/glfw3.h>

#include "platform/InputSnapshot.h"
#include "platform/Seams.h"

TEST(Seams, ScopedOverridesNestAndPutBackWhatWasThere)
{
    {
        const seams::ScopedClockSource outer([] { return 5.0; });
        EXPECT_EQ(seams::currentTime(), 5.0);
        {
            const seams::ScopedClockSource inner([] { return 7.0; });
            const seams::ScopedSpawnSeed seed(42u);
            EXPECT_EQ(seams::currentTime(), 7.0);
            EXPECT_EQ(seams::spawnSeed(), 42u);
        }
        EXPECT_EQ(seams::currentTime(), 5.0) << "the inner override gives the outer one back";
        // No seed was set outside the inner block, so what comes back is an empty optional, not an
        // earlier value.
        EXPECT_FALSE(seams::spawnSeedInUse().has_value());
    }
    EXPECT_FALSE(static_cast<bool>(seams::clockSourceInUse())) << "and the outer one the GLFW default";
}

TEST(Seams, TheInputSnapshotReadsEachPolledKeyOnce)
{
    int reads = 0;
    // The lambda captures the counter by reference, so the counter is declared first and outlives
    // the override.
    const seams::ScopedKeySource keys([&](GLFWwindow*, int key) {
        ++reads;
        return key == GLFW_KEY_W || key == GLFW_KEY_LEFT_SHIFT || key == GLFW_KEY_R;
    });
    const InputSnapshot input = readInputSnapshot(nullptr);
    EXPECT_TRUE(input.forward);
    EXPECT_TRUE(input.sprint);
    EXPECT_TRUE(input.restart);
    EXPECT_FALSE(input.back || input.left || input.right || input.jump || input.pick);
    EXPECT_EQ(reads, 8) << "W, S, A, D, left SHIFT, SPACE, E and R, one read each";
}
