#include "VulkanTestContext.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>

#define GLFW_INCLUDE_VULKAN
#include <GLFW/glfw3.h>

#include "tavrin/FrameworkFunctions.h"
#include "tavrin/Report.h"

namespace {

// Validation messages that count against a test: the layer's own findings, warnings and up.
VKAPI_ATTR VkBool32 VKAPI_CALL collectValidationProblem(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
                                                        VkDebugUtilsMessageTypeFlagsEXT,
                                                        const VkDebugUtilsMessengerCallbackDataEXT* data,
                                                        void* userData)
{
    auto* problems = static_cast<std::vector<std::string>*>(userData);
    const char* level = (severity & VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT) ? "ERROR" : "WARNING";
    problems->push_back(std::string(level) + " " + (data->pMessageIdName ? data->pMessageIdName : "") + ": " +
                        (data->pMessage ? data->pMessage : ""));
    return VK_FALSE;
}

VkDebugUtilsMessengerCreateInfoEXT messengerInfo(std::vector<std::string>* problems)
{
    VkDebugUtilsMessengerCreateInfoEXT info{};
    info.sType = VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT;
    info.messageSeverity =
        VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
    info.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT;
    info.pfnUserCallback = collectValidationProblem;
    info.pUserData = problems;
    return info;
}

void require(bool condition, const char* what)
{
    if (!condition) throw std::runtime_error(std::string("VulkanTestContext: ") + what);
}

void requireSuccess(VkResult result, const char* what)
{
    if (result != VK_SUCCESS)
        throw std::runtime_error(std::string("VulkanTestContext: ") + what + " returned " + tvrResultName(result));
}

uint32_t hostVisibleMemoryType(VkPhysicalDevice physicalDevice, uint32_t typeBits)
{
    VkPhysicalDeviceMemoryProperties properties{};
    vkGetPhysicalDeviceMemoryProperties(physicalDevice, &properties);
    const VkMemoryPropertyFlags wanted = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
    for (uint32_t i = 0; i < properties.memoryTypeCount; ++i) {
        if ((typeBits & (1u << i)) && (properties.memoryTypes[i].propertyFlags & wanted) == wanted) return i;
    }
    throw std::runtime_error("VulkanTestContext: no host-visible coherent memory");
}

}  // namespace

bool VulkanTestContext::displayAvailable()
{
    const char* display = std::getenv("DISPLAY");
    return display != nullptr && display[0] != '\0';
}

