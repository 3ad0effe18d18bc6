#pragma once
// A real Vulkan set-up for GPU tests, brought up by the game's own bring-up (bringup/): a hidden
// GLFW window, an instance (with the validation layer when it is installed), surface, device, queue
// and a small swapchain, and optionally the Tavrin framework on top of them.
//
// Typical use:
//
//   if (!VulkanTestContext::displayAvailable()) GTEST_SKIP() << "no X display";
//   VulkanTestContext gpu({.width = 256, .height = 256, .depth = false});
//   gpu.runFrame([&] { /* record on tvrActiveCommandBuffer() */ });
//   EXPECT_TRUE(gpu.validationProblems().empty()) << gpu.validationReport();
//
// One context at a time per process: the framework it initialises is process-wide.
//
// Fatal exits: tvrFatalExit calls glfwTerminate, which closes the X connection the surface and
// swapchain live on, so a test that provokes a fatal exit with a context alive must do it in a
// child process (a gtest death test, "threadsafe" style, see runExpectingFatalExit below).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <vulkan/vulkan_core.h>

#include "bringup/VulkanBringUp.h"
#include "tavrin/Tavrin.h"

struct GLFWwindow;

struct VulkanTestOptions {
    uint32_t width = 256;  // swapchain, depth image and framework extent; the framework needs >= 128
    uint32_t height = 256;
    bool depth = true;          // framework framebuffers get the depth attachment
    bool initFramework = true;  // false: only the Vulkan objects, the framework is left to the test
    bool debugUtils = true;     // false: an instance without VK_EXT_debug_utils (nothing is watched then)
};

class VulkanTestContext {
public:
    // True when an X display is configured; test.sh always provides one (Xvfb).
    static bool displayAvailable();

    explicit VulkanTestContext(const VulkanTestOptions& options = {});
    ~VulkanTestContext();  // tearDown()
    // Framework (if up), then swapchain, device, surface, instance, window, GLFW. The messages
    // stay readable afterwards, including what the layer says about objects left alive at
    // device destruction. Idempotent.
    void tearDown();
    VulkanTestContext(const VulkanTestContext&) = delete;
    VulkanTestContext& operator=(const VulkanTestContext&) = delete;

    // The configuration the game would pass: one composition per swapchain image, clear colour
    // `clearColor`, plus the shared depth image when `depth`.
    TvrSwapchainConfig swapchainConfig(bool depth) const;
    void initFramework();     // depth image + tvrInitFramework, with options.depth
    void destroyFramework();  // depth image + tvrDestroyFramework; does nothing when not up
    bool frameworkUp() const { return frameworkUp_; }

    // Acquire, start recording, `record` (may be empty), submit, present.
    void runFrame(const std::function<void()>& record = {});
    // Acquire, record, submit, read the rendered swapchain image back, present. RGBA8, rows top
    // to bottom, whatever the swapchain's byte order.
    std::vector<uint8_t> runFrameAndReadBack(const std::function<void()>& record = {});
    // Copies `size` bytes of `buffer` (which needs TRANSFER_SRC usage) into host memory on the GPU.
    std::vector<uint8_t> readBuffer(VkBuffer buffer, VkDeviceSize size);

    // Validation-layer WARNING and ERROR messages since construction or the last clear.
    const std::vector<std::string>& validationProblems() const { return problems_; }
    std::string validationReport() const;  // the messages, one per line, for failure output
    void clearValidationProblems() { problems_.clear(); }
    bool validationLayerEnabled() const { return validationLayer_; }

    VulkanTestOptions options;
    VkClearColorValue clearColor = {{0.0f, 0.0f, 1.0f, 1.0f}};
    VulkanBringUp vulkan;  // the same bring-up the game uses
    // Short names for what the tests use most.
    GLFWwindow*& window = vulkan.window;
    VkInstance& instance = vulkan.gpu.instance;
    VkSurfaceKHR& surface = vulkan.surface;
    VkPhysicalDevice& physicalDevice = vulkan.gpu.physicalDevice;
    uint32_t& queueFamily = vulkan.gpu.queueFamilyIndex;
    VkDevice& device = vulkan.gpu.device;
    VkQueue& queue = vulkan.gpu.queue;
    VkSurfaceFormatKHR& surfaceFormat = vulkan.swapchainFormat;
    VkImageUsageFlags& swapchainUsage = vulkan.swapchainUsage;
    VkSwapchainKHR& swapchain = vulkan.swapchain;
    std::vector<VkImage>& swapchainImages = vulkan.swapchainImages;
    VkImage& depthImage = vulkan.depthImage;  // exists while the framework is up

private:
    std::vector<uint8_t> readCurrentSwapchainImage();

    VkDebugUtilsMessengerEXT messenger_ = VK_NULL_HANDLE;
    std::vector<std::string> problems_;
    bool validationLayer_ = false;
    bool frameworkUp_ = false;
};

// Runs `body`, which must end in a fatal exit, and returns the exit's bare message; returns
// "<no fatal exit>" when `body` came back normally. For use without a live context, or inside
// a death test's child process.
std::string fatalMessageOf(const std::function<void()>& body);

// For death tests: runs `body` with standard output captured, then ends the process with code 0
// when a fatal exit carried `message` and the captured output contains every one of
// `outputPieces` and none of `absentPieces`, and with code 1 (after printing what differed to
// standard error) otherwise.
//   EXPECT_EXIT(runExpectingFatalExit([&] { ... }, "message"), testing::ExitedWithCode(0), "");
[[noreturn]] void runExpectingFatalExit(const std::function<void()>& body, const std::string& message,
                                        const std::vector<std::string>& outputPieces = {},
                                        const std::vector<std::string>& absentPieces = {});
