/*
 * Brings up Vulkan for one GLFW window and takes it down again, with all handles kept in the
 * caller's VulkanBringUp. The work has two halves: startVulkanBringUp makes the instance,
 * finishVulkanBringUp the window, surface, device and swapchain, each step using the handles of
 * the one before. In between, largestImageSide can be asked for a size limit. recreateSwapchain
 * replaces the swapchain, and the depth image if there is one, when the surface changes.
 * makeSwapchainConfig describes the current images for the framework, so its result is out of date
 * after a recreation.
 */
#include "bringup/VulkanBringUp.h"

// GLFW declares its surface call only when it sees Vulkan.
#define GLFW_INCLUDE_VULKAN
#include <GLFW/glfw3.h>

#include <algorithm>
#include <cstring>
#include <iostream>

#include "tavrin/FrameworkFunctions.h"
#include "tavrin/Report.h"

namespace {

void createWindow(VulkanBringUp& bringUp, const VulkanBringUpOptions& options)
{
    // GLFW would otherwise make an OpenGL context for the window, and a surface cannot be created
    // for such a window.
    glfwWindowHint(GLFW_CLIENT_API, GLFW_NO_API);
    glfwWindowHint(GLFW_RESIZABLE, GLFW_FALSE);
    glfwWindowHint(GLFW_VISIBLE, options.visible ? GLFW_TRUE : GLFW_FALSE);
    // A monitor makes the window fullscreen on it; null makes an ordinary window.
    bringUp.window = glfwCreateWindow(options.width, options.height, options.title.c_str(),
                                      options.fullscreen ? glfwGetPrimaryMonitor() : nullptr, nullptr);
    if (bringUp.window == nullptr) {
        tvrReport(kPrefixLog, "If your program reaches this point, that means two things:");
        tvrReport(kPrefixLog, "1) Project setup was successful. Everything is working fine.");
        tvrReport(kPrefixLog, "2) You haven't implemented Subtask 1.2, which is creating a window with GLFW.");
        tvrFatalExit("No GLFW window created.");
    }
    // A disabled cursor is hidden and held by the window, so mouse movement is not stopped at the
    // screen's edge.
    if (options.captureCursor) glfwSetInputMode(bringUp.window, GLFW_CURSOR, GLFW_CURSOR_DISABLED);
}

void createInstance(VulkanBringUp& bringUp, const VulkanBringUpOptions& options)
{
    VkApplicationInfo applicationInfo{};
    applicationInfo.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    applicationInfo.pApplicationName = options.applicationName;
    applicationInfo.applicationVersion = options.applicationVersion;
    applicationInfo.pEngineName = options.engineName;
    applicationInfo.engineVersion = options.engineVersion;
    applicationInfo.apiVersion = VK_API_VERSION_1_1;

    // Valid only after glfwInit(), which startVulkanBringUp calls first. The array belongs to GLFW
    // and is not freed here.
    uint32_t glfwCount = 0;
    const char** glfwExtensions = glfwGetRequiredInstanceExtensions(&glfwCount);
    std::vector<const char*> wanted(glfwExtensions, glfwExtensions + glfwCount);  // GLFW's, then the framework's
    if (options.frameworkInstanceExtensions) {
        uint32_t frameworkCount = 0;
        const char** frameworkExtensions = tvrListRequiredInstanceExtensions(&frameworkCount);
        wanted.insert(wanted.end(), frameworkExtensions, frameworkExtensions + frameworkCount);
    }
    // The wanted names are filtered by support, since vkCreateInstance fails as a whole if one
    // extension is missing.
    std::vector<const char*> extensions;
    addInstanceExtensionsIfSupported(wanted, extensions);
    std::vector<const char*> layers;
    addInstanceLayerIfSupported("VK_LAYER_KHRONOS_validation", layers);
    // The list starts empty and is offered this one layer, so a non-empty list means the layer was
    // found.
    bringUp.validationLayer = !layers.empty();

    VkInstanceCreateInfo createInfo{};

    createInfo.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    // Lets the caller chain further structures to the instance; they have to stay alive until
    // vkCreateInstance returns.
    createInfo.pNext = options.instanceCreateNext;
    createInfo.pApplicationInfo = &applicationInfo;
    createInfo.enabledExtensionCount = static_cast<uint32_t>(extensions.size());
    createInfo.ppEnabledExtensionNames = extensions.data();
    createInfo.enabledLayerCount = static_cast<uint32_t>(layers.size());
    createInfo.ppEnabledLayerNames = layers.data();
    tvrCheckReport(vkCreateInstance(&createInfo, nullptr, &bringUp.gpu.instance));
    if (bringUp.gpu.instance == VK_NULL_HANDLE) tvrFatalExit("No VkInstance created or handle not assigned.");
}

void createSurface(VulkanBringUp& bringUp)
{
    tvrCheckReport(glfwCreateWindowSurface(bringUp.gpu.instance, bringUp.window, nullptr, &bringUp.surface));
    if (bringUp.surface == VK_NULL_HANDLE) tvrFatalExit("No VkSurfaceKHR created or handle not assigned.");
}

void selectPhysicalDevice(VulkanBringUp& bringUp)
{
    // Vulkan lists are read in two calls, the first for the count and the second for the entries.
    uint32_t count = 0;
    tvrCheck(vkEnumeratePhysicalDevices(bringUp.gpu.instance, &count, nullptr));
    if (count == 0) tvrFatalExit("Vulkan does not recognize any physical devices.");
    std::vector<VkPhysicalDevice> devices(count);
    tvrCheck(vkEnumeratePhysicalDevices(bringUp.gpu.instance, &count, devices.data()));
    // The second call may deliver fewer devices than the first announced.
    devices.resize(count);
    // The surface takes part in the choice, which is why it has to exist before a device is
    // picked.
    bringUp.gpu.physicalDevice = devices[selectPhysicalDeviceIndex(devices.data(), count, bringUp.surface)];
    if (bringUp.gpu.physicalDevice == VK_NULL_HANDLE)
        tvrFatalExit("No VkPhysicalDevice selected or handle not assigned.");

    bringUp.gpu.queueFamilyIndex = selectQueueFamilyIndex(bringUp.gpu.physicalDevice, bringUp.surface);
    uint32_t familyCount = 0;
    vkGetPhysicalDeviceQueueFamilyProperties(bringUp.gpu.physicalDevice, &familyCount, nullptr);
    // Valid indices end one below the count: with 2 families, index 2 is already refused.
    if (bringUp.gpu.queueFamilyIndex >= familyCount) tvrFatalExit("Invalid queue family index selected.");
}

// Makes the logical device with a single queue, and settles whether synchronization2 can be used:
// the extension has to be in the enabled list and its barrier function has to be found.
void createDevice(VulkanBringUp& bringUp)
{
    std::vector<const char*> extensions;
    addDeviceExtensionIfSupported(VK_KHR_SWAPCHAIN_EXTENSION_NAME, bringUp.gpu.physicalDevice, extensions);
    addDeviceExtensionIfSupported(VK_KHR_SYNCHRONIZATION_2_EXTENSION_NAME, bringUp.gpu.physicalDevice, extensions);
    addDeviceExtensionIfSupported(VK_KHR_CREATE_RENDERPASS_2_EXTENSION_NAME, bringUp.gpu.physicalDevice, extensions);

    VkPhysicalDeviceSynchronization2FeaturesKHR synchronization2Features{};

    synchronization2Features.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_SYNCHRONIZATION_2_FEATURES_KHR;
    synchronization2Features.synchronization2 = VK_TRUE;
    // The helper adds a name only if the device supports it, so the list itself tells whether the
    // extension will be enabled.
    for (const char* name : extensions)
        if (std::strcmp(name, VK_KHR_SYNCHRONIZATION_2_EXTENSION_NAME) == 0) bringUp.synchronization2 = true;

    const float priority = 1.0f;
    VkDeviceQueueCreateInfo queueInfo{};
    queueInfo.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO;
    queueInfo.queueFamilyIndex = bringUp.gpu.queueFamilyIndex;
    queueInfo.queueCount = 1;
    queueInfo.pQueuePriorities = &priority;
    // Line polygon mode draws the wireframe view.
    VkPhysicalDeviceFeatures features{};
    features.fillModeNonSolid = VK_TRUE;

    VkDeviceCreateInfo createInfo{};

    createInfo.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
    // The feature structure belongs to the extension, so it is chained only when that extension is
    // enabled too.
    createInfo.pNext = bringUp.synchronization2 ? &synchronization2Features : nullptr;
    createInfo.queueCreateInfoCount = 1;
    createInfo.pQueueCreateInfos = &queueInfo;
    createInfo.enabledExtensionCount = static_cast<uint32_t>(extensions.size());
    createInfo.ppEnabledExtensionNames = extensions.data();
    createInfo.pEnabledFeatures = &features;
    tvrCheckReport(vkCreateDevice(bringUp.gpu.physicalDevice, &createInfo, nullptr, &bringUp.gpu.device));
    if (bringUp.gpu.device == VK_NULL_HANDLE) tvrFatalExit("No VkDevice created or handle not assigned.");

    if (bringUp.synchronization2) {
        // The instance asks for Vulkan 1.1, where this command is an extension's, so its address
        // is fetched from the device under its KHR name.
        bringUp.cmdPipelineBarrier2 = reinterpret_cast<PFN_vkCmdPipelineBarrier2KHR>(
            vkGetDeviceProcAddr(bringUp.gpu.device, "vkCmdPipelineBarrier2KHR"));
        if (bringUp.cmdPipelineBarrier2 == nullptr) {
            std::cout << "Warning: vkCmdPipelineBarrier2KHR not supported, falling back to vkCmdPipelineBarrier."
                      << std::endl;
            // Clearing the flag keeps it in step with the pointer: while it is true,
            // cmdPipelineBarrier2 can be called.
            bringUp.synchronization2 = false;
        }
    }

    // Index 0 is the one queue requested above. It belongs to the device and is not destroyed
    // separately.
    vkGetDeviceQueue(bringUp.gpu.device, bringUp.gpu.queueFamilyIndex, 0, &bringUp.gpu.queue);
    if (bringUp.gpu.queue == VK_NULL_HANDLE) tvrFatalExit("No VkQueue selected or handle not assigned.");
}

VkExtent2D currentSurfaceExtent(const VulkanBringUp& bringUp, const VkSurfaceCapabilitiesKHR& capabilities)
{
    int width = 0;
    int height = 0;
    // The framebuffer size is in pixels, as swapchain extents are; the window size can differ from
    // it on a scaled display.
    glfwGetFramebufferSize(bringUp.window, &width, &height);
    return chooseSwapchainExtent(capabilities, width, height);
}

// Both sides have to reach the minimum. A minimised window can report a size of 0, for which no
// swapchain can be made.
bool drawable(const VkExtent2D& extent)
{
    return extent.width >= kSmallestDrawableSide && extent.height >= kSmallestDrawableSide;
}

// The images of the swapchain, made at the surface's current extent; `old` is retired by it.
void createSwapchain(VulkanBringUp& bringUp, VkSwapchainKHR old)
{
    bringUp.swapchainFormat = selectSurfaceFormat(bringUp.gpu.physicalDevice, bringUp.surface);
    const VkSurfaceCapabilitiesKHR capabilities = getSurfaceCapabilities(bringUp.gpu.physicalDevice, bringUp.surface);
    const VkExtent2D extent = currentSurfaceExtent(bringUp, capabilities);

    // Kept in bringUp because makeSwapchainConfig has to report the same usage the images were
    // created with.
    bringUp.swapchainUsage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    // Frame captures for automatic tests copy out of the swapchain image.
    if ((capabilities.supportedUsageFlags & VK_IMAGE_USAGE_TRANSFER_SRC_BIT) != 0) {
        bringUp.swapchainUsage |= VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
    } else {
        std::cout << "Warning: Automatic Testing might fail, VK_IMAGE_USAGE_TRANSFER_SRC_BIT image usage is not "
                     "supported"
                  << std::endl;
    }

    VkSwapchainCreateInfoKHR createInfo{};

    createInfo.sType = VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR;
    createInfo.surface = bringUp.surface;
    // A lower bound: the driver may create more images, so their number is queried after creation.
    createInfo.minImageCount = capabilities.minImageCount;
    createInfo.imageFormat = bringUp.swapchainFormat.format;
    createInfo.imageColorSpace = bringUp.swapchainFormat.colorSpace;
    createInfo.imageExtent = extent;
    createInfo.imageArrayLayers = 1;
    createInfo.imageUsage = bringUp.swapchainUsage;
    // One queue family both draws and presents, so the images need no sharing; Vulkan ignores the
    // family list in this mode.
    createInfo.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
    createInfo.queueFamilyIndexCount = 1;
    createInfo.pQueueFamilyIndices = &bringUp.gpu.queueFamilyIndex;
    createInfo.preTransform = capabilities.currentTransform;
    createInfo.compositeAlpha = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
    // FIFO waits for the display's refresh and is the one mode every Vulkan surface has to
    // support, so no query is needed.
    createInfo.presentMode = VK_PRESENT_MODE_FIFO_KHR;
    createInfo.clipped = VK_TRUE;
    // Null at first creation. A retired swapchain still has to be destroyed, which
    // recreateSwapchain does.
    createInfo.oldSwapchain = old;
    tvrCheckReport(vkCreateSwapchainKHR(bringUp.gpu.device, &createInfo, nullptr, &bringUp.swapchain));
    if (bringUp.swapchain == VK_NULL_HANDLE) tvrFatalExit("No VkSwapchainKHR created or handle not assigned.");
    // createDepthImage and makeSwapchainConfig read this extent, so the depth image matches the
    // colour images as long as it is made afterwards.
    bringUp.extent = extent;

    uint32_t imageCount = 0;
    tvrCheck(vkGetSwapchainImagesKHR(bringUp.gpu.device, bringUp.swapchain, &imageCount, nullptr));
    bringUp.swapchainImages.resize(imageCount);
    tvrCheck(
        vkGetSwapchainImagesKHR(bringUp.gpu.device, bringUp.swapchain, &imageCount, bringUp.swapchainImages.data()));
    bringUp.swapchainImages.resize(imageCount);
}

}  // namespace