VulkanTestContext::VulkanTestContext(const VulkanTestOptions& testOptions) : options(testOptions)
{
    if (glfwInit() != GLFW_TRUE) {
        const char* description = nullptr;
        glfwGetError(&description);
        throw std::runtime_error(std::string("VulkanTestContext: glfwInit failed: ") +
                                 (description ? description : "?"));
    }
    glfwWindowHint(GLFW_CLIENT_API, GLFW_NO_API);
    glfwWindowHint(GLFW_RESIZABLE, GLFW_FALSE);
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    window = glfwCreateWindow(static_cast<int>(options.width), static_cast<int>(options.height), "tavrin test", nullptr,
                              nullptr);
    require(window != nullptr, "no window");

    std::vector<const char*> extensions;
    uint32_t glfwCount = 0;
    const char** glfwExtensions = glfwGetRequiredInstanceExtensions(&glfwCount);
    for (uint32_t i = 0; i < glfwCount; ++i) addInstanceExtensionIfSupported(glfwExtensions[i], extensions);
    if (options.debugUtils) addInstanceExtensionIfSupported(VK_EXT_DEBUG_UTILS_EXTENSION_NAME, extensions);
    std::vector<const char*> layers;
    addInstanceLayerIfSupported("VK_LAYER_KHRONOS_validation", layers);
    validationLayer_ = !layers.empty();
    bool debugUtils = false;
    for (const char* name : extensions)
        debugUtils = debugUtils || std::strcmp(name, VK_EXT_DEBUG_UTILS_EXTENSION_NAME) == 0;

    VkApplicationInfo application{};
    application.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    application.pApplicationName = "tavrin tests";
    application.apiVersion = VK_API_VERSION_1_1;
    // Chained in as well so that instance creation and destruction are watched too.
    VkDebugUtilsMessengerCreateInfoEXT watch = messengerInfo(&problems_);
    VkInstanceCreateInfo instanceInfo{};
    instanceInfo.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    instanceInfo.pNext = debugUtils ? &watch : nullptr;
    instanceInfo.pApplicationInfo = &application;
    instanceInfo.enabledExtensionCount = static_cast<uint32_t>(extensions.size());
    instanceInfo.ppEnabledExtensionNames = extensions.data();
    instanceInfo.enabledLayerCount = static_cast<uint32_t>(layers.size());
    instanceInfo.ppEnabledLayerNames = layers.data();
    requireSuccess(vkCreateInstance(&instanceInfo, nullptr, &instance), "vkCreateInstance");
    if (debugUtils) {
        const auto create = reinterpret_cast<PFN_vkCreateDebugUtilsMessengerEXT>(
            vkGetInstanceProcAddr(instance, "vkCreateDebugUtilsMessengerEXT"));
        requireSuccess(create(instance, &watch, nullptr, &messenger_), "vkCreateDebugUtilsMessengerEXT");
    }

    requireSuccess(glfwCreateWindowSurface(instance, window, nullptr, &surface), "glfwCreateWindowSurface");

    uint32_t deviceCount = 0;
    vkEnumeratePhysicalDevices(instance, &deviceCount, nullptr);
    std::vector<VkPhysicalDevice> devices(deviceCount);
    vkEnumeratePhysicalDevices(instance, &deviceCount, devices.data());
    require(deviceCount > 0, "no physical device");
    physicalDevice = devices[selectPhysicalDeviceIndex(devices.data(), deviceCount, surface)];
    queueFamily = selectQueueFamilyIndex(physicalDevice, surface);

    std::vector<const char*> deviceExtensions;
    addDeviceExtensionIfSupported(VK_KHR_SWAPCHAIN_EXTENSION_NAME, physicalDevice, deviceExtensions);
    addDeviceExtensionIfSupported(VK_KHR_SYNCHRONIZATION_2_EXTENSION_NAME, physicalDevice, deviceExtensions);
    VkPhysicalDeviceSynchronization2Features sync2{};
    sync2.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_SYNCHRONIZATION_2_FEATURES;
    sync2.synchronization2 = VK_TRUE;
    const float priority = 1.0f;
    VkDeviceQueueCreateInfo queueInfo{};
    queueInfo.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO;
    queueInfo.queueFamilyIndex = queueFamily;
    queueInfo.queueCount = 1;
    queueInfo.pQueuePriorities = &priority;
    VkPhysicalDeviceFeatures features{};
    features.fillModeNonSolid = VK_TRUE;
    VkDeviceCreateInfo deviceInfo{};
    deviceInfo.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
    bool offersSync2 = false;
    for (const char* name : deviceExtensions)
        offersSync2 = offersSync2 || std::strcmp(name, VK_KHR_SYNCHRONIZATION_2_EXTENSION_NAME) == 0;
    deviceInfo.pNext = offersSync2 ? &sync2 : nullptr;
    deviceInfo.queueCreateInfoCount = 1;
    deviceInfo.pQueueCreateInfos = &queueInfo;
    deviceInfo.enabledExtensionCount = static_cast<uint32_t>(deviceExtensions.size());
    deviceInfo.ppEnabledExtensionNames = deviceExtensions.data();
    deviceInfo.pEnabledFeatures = &features;
    requireSuccess(vkCreateDevice(physicalDevice, &deviceInfo, nullptr, &device), "vkCreateDevice");
    vkGetDeviceQueue(device, queueFamily, 0, &queue);

    surfaceFormat = selectSurfaceFormat(physicalDevice, surface);
    const VkSurfaceCapabilitiesKHR capabilities = getSurfaceCapabilities(physicalDevice, surface);
    swapchainUsage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
    require((capabilities.supportedUsageFlags & swapchainUsage) == swapchainUsage, "swapchain cannot be read back");
    VkSwapchainCreateInfoKHR swapchainInfo{};
    swapchainInfo.sType = VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR;
    swapchainInfo.surface = surface;
    swapchainInfo.minImageCount = capabilities.minImageCount;
    swapchainInfo.imageFormat = surfaceFormat.format;
    swapchainInfo.imageColorSpace = surfaceFormat.colorSpace;
    swapchainInfo.imageExtent = {options.width, options.height};
    swapchainInfo.imageArrayLayers = 1;
    swapchainInfo.imageUsage = swapchainUsage;
    swapchainInfo.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
    swapchainInfo.queueFamilyIndexCount = 1;
    swapchainInfo.pQueueFamilyIndices = &queueFamily;
    swapchainInfo.preTransform = capabilities.currentTransform;
    swapchainInfo.compositeAlpha = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
    swapchainInfo.presentMode = VK_PRESENT_MODE_FIFO_KHR;
    swapchainInfo.clipped = VK_TRUE;
    requireSuccess(vkCreateSwapchainKHR(device, &swapchainInfo, nullptr, &swapchain), "vkCreateSwapchainKHR");
    uint32_t imageCount = 0;
    vkGetSwapchainImagesKHR(device, swapchain, &imageCount, nullptr);
    swapchainImages.resize(imageCount);
    vkGetSwapchainImagesKHR(device, swapchain, &imageCount, swapchainImages.data());

    if (options.initFramework) initFramework();
}

