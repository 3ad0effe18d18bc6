// Henwarden's entry point: banner, settings, window, Vulkan brought up by hand, the framework,
// the game, the frame loop, and everything taken down again in reverse.
// GLFW declares its surface call only when it sees Vulkan.
#define GLFW_INCLUDE_VULKAN
#include <GLFW/glfw3.h>

#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "app/entry/Automation.h"
#include "app/entry/FrameCapture.h"
#include "app/game/Game.h"
#include "platform/Seams.h"
#include "platform/MemoryTuning.h"
#include "render/RenderToggles.h"
#include "settings/CommandLine.h"
#include "settings/Settings.h"
#include "tavrin/FrameworkFunctions.h"
#include "tavrin/Report.h"
#include "tavrin/Tavrin.h"

namespace {

// Process-wide handles of the entry point; each is reset to null once destroyed.
GLFWwindow* window = nullptr;
VkInstance instance = VK_NULL_HANDLE;
VkSurfaceKHR surface = VK_NULL_HANDLE;
VkPhysicalDevice physicalDevice = VK_NULL_HANDLE;
VkDevice device = VK_NULL_HANDLE;
VkQueue queue = VK_NULL_HANDLE;
uint32_t queueFamilyIndex = 0;
VkSwapchainKHR swapchain = VK_NULL_HANDLE;
VkSurfaceFormatKHR swapchainFormat = {};
VkImageUsageFlags swapchainUsage = 0;
std::vector<VkImage> swapchainImages;
VkImage depthImage = VK_NULL_HANDLE;
// True while the device has synchronization2 enabled and its barrier entry point was found.
bool synchronization2 = false;
PFN_vkCmdPipelineBarrier2KHR cmdPipelineBarrier2 = nullptr;

// Automatic testing: the game clock under --fixed_dt and the input script under --input.
FixedStepClock fixedClock;
std::optional<InputPlayback> playback;

constexpr VkFormat kDepthFormat = VK_FORMAT_D32_SFLOAT;
constexpr VkClearColorValue kClearColor = {{0.14f, 0.4f, 0.37f, 1.0f}};

void printBanner()
{
    const char* lines[] = {
        "Welcome to Henwarden!",
        "Controls:",
        "  - Press ESC to exit the application.",
        "  - Press R to restart the game.",
        "  - Use mouse to look around.",
        "  - Use WASD for movement.",
        "  - Press SPACE to jump.",
        "  - Press SHIFT to sprint.",
        "  - Press E to pick up or drop items.",
        "  - Press F1 to toggle wireframe mode.",
        "  - Press F2 to toggle backface culling.",
    };
    for (const char* line : lines) std::cout << line << std::endl;
}

void onGlfwError(int code, const char* description)
{
    std::cout << "GLFW error " << code << ": " << description << std::endl;
}

void createInstance()
{
    VkApplicationInfo applicationInfo{};
    applicationInfo.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    applicationInfo.pApplicationName = "Zanth_VK_Solution";
    applicationInfo.applicationVersion = 0xF9C09013;
    applicationInfo.pEngineName = "Zanth_VK_Library";
    applicationInfo.engineVersion = 0xF9C09001;
    applicationInfo.apiVersion = VK_API_VERSION_1_1;

    std::vector<const char*> extensions;
    uint32_t glfwCount = 0;
    const char** glfwExtensions = glfwGetRequiredInstanceExtensions(&glfwCount);
    for (uint32_t i = 0; i < glfwCount; ++i) addInstanceExtensionIfSupported(glfwExtensions[i], extensions);
    uint32_t frameworkCount = 0;
    const char** frameworkExtensions = tvrListRequiredInstanceExtensions(&frameworkCount);
    for (uint32_t i = 0; i < frameworkCount; ++i) addInstanceExtensionIfSupported(frameworkExtensions[i], extensions);
    std::vector<const char*> layers;
    addInstanceLayerIfSupported("VK_LAYER_KHRONOS_validation", layers);

    VkInstanceCreateInfo createInfo{};

    createInfo.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    createInfo.pApplicationInfo = &applicationInfo;
    createInfo.enabledExtensionCount = static_cast<uint32_t>(extensions.size());
    createInfo.ppEnabledExtensionNames = extensions.data();
    createInfo.enabledLayerCount = static_cast<uint32_t>(layers.size());
    createInfo.ppEnabledLayerNames = layers.data();
    tvrCheckReport(vkCreateInstance(&createInfo, nullptr, &instance));
    if (instance == VK_NULL_HANDLE) tvrFatalExit("No VkInstance created or handle not assigned.");
}

void selectPhysicalDevice()
{
    uint32_t count = 0;
    tvrCheck(vkEnumeratePhysicalDevices(instance, &count, nullptr));
    if (count == 0) tvrFatalExit("Vulkan does not recognize any physical devices.");
    std::vector<VkPhysicalDevice> devices(count);
    tvrCheck(vkEnumeratePhysicalDevices(instance, &count, devices.data()));
    devices.resize(count);
    physicalDevice = devices[selectPhysicalDeviceIndex(devices.data(), count, surface)];
    if (physicalDevice == VK_NULL_HANDLE) tvrFatalExit("No VkPhysicalDevice selected or handle not assigned.");

    queueFamilyIndex = selectQueueFamilyIndex(physicalDevice, surface);
    uint32_t familyCount = 0;
    vkGetPhysicalDeviceQueueFamilyProperties(physicalDevice, &familyCount, nullptr);
    if (queueFamilyIndex >= familyCount) tvrFatalExit("Invalid queue family index selected.");
}

void createDevice()
{
    std::vector<const char*> extensions;
    addDeviceExtensionIfSupported(VK_KHR_SWAPCHAIN_EXTENSION_NAME, physicalDevice, extensions);
    addDeviceExtensionIfSupported(VK_KHR_SYNCHRONIZATION_2_EXTENSION_NAME, physicalDevice, extensions);
    addDeviceExtensionIfSupported(VK_KHR_CREATE_RENDERPASS_2_EXTENSION_NAME, physicalDevice, extensions);

    VkPhysicalDeviceSynchronization2FeaturesKHR synchronization2Features{};

    synchronization2Features.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_SYNCHRONIZATION_2_FEATURES_KHR;
    synchronization2Features.synchronization2 = VK_TRUE;
    for (const char* name : extensions)
        if (std::string(name) == VK_KHR_SYNCHRONIZATION_2_EXTENSION_NAME) synchronization2 = true;

    const float priority = 1.0f;
    VkDeviceQueueCreateInfo queueInfo{};
    queueInfo.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO;
    queueInfo.queueFamilyIndex = queueFamilyIndex;
    queueInfo.queueCount = 1;
    queueInfo.pQueuePriorities = &priority;
    // Line polygon mode draws the wireframe view.
    VkPhysicalDeviceFeatures features{};
    features.fillModeNonSolid = VK_TRUE;

    VkDeviceCreateInfo createInfo{};

    createInfo.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
    createInfo.pNext = synchronization2 ? &synchronization2Features : nullptr;
    createInfo.queueCreateInfoCount = 1;
    createInfo.pQueueCreateInfos = &queueInfo;
    createInfo.enabledExtensionCount = static_cast<uint32_t>(extensions.size());
    createInfo.ppEnabledExtensionNames = extensions.data();
    createInfo.pEnabledFeatures = &features;
    tvrCheckReport(vkCreateDevice(physicalDevice, &createInfo, nullptr, &device));
    if (device == VK_NULL_HANDLE) tvrFatalExit("No VkDevice created or handle not assigned.");

    if (synchronization2) {
        cmdPipelineBarrier2 =
            reinterpret_cast<PFN_vkCmdPipelineBarrier2KHR>(vkGetDeviceProcAddr(device, "vkCmdPipelineBarrier2KHR"));
        if (cmdPipelineBarrier2 == nullptr) {
            std::cout << "Warning: vkCmdPipelineBarrier2KHR not supported, falling back to vkCmdPipelineBarrier."
                      << std::endl;
            synchronization2 = false;
        }
    }

    vkGetDeviceQueue(device, queueFamilyIndex, 0, &queue);
    if (queue == VK_NULL_HANDLE) tvrFatalExit("No VkQueue selected or handle not assigned.");
}

void createSwapchain(const VkExtent2D& extent)
{
    swapchainFormat = selectSurfaceFormat(physicalDevice, surface);
    const VkSurfaceCapabilitiesKHR capabilities = getSurfaceCapabilities(physicalDevice, surface);

    swapchainUsage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    // Frame captures for automatic tests copy out of the swapchain image.
    if ((capabilities.supportedUsageFlags & VK_IMAGE_USAGE_TRANSFER_SRC_BIT) != 0) {
        swapchainUsage |= VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
    } else {
        std::cout
            << "Warning: Automatic Testing might fail, VK_IMAGE_USAGE_TRANSFER_SRC_BIT image usage is not supported"
            << std::endl;
    }

    VkSwapchainCreateInfoKHR createInfo{};

    createInfo.sType = VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR;
    createInfo.surface = surface;
    createInfo.minImageCount = capabilities.minImageCount;
    createInfo.imageFormat = swapchainFormat.format;
    createInfo.imageColorSpace = swapchainFormat.colorSpace;
    createInfo.imageExtent = extent;
    createInfo.imageArrayLayers = 1;
    createInfo.imageUsage = swapchainUsage;
    createInfo.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
    createInfo.queueFamilyIndexCount = 1;
    createInfo.pQueueFamilyIndices = &queueFamilyIndex;
    createInfo.preTransform = capabilities.currentTransform;
    createInfo.compositeAlpha = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
    createInfo.presentMode = VK_PRESENT_MODE_FIFO_KHR;
    createInfo.clipped = VK_TRUE;
    createInfo.oldSwapchain = VK_NULL_HANDLE;
    tvrCheckReport(vkCreateSwapchainKHR(device, &createInfo, nullptr, &swapchain));
    if (swapchain == VK_NULL_HANDLE) tvrFatalExit("No VkSwapchainKHR created or handle not assigned.");

    uint32_t imageCount = 0;
    tvrCheck(vkGetSwapchainImagesKHR(device, swapchain, &imageCount, nullptr));
    swapchainImages.resize(imageCount);
    tvrCheck(vkGetSwapchainImagesKHR(device, swapchain, &imageCount, swapchainImages.data()));
    swapchainImages.resize(imageCount);
}

TvrSwapchainConfig makeSwapchainConfig(const VkExtent2D& extent, bool withDepth)
{
    TvrSwapchainConfig config;
    config.swapchainHandle = swapchain;
    config.imageExtent = extent;
    for (VkImage image : swapchainImages) {
        TvrSwapchainFramebufferComposition composition;
        composition.colorAttachmentImageDetails.imageHandle = image;
        composition.colorAttachmentImageDetails.imageFormat = swapchainFormat.format;
        composition.colorAttachmentImageDetails.imageUsage = swapchainUsage;
        composition.colorAttachmentImageDetails.clearValue.color = kClearColor;
        // Every framebuffer shares the one depth image: only one frame is ever in flight.
        if (withDepth) {
            composition.depthAttachmentImageDetails.imageHandle = depthImage;
            composition.depthAttachmentImageDetails.imageFormat = kDepthFormat;
            composition.depthAttachmentImageDetails.imageUsage = VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT;
            composition.depthAttachmentImageDetails.clearValue.depthStencil = {1.0f, 0};
        }
        config.swapchainImages.push_back(composition);
    }
    return config;
}

int run(int argc, char** argv)
{
    printBanner();

    CommandLineOptions options;
    parseCommandLine(options, argc, argv);

    const WindowSettings windowSettings = loadWindowSettings();
    const CameraSettings cameraSettings =
        options.hasInitCamera ? loadCameraSettings(options.initCamera) : loadCameraSettings();
    const RendererSettings rendererSettings =
        options.hasInitRenderer ? loadRendererSettings(options.initRenderer) : loadRendererSettings();
    renderToggles.wireframeMode = rendererSettings.wireframe ? 1 : 0;
    renderToggles.cullingMode = rendererSettings.backfaceCulling ? 1 : 0;
    renderToggles.showNormals = rendererSettings.normals;
    renderToggles.showTexCoords = rendererSettings.texcoords;

    // Automatic testing: the seams are swapped before the game exists, so it never sees live values.
    std::optional<InputScript> inputScript;
    if (options.hasInputFile) inputScript = loadInputScript(options.inputFile);
    fixedClock = FixedStepClock{options.fixedDt, 0};
    if (options.hasFixedDt) seams::setClockSource([] { return fixedClock.now(); });
    if (options.hasSeed) seams::setSpawnSeed(options.seed);
    std::optional<int64_t> frameLimit;
    if (options.runHeadless || options.hasFrames) frameLimit = options.frames;

    glfwSetErrorCallback(onGlfwError);
    if (glfwInit() != GLFW_TRUE) tvrFatalExit("Failed to init GLFW");

    glfwWindowHint(GLFW_CLIENT_API, GLFW_NO_API);
    glfwWindowHint(GLFW_RESIZABLE, GLFW_FALSE);
    if (options.runHeadless) glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    window = glfwCreateWindow(windowSettings.width, windowSettings.height, windowSettings.title.c_str(),
                              windowSettings.fullscreen ? glfwGetPrimaryMonitor() : nullptr, nullptr);
    if (window == nullptr) {
        tvrReport(kPrefixLog, "If your program reaches this point, that means two things:");
        tvrReport(kPrefixLog, "1) Project setup was successful. Everything is working fine.");
        tvrReport(kPrefixLog, "2) You haven't implemented Subtask 1.2, which is creating a window with GLFW.");
        tvrFatalExit("No GLFW window created.");
    }
    glfwSetInputMode(window, GLFW_CURSOR, GLFW_CURSOR_DISABLED);

    createInstance();
    tvrCheckReport(glfwCreateWindowSurface(instance, window, nullptr, &surface));
    if (surface == VK_NULL_HANDLE) tvrFatalExit("No VkSurfaceKHR created or handle not assigned.");
    selectPhysicalDevice();
    createDevice();

    const VkExtent2D extent = {static_cast<uint32_t>(windowSettings.width),
                               static_cast<uint32_t>(windowSettings.height)};
    createSwapchain(extent);
    depthImage = tvrCreateDeviceLocalImageWithBackingMemory(physicalDevice, device, extent.width, extent.height,
                                                            kDepthFormat, VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT);
    tvrInitFramework(instance, surface, physicalDevice, device, queue,
                     makeSwapchainConfig(extent, rendererSettings.depthtest));

    GameContext context;
    context.window = window;
    context.instance = instance;
    context.physicalDevice = physicalDevice;
    context.device = device;
    context.queue = queue;
    context.queueFamilyIndex = queueFamilyIndex;
    context.extent = extent;
    context.windowSettings = windowSettings;
    context.cameraSettings = cameraSettings;
    assembleGame(context);

    // Installed after assembly so that the game's key callback is the one scripted keys reach.
    if (inputScript) {
        playback.emplace(std::move(inputScript->events));
        startScriptedInput(window, *playback);
    }

    // Every loop iteration counts as a frame, also one in which the round ended and nothing was drawn.
    int64_t frame = 0;
    std::optional<uint32_t> lastPresentedImage;
    if (frameLimit && *frameLimit <= 0) glfwSetWindowShouldClose(window, GLFW_TRUE);
    while (!glfwWindowShouldClose(window)) {
        fixedClock.advance();
        if (playback) shieldLiveKeyEvents(window);
        glfwPollEvents();
        if (playback) applyScriptedInput(window, frame);
        // A fatal error inside a key callback (a reload, the game's keys) waits until here.
        tvrRaiseFatalErrorFromCallbacks();

        if (!updateGame()) {
            tvrAcquireNextFrame();
            preRecordGame();
            tvrStartRecordingCommands();
            recordGame();
            tvrSubmitRecordedCommands();
            tvrPresentFrame();
            lastPresentedImage = tvrCurrentSwapchainImageIndex();
        }

        ++frame;
        // Closing as ESC does lets the game's own shutdown path run unchanged.
        if (frameLimit && frame >= *frameLimit) glfwSetWindowShouldClose(window, GLFW_TRUE);
    }

    tvrCheck(vkDeviceWaitIdle(device));
    std::cout << "Thank you for playing! :)" << std::endl;

    bool captureFailed = false;
    if (options.hasFilename) {
        FrameCaptureSource source{physicalDevice, device, queue, queueFamilyIndex};
        if (lastPresentedImage && *lastPresentedImage < swapchainImages.size()) {
            source.image = swapchainImages[*lastPresentedImage];
            source.usage = swapchainUsage;
            source.format = swapchainFormat.format;
            source.extent = extent;
        }
        captureFailed = !writePresentedImagePng(source, options.filename);
    }

    if (playback) {
        stopScriptedInput(window);
        playback.reset();
    }
    teardownGame();

    tvrDestroyImageAndItsBackingMemory(depthImage);
    depthImage = VK_NULL_HANDLE;
    tvrDestroyFramework();

    vkDestroySwapchainKHR(device, swapchain, nullptr);
    swapchain = VK_NULL_HANDLE;
    swapchainImages.clear();
    vkDestroyDevice(device, nullptr);
    device = VK_NULL_HANDLE;
    queue = VK_NULL_HANDLE;
    vkDestroySurfaceKHR(instance, surface, nullptr);
    surface = VK_NULL_HANDLE;
    vkDestroyInstance(instance, nullptr);
    instance = VK_NULL_HANDLE;
    physicalDevice = VK_NULL_HANDLE;
    glfwDestroyWindow(window);
    window = nullptr;
    glfwTerminate();

    seams::setClockSource({});
    seams::setSpawnSeed(std::nullopt);
    // A test that asked for the frame must not mistake a missing picture for success.
    return captureFailed ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv)
{
    keepFreedMemoryForReuse();
    try {
        return run(argc, argv);
    } catch (const std::exception& error) {
        // Fatal exits have printed their ERROR line already; this names errors that came from
        // elsewhere (Vulkan-Hpp result exceptions) and gives every failure the same exit status.
        std::cerr << "Henwarden stopped: " << error.what() << std::endl;
        return 1;
    }
}