void createVulkanBringUp(VulkanBringUp& bringUp, const VulkanBringUpOptions& options)
{
    startVulkanBringUp(bringUp, options);
    finishVulkanBringUp(bringUp, options);
}

// GLFW comes first because createInstance asks it for extensions. No window is needed yet, so the
// caller can query the instance before fixing the window's size.
void startVulkanBringUp(VulkanBringUp& bringUp, const VulkanBringUpOptions& options)
{
    if (glfwInit() != GLFW_TRUE) tvrFatalExit("Failed to init GLFW");
    bringUp.glfwStarted = true;
    createInstance(bringUp, options);
}

// The smallest 2D image limit among the devices: with limits of 16384 and 32768 the answer is
// 16384. Needs just the instance. Without any device it returns UINT32_MAX, and
// selectPhysicalDevice later stops on the empty list.
uint32_t largestImageSide(VkInstance instance)
{
    uint32_t count = 0;
    tvrCheck(vkEnumeratePhysicalDevices(instance, &count, nullptr));
    std::vector<VkPhysicalDevice> devices(count);
    tvrCheck(vkEnumeratePhysicalDevices(instance, &count, devices.data()));
    devices.resize(count);
    // Which device is used is decided once the window's surface exists; any of them must fit.
    uint32_t largest = UINT32_MAX;
    for (VkPhysicalDevice device : devices) {
        VkPhysicalDeviceProperties properties{};
        vkGetPhysicalDeviceProperties(device, &properties);
        largest = std::min(largest, properties.limits.maxImageDimension2D);
    }
    return largest;
}