VulkanTestContext::~VulkanTestContext() { tearDown(); }

void VulkanTestContext::tearDown()
{
    if (window == nullptr) return;
    destroyFramework();
    if (device != VK_NULL_HANDLE) {
        vkDeviceWaitIdle(device);
        vkDestroySwapchainKHR(device, swapchain, nullptr);
        swapchain = VK_NULL_HANDLE;
        swapchainImages.clear();
        vkDestroyDevice(device, nullptr);
        device = VK_NULL_HANDLE;
        queue = VK_NULL_HANDLE;
    }
    if (instance != VK_NULL_HANDLE) {
        vkDestroySurfaceKHR(instance, surface, nullptr);
        surface = VK_NULL_HANDLE;
        if (messenger_ != VK_NULL_HANDLE) {
            const auto destroy = reinterpret_cast<PFN_vkDestroyDebugUtilsMessengerEXT>(
                vkGetInstanceProcAddr(instance, "vkDestroyDebugUtilsMessengerEXT"));
            destroy(instance, messenger_, nullptr);
            messenger_ = VK_NULL_HANDLE;
        }
        // The instance still reports its own destruction through the chained create info.
        vkDestroyInstance(instance, nullptr);
        instance = VK_NULL_HANDLE;
    }
    physicalDevice = VK_NULL_HANDLE;
    glfwDestroyWindow(window);
    window = nullptr;
    glfwTerminate();
}

TvrSwapchainConfig VulkanTestContext::swapchainConfig(bool depth) const
{
    TvrSwapchainConfig config;
    config.swapchainHandle = swapchain;
    config.imageExtent = {options.width, options.height};
    for (VkImage image : swapchainImages) {
        TvrSwapchainFramebufferComposition composition;
        composition.colorAttachmentImageDetails.imageHandle = image;
        composition.colorAttachmentImageDetails.imageFormat = surfaceFormat.format;
        composition.colorAttachmentImageDetails.imageUsage = swapchainUsage;
        composition.colorAttachmentImageDetails.clearValue.color = clearColor;
        if (depth) {
            composition.depthAttachmentImageDetails.imageHandle = depthImage;
            composition.depthAttachmentImageDetails.imageFormat = VK_FORMAT_D32_SFLOAT;
            composition.depthAttachmentImageDetails.imageUsage = VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT;
            composition.depthAttachmentImageDetails.clearValue.depthStencil = {1.0f, 0};
        }
        config.swapchainImages.push_back(composition);
    }
    return config;
}

