/*
 * Checks how chooseSwapchainExtent() settles the size of the swapchain images. A surface that
 * reports a current extent decides alone, and the framebuffer size is ignored. Otherwise the
 * framebuffer size is taken, with each side clamped to the surface's minimum and maximum. The
 * function works on plain values, so the rows need no window or Vulkan device.
 */
#include <gtest/gtest.h>

#include "bringup/VulkanBringUp.h"

TEST(SwapchainExtent, TheSurfaceDecidesWhereItCanAndTheWindowOtherwise)
{
    struct Case {
        const char* what;
        VkExtent2D current, minimum, maximum;
        int framebufferWidth, framebufferHeight;
        VkExtent2D expected;
    };
    // Vulkan's marker, in both width and height, for a surface that leaves its size to the
    // swapchain.
    constexpr uint32_t kUndefined = 0xFFFFFFFFu;
    const Case cases[] = {
        {"a full-screen window on a 1280 x 1024 screen, whatever the settings said",
         {1280, 1024},
         {1280, 1024},
         {1280, 1024},
         800,
         800,
         {1280, 1024}},
        {"a window the system resized", {640, 480}, {640, 480}, {640, 480}, 800, 800, {640, 480}},
        {"no current extent: the framebuffer's size",
         {kUndefined, kUndefined},
         {1, 1},
         {4096, 4096},
         900,
         700,
         {900, 700}},
        {"no current extent: clamped to the largest",
         {kUndefined, kUndefined},
         {1, 1},
         {1024, 768},
         2000,
         2000,
         {1024, 768}},
        {"no current extent: clamped to the smallest",
         {kUndefined, kUndefined},
         {200, 100},
         {4096, 4096},
         50,
         0,
         {200, 100}},
    };
    for (const Case& c : cases) {
        // Zeroed first, so the fields the rows do not set have fixed values.
        VkSurfaceCapabilitiesKHR capabilities{};
        capabilities.currentExtent = c.current;
        capabilities.minImageExtent = c.minimum;
        capabilities.maxImageExtent = c.maximum;
        const VkExtent2D extent = chooseSwapchainExtent(capabilities, c.framebufferWidth, c.framebufferHeight);
        EXPECT_EQ(extent.width, c.expected.width) << c.what;
        EXPECT_EQ(extent.height, c.expected.height) << c.what;
    }
}