// The order is fixed: the surface needs the window, the choice of device needs the surface, and
// the swapchain needs both surface and device.
void finishVulkanBringUp(VulkanBringUp& bringUp, const VulkanBringUpOptions& options)
{
    createWindow(bringUp, options);
    createSurface(bringUp);
    selectPhysicalDevice(bringUp);
    createDevice(bringUp);
    createSwapchain(bringUp, VK_NULL_HANDLE);
}

// Takes the surface's own extent where it has one, else the framebuffer's size brought within the
// surface's limits.
VkExtent2D chooseSwapchainExtent(const VkSurfaceCapabilitiesKHR& capabilities, int framebufferWidth,
                                 int framebufferHeight)
{
    // 0xFFFFFFFF says the surface takes its size from the swapchain.
    if (capabilities.currentExtent.width != 0xFFFFFFFFu) return capabilities.currentExtent;
    // With limits of 1 and 4096, a side of 800 stays 800, 5000 becomes 4096, and 0 or a negative
    // side becomes 1. The cast comes after the sign test, as a negative int would turn into a huge
    // unsigned number.
    const auto clampSide = [](int side, uint32_t low, uint32_t high) {
        const uint32_t wanted = side > 0 ? static_cast<uint32_t>(side) : 0u;
        // std::clamp is undefined when low exceeds high, so the upper limit is raised to at least
        // the lower one.
        return std::clamp(wanted, low, std::max(low, high));
    };
    return {clampSide(framebufferWidth, capabilities.minImageExtent.width, capabilities.maxImageExtent.width),
            clampSide(framebufferHeight, capabilities.minImageExtent.height, capabilities.maxImageExtent.height)};
}