void VulkanTestContext::initFramework()
{
    if (frameworkUp_) return;
    depthImage =
        tvrCreateDeviceLocalImageWithBackingMemory(physicalDevice, device, options.width, options.height,
                                                   VK_FORMAT_D32_SFLOAT, VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT);
    tvrInitFramework(instance, surface, physicalDevice, device, queue, swapchainConfig(options.depth));
    frameworkUp_ = true;
}

void VulkanTestContext::destroyFramework()
{
    if (!frameworkUp_) return;
    vkDeviceWaitIdle(device);
    tvrDestroyImageAndItsBackingMemory(depthImage);
    depthImage = VK_NULL_HANDLE;
    tvrDestroyFramework();
    frameworkUp_ = false;
}

void VulkanTestContext::runFrame(const std::function<void()>& record)
{
    tvrAcquireNextFrame();
    tvrStartRecordingCommands();
    if (record) record();
    tvrSubmitRecordedCommands();
    tvrPresentFrame();
}

std::vector<uint8_t> VulkanTestContext::runFrameAndReadBack(const std::function<void()>& record)
{
    tvrAcquireNextFrame();
    tvrStartRecordingCommands();
    if (record) record();
    tvrSubmitRecordedCommands();
    std::vector<uint8_t> pixels = readCurrentSwapchainImage();
    tvrPresentFrame();
    return pixels;
}

std::vector<uint8_t> VulkanTestContext::copyToHost(const std::function<void(VkCommandBuffer, VkBuffer)>& record,
                                                   VkDeviceSize size)
{
    VkBufferCreateInfo bufferInfo{};
    bufferInfo.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    bufferInfo.size = size;
    bufferInfo.usage = VK_BUFFER_USAGE_TRANSFER_DST_BIT;
    bufferInfo.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    VkBuffer staging = VK_NULL_HANDLE;
    requireSuccess(vkCreateBuffer(device, &bufferInfo, nullptr, &staging), "vkCreateBuffer");
    VkMemoryRequirements requirements{};
    vkGetBufferMemoryRequirements(device, staging, &requirements);
    VkMemoryAllocateInfo allocateInfo{};
    allocateInfo.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    allocateInfo.allocationSize = requirements.size;
    allocateInfo.memoryTypeIndex = hostVisibleMemoryType(physicalDevice, requirements.memoryTypeBits);
    VkDeviceMemory memory = VK_NULL_HANDLE;
    requireSuccess(vkAllocateMemory(device, &allocateInfo, nullptr, &memory), "vkAllocateMemory");
    vkBindBufferMemory(device, staging, memory, 0);

    VkCommandPoolCreateInfo poolInfo{};
    poolInfo.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
    poolInfo.flags = VK_COMMAND_POOL_CREATE_TRANSIENT_BIT;
    poolInfo.queueFamilyIndex = queueFamily;
    VkCommandPool pool = VK_NULL_HANDLE;
    requireSuccess(vkCreateCommandPool(device, &poolInfo, nullptr, &pool), "vkCreateCommandPool");
    VkCommandBufferAllocateInfo commandInfo{};
    commandInfo.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
    commandInfo.commandPool = pool;
    commandInfo.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    commandInfo.commandBufferCount = 1;
    VkCommandBuffer commands = VK_NULL_HANDLE;
    requireSuccess(vkAllocateCommandBuffers(device, &commandInfo, &commands), "vkAllocateCommandBuffers");
    VkCommandBufferBeginInfo begin{};
    begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    vkBeginCommandBuffer(commands, &begin);
    record(commands, staging);
    vkEndCommandBuffer(commands);
    VkSubmitInfo submit{};
    submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &commands;
    requireSuccess(vkQueueSubmit(queue, 1, &submit, VK_NULL_HANDLE), "vkQueueSubmit");
    vkQueueWaitIdle(queue);

    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    void* mapped = nullptr;
    requireSuccess(vkMapMemory(device, memory, 0, size, 0, &mapped), "vkMapMemory");
    std::memcpy(bytes.data(), mapped, bytes.size());
    vkUnmapMemory(device, memory);
    vkDestroyCommandPool(device, pool, nullptr);
    vkDestroyBuffer(device, staging, nullptr);
    vkFreeMemory(device, memory, nullptr);
    return bytes;
}

