#pragma once
// Bringing Vulkan up by hand for the framework: GLFW, the instance (with the validation layer
// when it is installed), the window, the surface, the physical device and its queue family,
// the device and its queue, the swapchain and the one depth image; and taking them down again.
// The game's entry point and the GPU tests' context both use this one bring-up.
//
// Failures follow the fatal-exit convention (tavrin/Report.h); the instance, surface, device and
// swapchain creation go through check-and-report, so each prints its CHECK line.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <vulkan/vulkan_core.h>

#include "tavrin/Tavrin.h"

struct GLFWwindow;

struct VulkanBringUpOptions {
    int width = 800;  // window size in screen coordinates
    int height = 800;
    std::string title = "Zanth 2024";
    bool fullscreen = false;    // on the primary monitor
    bool visible = true;        // false: a hidden window (headless runs and tests)
    bool captureCursor = true;  // hide the cursor and hold it in the window (mouse look)
    const char* applicationName = "Zanth_VK_Solution";
    uint32_t applicationVersion = 0xF9C09013;
    const char* engineName = "Zanth_VK_Library";
    uint32_t engineVersion = 0xF9C09001;
    bool frameworkInstanceExtensions = true;   // the extensions tvrListRequiredInstanceExtensions names
    const void* instanceCreateNext = nullptr;  // chained into the instance create info (a test's messenger)
};

struct VulkanBringUp {
    bool glfwStarted = false;  // glfwInit succeeded: glfwTerminate is due
    TvrDeviceHandles gpu;      // instance first, the rest once the window's surface is there
    GLFWwindow* window = nullptr;
    bool validationLayer = false;  // the Khronos validation layer is enabled on the instance
    VkSurfaceKHR surface = VK_NULL_HANDLE;
    // True while the device has synchronization2 enabled and its barrier entry point was found.
    bool synchronization2 = false;
    PFN_vkCmdPipelineBarrier2KHR cmdPipelineBarrier2 = nullptr;

    VkSwapchainKHR swapchain = VK_NULL_HANDLE;
    VkSurfaceFormatKHR swapchainFormat = {};
    VkImageUsageFlags swapchainUsage = 0;  // COLOR_ATTACHMENT, plus TRANSFER_SRC where offered
    VkExtent2D extent = {0, 0};
    std::vector<VkImage> swapchainImages;
    VkImage depthImage = VK_NULL_HANDLE;  // D32, the swapchain's extent; made by createDepthImage
};

inline constexpr VkFormat kDepthFormat = VK_FORMAT_D32_SFLOAT;

// GLFW, instance, window, surface, device and queue, then the swapchain at the size the surface
// reports (a full-screen window gets the screen's size, whatever the settings say). Call
// glfwSetErrorCallback first if GLFW's own errors should be printed.
void createVulkanBringUp(VulkanBringUp& bringUp, const VulkanBringUpOptions& options);
// The same in two halves, for a caller that sizes its window by the device: GLFW and the
// instance, then the window and everything made for it.
void startVulkanBringUp(VulkanBringUp& bringUp, const VulkanBringUpOptions& options);
void finishVulkanBringUp(VulkanBringUp& bringUp, const VulkanBringUpOptions& options);
// The largest side of a 2D image that every device on the instance makes (UINT32_MAX without
// devices): no swapchain image, and so no window drawn to, may be larger.
uint32_t largestImageSide(VkInstance instance);

// The swapchain extent for a surface: its current extent where it has one, else the window's
// framebuffer size clamped to the surface's limits.
VkExtent2D chooseSwapchainExtent(const VkSurfaceCapabilitiesKHR& capabilities, int framebufferWidth,
                                 int framebufferHeight);
// The smallest side the framework draws on; a window smaller than this (or minimised, with no
// area at all) is not drawn until it grows again.
inline constexpr uint32_t kSmallestDrawableSide = 128;
// Makes a new swapchain at the surface's current size, with a new depth image when there was
// one. `handOver` runs while the old swapchain and depth image still exist (the framework takes
// the new swapchain over there); they are destroyed after it. False, with nothing changed, while
// the surface is too small to draw on (a minimised window).
bool recreateSwapchain(VulkanBringUp& bringUp, const std::function<void()>& handOver);
// The one depth image every framebuffer shares: only one frame is ever in flight.
void createDepthImage(VulkanBringUp& bringUp);
void destroyDepthImage(VulkanBringUp& bringUp);
// One composition per swapchain image, in image order, each cleared to `clearColor`, with the
// shared depth image when `withDepth`.
TvrSwapchainConfig makeSwapchainConfig(const VulkanBringUp& bringUp, const VkClearColorValue& clearColor,
                                       bool withDepth);
// Swapchain, device, surface, window, instance, GLFW: the reverse of creation. The depth image and
// the framework must be gone already. Idempotent.
void destroyVulkanBringUp(VulkanBringUp& bringUp);