// Replaces the swapchain at the surface's present size. Returns false without touching anything
// while the window is too small to draw into, so the caller can try again later. `handOver` runs
// while old and new images both exist: it is the moment to move everything that refers to the old
// ones.
bool recreateSwapchain(VulkanBringUp& bringUp, const std::function<void()>& handOver)
{
    const VkSurfaceCapabilitiesKHR capabilities = getSurfaceCapabilities(bringUp.gpu.physicalDevice, bringUp.surface);
    if (!drawable(currentSurfaceExtent(bringUp, capabilities))) return false;

    // Nothing may still draw into the old images or the old depth image.
    tvrCheck(vkDeviceWaitIdle(bringUp.gpu.device));
    // createSwapchain and createDepthImage overwrite these fields, so the old handles are saved
    // here or they could no longer be released.
    const VkSwapchainKHR oldSwapchain = bringUp.swapchain;
    const VkImage oldDepthImage = bringUp.depthImage;
    createSwapchain(bringUp, oldSwapchain);
    // Comes after createSwapchain, whose new extent it uses, and only if a depth image was in use
    // before.
    if (oldDepthImage != VK_NULL_HANDLE) createDepthImage(bringUp);
    if (handOver) handOver();
    // The old images are released after handOver(), when nothing the caller moved there refers to
    // them any more.
    if (oldDepthImage != VK_NULL_HANDLE) tvrDestroyImageAndItsBackingMemory(oldDepthImage);
    vkDestroySwapchainKHR(bringUp.gpu.device, oldSwapchain, nullptr);
    return true;
}