std::vector<uint8_t> VulkanTestContext::readBuffer(VkBuffer buffer, VkDeviceSize size)
{
    return copyToHost(
        [&](VkCommandBuffer commands, VkBuffer staging) {
            const VkBufferCopy region{0, 0, size};
            vkCmdCopyBuffer(commands, buffer, staging, 1, &region);
        },
        size);
}

std::vector<uint8_t> VulkanTestContext::readCurrentSwapchainImage()
{
    // The frame's work is submitted but not presented: the image is still ours, in present layout.
    vkQueueWaitIdle(queue);
    const VkImage image = swapchainImages[tvrCurrentSwapchainImageIndex()];
    const VkDeviceSize size = VkDeviceSize(options.width) * options.height * 4;
    std::vector<uint8_t> pixels = copyToHost(
        [&](VkCommandBuffer commands, VkBuffer staging) {
            VkImageMemoryBarrier barrier{};
            barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
            barrier.srcAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
            barrier.dstAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
            barrier.oldLayout = VK_IMAGE_LAYOUT_PRESENT_SRC_KHR;
            barrier.newLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
            barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
            barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
            barrier.image = image;
            barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
            vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
                                 VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr, 0, nullptr, 1, &barrier);
            VkBufferImageCopy region{};
            region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
            region.imageExtent = {options.width, options.height, 1};
            vkCmdCopyImageToBuffer(commands, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, staging, 1, &region);
            barrier.srcAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
            barrier.dstAccessMask = 0;
            barrier.oldLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
            barrier.newLayout = VK_IMAGE_LAYOUT_PRESENT_SRC_KHR;
            vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, 0, 0,
                                 nullptr, 0, nullptr, 1, &barrier);
        },
        size);
    const bool bgra =
        surfaceFormat.format == VK_FORMAT_B8G8R8A8_SRGB || surfaceFormat.format == VK_FORMAT_B8G8R8A8_UNORM;
    if (bgra) {
        for (size_t i = 0; i + 3 < pixels.size(); i += 4) std::swap(pixels[i], pixels[i + 2]);
    }
    return pixels;
}

std::string VulkanTestContext::validationReport() const
{
    std::string report;
    for (const std::string& problem : problems_) report += problem + "\n";
    return report;
}

std::string fatalMessageOf(const std::function<void()>& body)
{
    try {
        body();
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "<no fatal exit>";
}

void runExpectingFatalExit(const std::function<void()>& body, const std::string& message,
                           const std::vector<std::string>& outputPieces, const std::vector<std::string>& absentPieces)
{
    // Standard output goes to a file for the duration of `body`, whatever writes to it.
    std::cout.flush();
    std::fflush(stdout);
    char path[] = "/tmp/tavrin-fatal-XXXXXX";
    const int file = mkstemp(path);
    const int savedStdout = dup(STDOUT_FILENO);
    dup2(file, STDOUT_FILENO);
    const std::string actual = fatalMessageOf(body);
    std::cout.flush();
    std::fflush(stdout);
    dup2(savedStdout, STDOUT_FILENO);
    close(savedStdout);
    close(file);
    std::ifstream captured(path);
    std::stringstream text;
    text << captured.rdbuf();
    unlink(path);
    const std::string output = text.str();

    bool ok = actual == message;
    if (!ok) std::cerr << "fatal exit message was [" << actual << "], expected [" << message << "]\n";
    for (const std::string& piece : outputPieces) {
        if (output.find(piece) == std::string::npos) {
            ok = false;
            std::cerr << "output lacks [" << piece << "]\n";
        }
    }
    for (const std::string& piece : absentPieces) {
        if (output.find(piece) != std::string::npos) {
            ok = false;
            std::cerr << "output holds [" << piece << "]\n";
        }
    }
    if (!ok) std::cerr << "output was:\n" << output << std::endl;
    // Skip static destructors: the fatal exit has already torn GLFW down under the Vulkan objects.
    std::_Exit(ok ? 0 : 1);
}
