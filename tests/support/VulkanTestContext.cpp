/*
 * Gives tests a Vulkan device with a hidden window and runs single frames on it. The constructor
 * brings up the window and device, then the debug messenger and the framework if the options ask
 * for them; tearDown takes them down in the opposite order. Between the two, each frame goes
 * through acquire, record, submit and present, and validation findings collect in problems_ until
 * validationReport joins them. The free functions at the end run a body that should fail fatally
 * and check its message and its output.
 */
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

#include "app/entry/FrameCapture.h"
#include "tavrin/Report.h"

namespace {

// Validation messages that count against a test: the layer's own findings, warnings and up.
VKAPI_ATTR VkBool32 VKAPI_CALL collectValidationProblem(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
                                                        VkDebugUtilsMessageTypeFlagsEXT,
                                                        const VkDebugUtilsMessengerCallbackDataEXT* data,
                                                        void* userData)
{
    // userData is the address of the context's problems_, which therefore has to outlive the
    // instance.
    auto* problems = static_cast<std::vector<std::string>*>(userData);
    const char* level = (severity & VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT) ? "ERROR" : "WARNING";
    problems->push_back(std::string(level) + " " + (data->pMessageIdName ? data->pMessageIdName : "") + ": " +
                        (data->pMessage ? data->pMessage : ""));
    // VK_FALSE lets the Vulkan call that caused the message carry on; the finding is only stored.
    return VK_FALSE;
}

VkDebugUtilsMessengerCreateInfoEXT messengerInfo(std::vector<std::string>* problems)
{
    VkDebugUtilsMessengerCreateInfoEXT info{};
    info.sType = VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT;
    info.messageSeverity =
        VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
    // General and performance messages are not asked for, so they never reach the list.
    info.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT;
    info.pfnUserCallback = collectValidationProblem;
    info.pUserData = problems;
    return info;
}

void require(bool condition, const char* what)
{
    if (!condition) throw std::runtime_error(std::string("VulkanTestContext: ") + what);
}

}  // namespace

bool VulkanTestContext::displayAvailable()
{
    const char* display = std::getenv("DISPLAY");
    // A variable that is set but empty counts as no display. No connection is tried.
    return display != nullptr && display[0] != '\0';
}

VulkanTestContext::VulkanTestContext(const VulkanTestOptions& testOptions) : options(testOptions)
{
    // Chained into the instance's create info as well, so instance creation and destruction are
    // watched too.
    const VkDebugUtilsMessengerCreateInfoEXT watch = messengerInfo(&problems_);
    VulkanBringUpOptions bringUpOptions;
    bringUpOptions.width = static_cast<int>(options.width);
    bringUpOptions.height = static_cast<int>(options.height);
    bringUpOptions.title = "tavrin test";
    bringUpOptions.visible = false;
    bringUpOptions.captureCursor = false;
    bringUpOptions.applicationName = "tavrin tests";
    bringUpOptions.frameworkInstanceExtensions = options.debugUtils;
    // The pointer leads to a local, so it is good only until the constructor returns.
    bringUpOptions.instanceCreateNext = options.debugUtils ? &watch : nullptr;
    createVulkanBringUp(vulkan, bringUpOptions);
    validationLayer_ = vulkan.validationLayer;
    if (options.debugUtils) {
        // This is an extension function, so its address has to be asked of the instance; null
        // means the instance does not offer it.
        const auto create = reinterpret_cast<PFN_vkCreateDebugUtilsMessengerEXT>(
            vkGetInstanceProcAddr(instance, "vkCreateDebugUtilsMessengerEXT"));
        require(create != nullptr, "no vkCreateDebugUtilsMessengerEXT");
        if (create(instance, &watch, nullptr, &messenger_) != VK_SUCCESS) throw std::runtime_error("no messenger");
    }
    // Frames are read by copying out of the swapchain image, which needs this usage. It is
    // required of every context, even one whose test reads nothing back.
    require((swapchainUsage & VK_IMAGE_USAGE_TRANSFER_SRC_BIT) != 0, "swapchain cannot be read back");

    if (options.initFramework) initFramework();
}

VulkanTestContext::~VulkanTestContext() { tearDown(); }

void VulkanTestContext::tearDown()
{
    if (window == nullptr) return;
    destroyFramework();
    // destroyFramework waits only if the framework was up, so this wait covers a context that ran
    // without it.
    if (device != VK_NULL_HANDLE) vkDeviceWaitIdle(device);
    if (instance != VK_NULL_HANDLE && messenger_ != VK_NULL_HANDLE) {
        const auto destroy = reinterpret_cast<PFN_vkDestroyDebugUtilsMessengerEXT>(
            vkGetInstanceProcAddr(instance, "vkDestroyDebugUtilsMessengerEXT"));
        // The messenger is a child of the instance and has to go before it.
        destroy(instance, messenger_, nullptr);
        messenger_ = VK_NULL_HANDLE;
    }
    // The instance still reports its own destruction through the chained create info.
    destroyVulkanBringUp(vulkan);
}