// Overwrites the handle without releasing an earlier image; recreateSwapchain keeps the old one
// for that reason, other callers use destroyDepthImage first.
void createDepthImage(VulkanBringUp& bringUp)
{
    bringUp.depthImage = tvrCreateDeviceLocalImageWithBackingMemory(
        bringUp.gpu.physicalDevice, bringUp.gpu.device, bringUp.extent.width, bringUp.extent.height, kDepthFormat,
        VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT);
}

void destroyDepthImage(VulkanBringUp& bringUp)
{
    if (bringUp.depthImage == VK_NULL_HANDLE) return;
    tvrDestroyImageAndItsBackingMemory(bringUp.depthImage);
    // The null handle makes a second call do nothing, and tells recreateSwapchain that no depth
    // image is wanted.
    bringUp.depthImage = VK_NULL_HANDLE;
}

// Describes each swapchain image as one framebuffer. Handles are copied, not owned, so a new
// description is needed after recreateSwapchain. For `withDepth` the depth image has to exist
// already.
TvrSwapchainConfig makeSwapchainConfig(const VulkanBringUp& bringUp, const VkClearColorValue& clearColor,
                                       bool withDepth)
{
    TvrSwapchainConfig config;
    config.swapchainHandle = bringUp.swapchain;
    config.imageExtent = bringUp.extent;
    for (VkImage image : bringUp.swapchainImages) {
        TvrSwapchainFramebufferComposition composition;
        composition.colorAttachmentImageDetails.imageHandle = image;
        composition.colorAttachmentImageDetails.imageFormat = bringUp.swapchainFormat.format;
        composition.colorAttachmentImageDetails.imageUsage = bringUp.swapchainUsage;
        composition.colorAttachmentImageDetails.clearValue.color = clearColor;
        if (withDepth) {
            // All framebuffers share the one depth image, whose contents are cleared rather than
            // kept from image to image.
            composition.depthAttachmentImageDetails.imageHandle = bringUp.depthImage;
            composition.depthAttachmentImageDetails.imageFormat = kDepthFormat;
            composition.depthAttachmentImageDetails.imageUsage = VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT;
            // 1.0 is the far end of Vulkan's depth range, so with a less-than test anything nearer
            // passes.
            composition.depthAttachmentImageDetails.clearValue.depthStencil = {1.0f, 0};
        }
        config.swapchainImages.push_back(composition);
    }
    return config;
}

