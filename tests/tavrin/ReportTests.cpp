/*
 * Checks the reporting functions by capturing standard output around each call and comparing the
 * text, the recorded result or the exception that comes out. Reports made inside
 * tvrRunInsideCallback are printed at once but thrown later, by tvrRaiseFatalErrorFromCallbacks,
 * so that test has to run the callbacks first and raise afterwards. The pending error is state
 * kept between calls, which is why the test drains it before it stores a second one.
 */
#include "tavrin/Report.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

TEST(ResultNames, KnownCodesAndDecimalFallback)
{
    struct Case {
        VkResult result;
        const char* name;
    };
    const Case cases[] = {
        {VK_SUCCESS, "VK_SUCCESS"},
        {VK_SUBOPTIMAL_KHR, "VK_SUBOPTIMAL_KHR"},
        {VK_PIPELINE_COMPILE_REQUIRED_EXT, "VK_PIPELINE_COMPILE_REQUIRED_EXT"},
        {VK_ERROR_OUT_OF_DATE_KHR, "VK_ERROR_OUT_OF_DATE_KHR"},
        {VK_ERROR_INVALID_OPAQUE_CAPTURE_ADDRESS, "VK_ERROR_INVALID_OPAQUE_CAPTURE_ADDRESS"},
        {static_cast<VkResult>(-12345), "-12345"},
        {static_cast<VkResult>(777), "777"},
    };
    for (const Case& c : cases) EXPECT_STREQ(tvrResultName(c.result), c.name);
}

TEST(Reporting, CheckConventionsAndSuffixPointAtTheCaller)
{
    testing::internal::CaptureStdout();
    tvrCheck(VK_SUCCESS);
    // VK_INCOMPLETE is a positive status, not an error, so neither this call nor the one above may
    // add to the captured text.
    tvrCheck(VK_INCOMPLETE);
    // The expected line is the one right below, so these two statements must stay adjacent.
    const int line = __LINE__ + 1;
    tvrCheck(VK_ERROR_DEVICE_LOST);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(
        out,
        "ERROR:   Vulkan operation was not successful with error code VK_ERROR_DEVICE_LOST (in ReportTests at line #" +
            std::to_string(line) + ")\n");

    testing::internal::CaptureStdout();
    tvrCheckReport(VK_TIMEOUT);
    out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(tvrLastCheckedResult, VK_TIMEOUT);
    // rfind with position 0 can match only at the start, making this a prefix test that leaves the
    // line number open.
    EXPECT_EQ(out.rfind("CHECK:   Vulkan operation returned status code: VK_TIMEOUT (in ReportTests at line #", 0), 0u);
}

TEST(Reporting, FatalExitThrowsTheBareMessage)
{
    testing::internal::CaptureStdout();
    try {
        tvrFatalExit("Something went badly");
        FAIL() << "fatal exit returned";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Something went badly");
    }
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.rfind("ERROR:   Something went badly (in ReportTests at line #", 0), 0u);
}

TEST(Reporting, AFatalExitInsideACallbackWaitsUntilTheFrameLoopRaisesIt)
{
    int bodiesRun = 0;
    testing::internal::CaptureStdout();
    const int line = __LINE__ + 1;
    // The comma operator counts the body before the throw, so bodiesRun is 1 even though the body
    // never finishes.
    tvrRunInsideCallback([&] { ++bodiesRun, tvrFatalExit("broken inside"); });
    // The game is on its way out: later events in the same poll do nothing.
    tvrRunInsideCallback([&] { ++bodiesRun; });
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(bodiesRun, 1);
    EXPECT_EQ(out, "ERROR:   broken inside (in ReportTests at line #" + std::to_string(line) + ")\n")
        << "the line is printed at once";

    try {
        tvrRaiseFatalErrorFromCallbacks();
        ADD_FAILURE() << "nothing was raised";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "broken inside");
    }
    EXPECT_NO_THROW(tvrRaiseFatalErrorFromCallbacks()) << "raised once";

    // Errors from elsewhere (Vulkan-Hpp's result exceptions) wait the same way, as they are.
    tvrRunInsideCallback([&] {
        ++bodiesRun;
        throw std::logic_error("from elsewhere");
    });
    // The count going from 1 to 2 shows that raising the first error lets callbacks run again.
    EXPECT_EQ(bodiesRun, 2);
    EXPECT_THROW(tvrRaiseFatalErrorFromCallbacks(), std::logic_error);
}