TvrSwapchainConfig VulkanTestContext::swapchainConfig(bool depth) const
{
    return makeSwapchainConfig(vulkan, clearColor, depth);
}

void VulkanTestContext::initFramework()
{
    // The flag makes a repeated call harmless and lets a test destroy the framework and start it
    // again on the same device.
    if (frameworkUp_) return;
    // Made before swapchainConfig draws on the same vulkan object, and made even when
    // options.depth is false.
    createDepthImage(vulkan);
    tvrInitFramework(instance, surface, physicalDevice, device, queue, swapchainConfig(options.depth), queueFamily);
    frameworkUp_ = true;
}

void VulkanTestContext::destroyFramework()
{
    if (!frameworkUp_) return;
    // Frames already submitted may still be using the depth image, so the device has to finish
    // before it is destroyed.
    vkDeviceWaitIdle(device);
    destroyDepthImage(vulkan);
    tvrDestroyFramework();
    frameworkUp_ = false;
}

void VulkanTestContext::runFrame(const std::function<void()>& record)
{
    tvrAcquireNextFrame();
    tvrStartRecordingCommands();
    // An empty function is allowed and gives a frame without commands of the test's own.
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
    // The read has to sit between submit and present: before submit nothing has been drawn, and
    // after present the image belongs to the presentation engine.
    std::vector<uint8_t> pixels = readCurrentSwapchainImage();
    tvrPresentFrame();
    return pixels;
}

std::vector<uint8_t> VulkanTestContext::readBuffer(VkBuffer buffer, VkDeviceSize size)
{
    std::vector<uint8_t> bytes;
    std::string problem;
    // Only records the copy, from offset 0 for the full size; readBackToHost supplies the command
    // buffer and the staging buffer. The source buffer needs transfer-source usage.
    const auto copyBuffer = [&](VkCommandBuffer commands, VkBuffer staging) {
        const VkBufferCopy region{0, 0, size};
        vkCmdCopyBuffer(commands, buffer, staging, 1, &region);
    };
    if (!readBackToHost(vulkan.gpu, size, copyBuffer, bytes, problem))
        throw std::runtime_error("VulkanTestContext: reading a buffer back: " + problem);
    return bytes;
}

std::vector<uint8_t> VulkanTestContext::readCurrentSwapchainImage()
{
    // The frame's work is submitted but not presented: the image is still ours, in present layout.
    vkQueueWaitIdle(queue);
    // The index is that of the image acquired for the current frame, so this works only after
    // tvrAcquireNextFrame.
    const FrameCaptureSource source{swapchainImages[tvrCurrentSwapchainImageIndex()], swapchainUsage,
                                    surfaceFormat.format, vulkan.extent};
    std::vector<uint8_t> pixels;
    std::string problem;
    if (!readImageAsRgba(vulkan.gpu, source, pixels, problem))
        throw std::runtime_error("VulkanTestContext: reading the frame back: " + problem);
    return pixels;
}

std::string VulkanTestContext::validationReport() const
{
    // Stays empty when nothing was reported; otherwise it holds one finding per line.
    std::string report;
    for (const std::string& problem : problems_) report += problem + "\n";
    return report;
}

std::string fatalMessageOf(const std::function<void()>& body)
{
    // Only a runtime_error counts as the fatal exit. Exceptions of other kinds pass through to the
    // caller.
    try {
        body();
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    // A body that returns normally gives this marker, so a missing failure shows up as a wrong
    // message.
    return "<no fatal exit>";
}

// Never returns: the result is the exit status, 0 when everything matched and 1 otherwise. It
// therefore belongs in a child process, such as the statement of a death test.
void runExpectingFatalExit(const std::function<void()>& body, const std::string& message,
                           const std::vector<std::string>& outputPieces, const std::vector<std::string>& absentPieces)
{
    // Standard output goes to a file for the duration of `body`, whatever writes to it.
    std::cout.flush();
    // Text still waiting in the buffers would otherwise end up in the capture file.
    std::fflush(stdout);
    char path[] = "/tmp/tavrin-fatal-XXXXXX";
    const int file = mkstemp(path);
    const int savedStdout = dup(STDOUT_FILENO);
    // Redirecting the descriptor, not a stream object, catches printf and std::cout alike.
    dup2(file, STDOUT_FILENO);
    const std::string actual = fatalMessageOf(body);
    // Flushed while the descriptor still points at the file; later the text would go to the real
    // output and be missing from the check.
    std::cout.flush();
    std::fflush(stdout);
    dup2(savedStdout, STDOUT_FILENO);
    close(savedStdout);
    close(file);
    // Opened anew by name, so reading begins at the start of the file; the name is removed only
    // afterwards.
    std::ifstream captured(path);
    std::stringstream text;
    text << captured.rdbuf();
    unlink(path);
    const std::string output = text.str();

    // A mismatch does not end the checks, so one run reports every difference.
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