// Takes everything down in reverse order of creation. Handles are tested and reset, so it also
// serves a bring-up that stopped halfway and may be called twice. It neither waits for the GPU nor
// releases the depth image: the device has to be idle, and destroyDepthImage has to have run while
// the device still exists.
void destroyVulkanBringUp(VulkanBringUp& bringUp)
{
    if (bringUp.gpu.device != VK_NULL_HANDLE) {
        if (bringUp.swapchain != VK_NULL_HANDLE) vkDestroySwapchainKHR(bringUp.gpu.device, bringUp.swapchain, nullptr);
        bringUp.swapchain = VK_NULL_HANDLE;
        bringUp.swapchainImages.clear();
        vkDestroyDevice(bringUp.gpu.device, nullptr);
        bringUp.gpu.device = VK_NULL_HANDLE;
        bringUp.gpu.queue = VK_NULL_HANDLE;
    }
    // The surface belongs to the instance and refers to the window, so it goes before both.
    if (bringUp.surface != VK_NULL_HANDLE) vkDestroySurfaceKHR(bringUp.gpu.instance, bringUp.surface, nullptr);
    bringUp.surface = VK_NULL_HANDLE;
    if (bringUp.window != nullptr) glfwDestroyWindow(bringUp.window);
    bringUp.window = nullptr;
    if (bringUp.gpu.instance != VK_NULL_HANDLE) vkDestroyInstance(bringUp.gpu.instance, nullptr);
    bringUp.gpu.instance = VK_NULL_HANDLE;
    // A physical device is not created by the program, so there is nothing to destroy; the handle
    // just loses its meaning with the instance.
    bringUp.gpu.physicalDevice = VK_NULL_HANDLE;
    // Last, because it ends GLFW itself, and skipped when glfwInit() did not succeed.
    if (bringUp.glfwStarted) glfwTerminate();
    bringUp.glfwStarted = false;
}
