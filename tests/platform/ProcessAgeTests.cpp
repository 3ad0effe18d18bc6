// The process's age as the operating system records it, on Linux and on Windows.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/ProcessAge.h"

TEST(ProcessAge, CountsFromTheProcessStartAndGrowsWithTheClock)
{
    const auto before = std::chrono::steady_clock::now();
    const double first = processAgeMilliseconds();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const double second = processAgeMilliseconds();
    const double slept = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - before).count();

    // Older than nothing, younger than an hour: a real start time, not a made-up value.
    EXPECT_GT(first, 0.0);
    EXPECT_LT(first, 3600.0 * 1000.0);
    // The system's tick (10 ms on Linux, up to 16 ms on Windows) bounds the error of each reading.
    EXPECT_NEAR(second - first, slept, 40.0);
}
