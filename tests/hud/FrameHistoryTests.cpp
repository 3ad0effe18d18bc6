// The frame overlay's memory: which frames it keeps, the frames per second and the graph's top.
#include "hud/FrameHistory.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

FrameParts frameOf(double milliseconds)
{
    FrameParts parts;
    parts.update = milliseconds / 2;
    parts.present = milliseconds / 2;
    return parts;
}

TEST(FrameHistory, KeepsTheLastSecondsOldestFirstAndCountsTheShadowOnlyWhenItRan)
{
    FrameHistory history(0.1, 100);  // 100 ms
    EXPECT_TRUE(history.empty());
    EXPECT_EQ(history.framesPerSecond(), 0.0);
    for (double ms : {40.0, 30.0, 20.0, 10.0, 50.0}) history.add(frameOf(ms));
    // 50 + 10 + 20 + 30 reach the span; the 40 before them has fallen out.
    EXPECT_EQ(history.frameTimes(), (std::vector<float>{30.0f, 20.0f, 10.0f, 50.0f}));
    EXPECT_EQ(history.latest().total(), 50.0);

    FrameParts withShadow = frameOf(10.0);
    withShadow.shadow = 5.0;
    withShadow.gpuMainPass = 7.0;  // the device's time overlaps the CPU's: not added
    EXPECT_EQ(withShadow.total(), 15.0);

    history.clear();
    EXPECT_TRUE(history.empty());
    EXPECT_TRUE(history.frameTimes().empty());
}

TEST(FrameHistory, RingCapacityFramesPerSecondAndGraphScale)
{
    FrameHistory history(10.0, 4);
    for (int i = 0; i < 6; ++i) history.add(frameOf(25.0));
    EXPECT_EQ(history.frameTimes().size(), 4u) << "never more than the ring holds";
    EXPECT_DOUBLE_EQ(history.framesPerSecond(), 40.0);
    EXPECT_EQ(history.graphScale(), 30.0f);

    struct Case {
        double slowest;
        float scale;
    };
    for (const Case c : {Case{1.0, 20.0f}, Case{20.0, 20.0f}, Case{20.5, 30.0f}, Case{108.0, 110.0f}}) {
        FrameHistory one;
        one.add(frameOf(c.slowest));
        EXPECT_EQ(one.graphScale(), c.scale) << c.slowest;
    }
}

}  // namespace
