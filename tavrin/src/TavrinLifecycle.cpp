// Framework lifecycle: configuration checks, views, render pass, framebuffers, sync objects,
// the validation-message hook, and teardown in reverse.
#include <array>
#include <iostream>
#include <string>

#include <vulkan/vulkan.hpp>

#include "TavrinState.h"
#include "tavrin/Report.h"
#include "tavrin/Tavrin.h"
#include "tavrin/Transfers.h"

namespace {

// Takes one vec3 at location 0, which the vertex binding and attribute set up in tvrInitFramework
// must match. Vulkan's clip space has y pointing down, so y is negated: an input of (0, 0.5, 0)
// lands at y = -0.5, in the upper half of the image.
const char* kBuiltInVertexShader = R"(#version 450
layout(location = 0) in vec3 position;
void main() { gl_Position = vec4(position.x, -position.y, position.z, 1.0); }
)";

// Location 0 is the subpass's first colour reference, the swapchain image. Every covered pixel
// becomes opaque red.
const char* kBuiltInFragmentShader = R"(#version 450
layout(location = 0) out vec4 color;
void main() { color = vec4(1.0, 0.0, 0.0, 1.0); }
)";

// buildViews tells depth from colour by this usage bit, while attachmentsOf goes by the image
// handle. A depth image therefore has to be described with the depth-stencil usage to get the
// depth aspect, layouts and reference.
bool isDepthUsage(VkImageUsageFlags usage) { return (usage & VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT) != 0; }

// Colour comes first and depth second, and depth is left out when its handle is null, so a size
// above 1 means "has depth". The position in this list is also the attachment number: views, clear
// values and render pass descriptions all follow it.
std::vector<TvrSwapchainImageDetails> attachmentsOf(const TvrSwapchainFramebufferComposition& composition)
{
    std::vector<TvrSwapchainImageDetails> list{composition.colorAttachmentImageDetails};
    if (composition.depthAttachmentImageDetails.imageHandle != VK_NULL_HANDLE)
        list.push_back(composition.depthAttachmentImageDetails);
    return list;
}

// Every check on the caller's handles and configuration, before a single Vulkan call: a broken
// configuration must not leave half a framework behind. The cross-image consistency checks
// belong here too, so that no image view exists yet when one of them fails.
void validateConfiguration(VkInstance instance, VkSurfaceKHR surface, VkPhysicalDevice physicalDevice, VkDevice device,
                           VkQueue queue, const TvrSwapchainConfig& config, const std::string& function)
{
    if (instance == VK_NULL_HANDLE) tvrFatalExit("Invalid VkInstance passed to " + function);
    if (surface == VK_NULL_HANDLE) tvrFatalExit("Invalid VkSurfaceKHR passed to " + function);
    if (physicalDevice == VK_NULL_HANDLE) tvrFatalExit("Invalid VkPhysicalDevice passed to " + function);
    if (device == VK_NULL_HANDLE) tvrFatalExit("Invalid VkDevice passed to " + function);
    if (queue == VK_NULL_HANDLE) tvrFatalExit("Invalid VkQueue passed to " + function);
    if (config.swapchainHandle == VK_NULL_HANDLE) tvrFatalExit("Invalid VkSwapchainKHR passed to " + function);
    if (config.imageExtent.width == 0 || config.imageExtent.height == 0)
        tvrFatalExit("Invalid VkExtent2D passed to " + function + " through TvrSwapchainConfig::imageExtent");
    // The limit is inclusive: 128x128 passes, 127x600 does not. A zero extent was already reported
    // above with its own message.
    if (config.imageExtent.width < 128 || config.imageExtent.height < 128)
        tvrFatalExit("VkExtent2D passed to " + function +
                     " through TvrSwapchainConfig::imageExtent are too small "
                     "(less than 128)");
    if (config.swapchainImages.empty())
        tvrFatalExit("No data about swapchain images passed to " + function +
                     " through TvrSwapchainConfig::swapchainImages");

    // A missing colour image is reported for the whole list before any format or usage is looked
    // at. In the next loop a null handle can therefore only belong to the depth entry.
    for (size_t i = 0; i < config.swapchainImages.size(); ++i) {
        if (config.swapchainImages[i].colorAttachmentImageDetails.imageHandle == VK_NULL_HANDLE)
            tvrFatalExit("No/invalid color attachment image details passed to " + function +
                         " through "
                         "TvrSwapchainConfig::swapchainImages[" +
                         std::to_string(i) + "]::colorAttachmentImageDetails");
    }
    for (size_t i = 0; i < config.swapchainImages.size(); ++i) {
        const TvrSwapchainImageDetails* details[2] = {&config.swapchainImages[i].colorAttachmentImageDetails,
                                                      &config.swapchainImages[i].depthAttachmentImageDetails};
        for (size_t j = 0; j < 2; ++j) {
            // Details without an image are simply absent, whatever else they hold.
            if (details[j]->imageHandle == VK_NULL_HANDLE) continue;
            const std::string where = "TvrSwapchainConfig::swapchainImages[" + std::to_string(i) + "]::imageDetails[" +
                                      std::to_string(j) + "]::";
            if (details[j]->imageFormat == VK_FORMAT_UNDEFINED)
                tvrFatalExit("Invalid VkFormat passed to " + function + " through " + where + "imageFormat");
            if (details[j]->imageUsage == 0)
                tvrFatalExit("Invalid VkImageUsageFlags passed to " + function + " through " + where + "imageUsage");
        }
    }

    // Composition 0 is the yardstick because buildViews describes the render pass from it alone,
    // and every framebuffer is then made for that one pass. Index 0 exists because an empty list
    // was refused above.
    const std::vector<TvrSwapchainImageDetails> reference = attachmentsOf(config.swapchainImages[0]);
    const bool referenceHasDepth = reference.size() > 1;
    for (size_t i = 0; i < config.swapchainImages.size(); ++i) {
        const std::vector<TvrSwapchainImageDetails> list = attachmentsOf(config.swapchainImages[i]);
        const bool hasDepth = list.size() > 1;
        if (hasDepth != referenceHasDepth)
            tvrFatalExit(
                "If one TvrSwapchainFramebufferComposition entry has a valid depth image handle set, all other "
                "TvrSwapchainFramebufferComposition entries must have valid depth image handles set, too. "
                "However, swapchainImages[0] has a " +
                std::string(referenceHasDepth ? "valid" : "invalid") + " handle, while swapchainImages[" +
                std::to_string(i) + "]  has a " + (hasDepth ? "valid handle" : "invalid handle"));
        // Both lists have the same length here, since the depth check above compared them, so
        // reference[k] is in range. Clear values are not compared: each image may have its own.
        for (size_t k = 0; k < list.size(); ++k) {
            const std::string element = "element[" + std::to_string(i) + ", " + std::to_string(k) + "] is set to ";
            if (list[k].imageFormat != reference[k].imageFormat)
                tvrFatalExit("Corresponding TvrSwapchainImageDetails::imageFormat entries must be set to the same "
                             "formats! However, " +
                             element + vk::to_string(static_cast<vk::Format>(list[k].imageFormat)) +
                             ", while element[0, " + std::to_string(k) + "] is set to " +
                             vk::to_string(static_cast<vk::Format>(reference[k].imageFormat)));
            if (list[k].imageUsage != reference[k].imageUsage)
                tvrFatalExit("Corresponding TvrSwapchainImageDetails::imageUsage entries must be set to the same "
                             "values! However, " +
                             element + vk::to_string(vk::ImageUsageFlags(list[k].imageUsage)) + ", while element[0, " +
                             std::to_string(k) + "] is set to " +
                             vk::to_string(vk::ImageUsageFlags(reference[k].imageUsage)));
        }
    }
}

// Acquire hands out indices into the swapchain's own image list, so the configuration must hold
// exactly one composition per swapchain image, in that order.
void validateAgainstSwapchain(VkDevice device, const TvrSwapchainConfig& config, const std::string& function)
{
    // The usual two calls: the first asks for the number of images, the second fills an array of
    // that size.
    uint32_t count = 0;
    tvrCheck(vkGetSwapchainImagesKHR(device, config.swapchainHandle, &count, nullptr));
    std::vector<VkImage> images(count);
    tvrCheck(vkGetSwapchainImagesKHR(device, config.swapchainHandle, &count, images.data()));
    if (count != config.swapchainImages.size())
        tvrFatalExit("TvrSwapchainConfig::swapchainImages passed to " + function + " holds " +
                     std::to_string(config.swapchainImages.size()) + " entries, but the swapchain has " +
                     std::to_string(count) + " images: one entry per swapchain image is needed");
    // The counts are equal by now, so i is valid in both lists. Order matters because an acquired
    // index of 2 selects framebuffers[2], built from swapchainImages[2]: with entries swapped, a
    // frame would be drawn into one image while another is presented.
    for (uint32_t i = 0; i < count; ++i) {
        if (config.swapchainImages[i].colorAttachmentImageDetails.imageHandle != images[i])
            tvrFatalExit("TvrSwapchainConfig::swapchainImages[" + std::to_string(i) + "] passed to " + function +
                         " does not hold the swapchain's image " + std::to_string(i) +
                         " as its colour attachment: the entries must follow the swapchain's image order");
    }
}

// The command pool is made for the family the caller names; a queue from another family could
// not run its command buffers.
void validateQueueFamily(VkPhysicalDevice physicalDevice, VkDevice device, VkQueue queue, uint32_t queueFamilyIndex)
{
    // With a null array the call only returns the count. Families are numbered from 0, so of 3
    // families index 3 is already refused. This has to come before vkGetDeviceQueue, which must
    // not be given an index out of range.
    uint32_t familyCount = 0;
    vkGetPhysicalDeviceQueueFamilyProperties(physicalDevice, &familyCount, nullptr);
    if (queueFamilyIndex >= familyCount)
        tvrFatalExit("Invalid queue family index " + std::to_string(queueFamilyIndex) +
                     " passed to tvrInitFramework: the device has " + std::to_string(familyCount) + " families");
    // Only queue 0 of the family is fetched, so a second queue of the right family is refused as
    // well.
    VkQueue familyQueue = VK_NULL_HANDLE;
    vkGetDeviceQueue(device, queueFamilyIndex, 0, &familyQueue);
    if (familyQueue != queue)
        tvrFatalExit("The VkQueue passed to tvrInitFramework is not queue 0 of queue family " +
                     std::to_string(queueFamilyIndex) + ", the family its command pool is made for");
}

// Called by the validation layer, possibly in the middle of any Vulkan call. It always returns
// VK_FALSE, because VK_TRUE would make the call that triggered the message fail.
VKAPI_ATTR VkBool32 VKAPI_CALL validationMessageHook(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
                                                     VkDebugUtilsMessageTypeFlagsEXT,
                                                     const VkDebugUtilsMessengerCallbackDataEXT* data, void*)
{
    const char* prefix = nullptr;
    if (severity & VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT)
        prefix = "\nERROR:   messageIdNumber[";
    else if (severity & VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT)
        prefix = "\nWARNING: messageIdNumber[";
    else if (severity & VK_DEBUG_UTILS_MESSAGE_SEVERITY_INFO_BIT_EXT)
        prefix = "\nINFO:    messageIdNumber[";
    else if (severity & VK_DEBUG_UTILS_MESSAGE_SEVERITY_VERBOSE_BIT_EXT)
        prefix = "\nVERBOSE: messageIdNumber[";
    // A severity with none of the four known bits is dropped silently. The two strings are checked
    // separately below, since a null pointer must not reach the stream.
    if (prefix == nullptr || data == nullptr) return VK_FALSE;
    tvrConsole() << prefix << data->messageIdNumber << "], messageIdName["
                 << (data->pMessageIdName ? data->pMessageIdName : "") << "], message["
                 << (data->pMessage ? data->pMessage : "") << "]" << std::endl;
    return VK_FALSE;
}

void createValidationMessageHook(TavrinState& state)
{
    // The messenger functions belong to an extension and have to be looked up through the
    // instance. The table stays in the state because tvrDestroyFramework needs it again to destroy
    // the messenger.
    state.instanceDispatch = vk::DispatchLoaderDynamic(state.instance, vkGetInstanceProcAddr);
    // An instance made without debug utils has no messenger functions; the game still runs,
    // it just cannot hear the validation layer.
    if (state.instanceDispatch.vkCreateDebugUtilsMessengerEXT == nullptr) return;
    vk::DebugUtilsMessengerCreateInfoEXT info;
    // Verbose messages are not requested, so the hook's VERBOSE branch stays idle unless that bit
    // is added here. The type below likewise admits validation messages only, not general or
    // performance ones.
    info.messageSeverity = vk::DebugUtilsMessageSeverityFlagBitsEXT::eInfo |
                           vk::DebugUtilsMessageSeverityFlagBitsEXT::eWarning |
                           vk::DebugUtilsMessageSeverityFlagBitsEXT::eError;
    info.messageType = vk::DebugUtilsMessageTypeFlagBitsEXT::eValidation;
    info.pfnUserCallback = validationMessageHook;
    const vk::DebugUtilsMessengerEXT messenger =
        vk::Instance(state.instance).createDebugUtilsMessengerEXT(info, nullptr, state.instanceDispatch);
    state.messenger = messenger;
}

// Reads the surface, physical device and extent from the state, so tvrInitFramework stores those
// first. It only prints: neither the state nor the outcome of the start changes.
void warnOnExtentMismatch(const TavrinState& state)
{
    const vk::SurfaceCapabilitiesKHR capabilities =
        vk::PhysicalDevice(state.physicalDevice).getSurfaceCapabilitiesKHR(state.surface);
    if (capabilities.currentExtent.width == state.extent.width &&
        capabilities.currentExtent.height == state.extent.height)
        return;
    // The swapchain was made at the configured size; the surface only disagrees (a window
    // manager resized the window, say), so rendering carries on at the configured size.
    std::cout << kPrefixWarning << "Swapchain config's extents[" << state.extent.width << "x" << state.extent.height
              << "] do not match the surface capabilities' extents[" << capabilities.currentExtent.width << "x"
              << capabilities.currentExtent.height << "]" << tvrLocationSuffix() << "\n";
}

// The references hold indices into descriptions: with colour and depth, colour refers to 0 and
// depth to 1. buildRenderPass hands Vulkan pointers into these vectors, so the object must stay
// alive and unchanged until the render pass is created.
struct RenderPassAttachments {
    std::vector<vk::AttachmentDescription> descriptions;
    std::vector<vk::AttachmentReference> colorReferences;
    std::vector<vk::AttachmentReference> depthReferences;
};

// Views and clear values of every swapchain image, and the render pass's attachments as
// composition 0 describes them.
RenderPassAttachments buildViews(TavrinState& state)
{
    const vk::Device device(state.device);
    RenderPassAttachments attachments;

    // The views are raw handles, so overwriting them here destroys nothing. On a rebuild,
    // destroyViewsAndFramebuffers has to run first or the old views leak.
    state.imageViews.assign(state.swapchainImages.size(), {});
    state.clearValues.assign(state.swapchainImages.size(), {});
    for (size_t i = 0; i < state.swapchainImages.size(); ++i) {
        const std::vector<TvrSwapchainImageDetails> list = attachmentsOf(state.swapchainImages[i]);
        // Slots start as null handles. If creating a view throws halfway, the remaining slots hold
        // VK_NULL_HANDLE, which vkDestroyImageView ignores.
        state.imageViews[i].resize(list.size(), VK_NULL_HANDLE);
        for (size_t k = 0; k < list.size(); ++k) {
            const TvrSwapchainImageDetails& details = list[k];
            const bool depth = isDepthUsage(details.imageUsage);
            const VkResult viewResult = tvrCreateImageView2D(
                state.device, details.imageHandle, details.imageFormat,
                depth ? VK_IMAGE_ASPECT_DEPTH_BIT : VK_IMAGE_ASPECT_COLOR_BIT, &state.imageViews[i][k]);
            vk::resultCheck(static_cast<vk::Result>(viewResult), "tvrCreateImageView2D");

            // One image is enough to describe the pass, because validateConfiguration made sure
            // that formats and usages agree across all of them.
            if (i == 0) {
                vk::AttachmentDescription attachment;
                attachment.format = static_cast<vk::Format>(details.imageFormat);
                attachment.samples = vk::SampleCountFlagBits::e1;
                attachment.loadOp = vk::AttachmentLoadOp::eClear;
                // Colour has to survive the pass to be presented; depth is cleared at the start of
                // each pass, so its contents may be dropped at the end.
                attachment.storeOp = depth ? vk::AttachmentStoreOp::eDontCare : vk::AttachmentStoreOp::eStore;
                attachment.stencilLoadOp = vk::AttachmentLoadOp::eDontCare;
                attachment.stencilStoreOp = vk::AttachmentStoreOp::eDontCare;
                // An undefined initial layout lets the driver discard the old contents, which is
                // fine because both attachments are cleared. Together with finalLayout it makes
                // the render pass do the layout changes, so tvrPresentFrame needs no barrier of
                // its own.
                attachment.initialLayout = vk::ImageLayout::eUndefined;
                attachment.finalLayout =
                    depth ? vk::ImageLayout::eDepthStencilAttachmentOptimal : vk::ImageLayout::ePresentSrcKHR;
                attachments.descriptions.push_back(attachment);
                const uint32_t index = static_cast<uint32_t>(attachments.descriptions.size() - 1);
                if (depth)
                    attachments.depthReferences.emplace_back(index, vk::ImageLayout::eDepthStencilAttachmentOptimal);
                else
                    attachments.colorReferences.emplace_back(index, vk::ImageLayout::eColorAttachmentOptimal);
            }
            // Vulkan matches clear values to attachments by number, and tvrStartRecordingCommands
            // passes this vector on as it is, so it must be filled in the same order as the
            // descriptions.
            state.clearValues[i].push_back(details.clearValue);
        }
    }
    return attachments;
}

// The result serves as a fingerprint of the render pass: buildRenderPass stores it, and
// tvrRecreateSwapchain compares it with the new attachments to decide whether the pass can stay.
std::vector<VkFormat> formatsOf(const RenderPassAttachments& attachments)
{
    std::vector<VkFormat> formats;
    for (const vk::AttachmentDescription& description : attachments.descriptions)
        formats.push_back(static_cast<VkFormat>(description.format));
    return formats;
}

// Besides the pass itself this sets hasDepth, attachmentFormats and frameStartWaitStages, which
// have to change together with it. Assigning the new pass destroys the one held before, so the
// device must no longer be using it.
void buildRenderPass(TavrinState& state, const RenderPassAttachments& attachments)
{
    const vk::Device device(state.device);
    state.hasDepth = !attachments.depthReferences.empty();
    state.attachmentFormats = formatsOf(attachments);

    vk::SubpassDescription subpass;
    subpass.pipelineBindPoint = vk::PipelineBindPoint::eGraphics;
    subpass.setColorAttachments(attachments.colorReferences);
    subpass.pDepthStencilAttachment = state.hasDepth ? &attachments.depthReferences.front() : nullptr;

    using Stage = vk::PipelineStageFlagBits;
    using Access = vk::AccessFlagBits;
    // Makes transfer writes submitted earlier, such as uploads, visible to fragment shaders and
    // colour output in this pass without a barrier from the caller. Shader stages before the
    // fragment shader are not covered.
    vk::SubpassDependency incoming;
    incoming.srcSubpass = VK_SUBPASS_EXTERNAL;
    incoming.dstSubpass = 0;
    incoming.srcStageMask = Stage::eTransfer;
    incoming.dstStageMask = Stage::eFragmentShader | Stage::eColorAttachmentOutput;
    incoming.srcAccessMask = Access::eTransferWrite;
    incoming.dstAccessMask = Access::eShaderRead | Access::eColorAttachmentWrite;
    // Depth is cleared and tested in the early tests and may be written in the late ones, so both
    // stages stand on both sides. Otherwise this pass could clear a depth image while an earlier
    // pass is still writing to it.
    if (state.hasDepth) {
        incoming.srcStageMask |= Stage::eEarlyFragmentTests | Stage::eLateFragmentTests;
        incoming.dstStageMask |= Stage::eEarlyFragmentTests | Stage::eLateFragmentTests;
        incoming.srcAccessMask |= Access::eDepthStencilAttachmentWrite;
        incoming.dstAccessMask |= Access::eDepthStencilAttachmentRead | Access::eDepthStencilAttachmentWrite;
    }
    // Nothing later in the queue needs the colour writes made visible, hence no destination
    // access: the semaphore that tvrPresentFrame signals takes care of presentation.
    vk::SubpassDependency outgoing;
    outgoing.srcSubpass = 0;
    outgoing.dstSubpass = VK_SUBPASS_EXTERNAL;
    outgoing.srcStageMask = Stage::eColorAttachmentOutput;
    outgoing.dstStageMask = Stage::eBottomOfPipe;
    outgoing.srcAccessMask = Access::eColorAttachmentWrite;
    // tvrAcquireNextFrame waits for the acquired image at exactly these stages: fragment shader
    // and colour output, plus both depth test stages when there is depth. Deriving them here keeps
    // that wait in step with the dependency.
    state.frameStartWaitStages = static_cast<VkPipelineStageFlags>(incoming.dstStageMask);

    const std::array<vk::SubpassDependency, 2> dependencies{incoming, outgoing};
    vk::RenderPassCreateInfo renderPassInfo;
    renderPassInfo.setAttachments(attachments.descriptions);
    renderPassInfo.setSubpasses(subpass);
    renderPassInfo.setDependencies(dependencies);
    state.renderPass = device.createRenderPassUnique(renderPassInfo);
}

// Needs the render pass and the views to exist already. The views go in attachment order, as
// attachmentsOf listed them, and framebuffer i belongs to swapchain image i.
void buildFramebuffers(TavrinState& state)
{
    const vk::Device device(state.device);
    state.framebuffers.clear();
    for (size_t i = 0; i < state.swapchainImages.size(); ++i) {
        std::vector<vk::ImageView> views(state.imageViews[i].begin(), state.imageViews[i].end());
        vk::FramebufferCreateInfo framebufferInfo;
        framebufferInfo.renderPass = *state.renderPass;
        framebufferInfo.setAttachments(views);
        framebufferInfo.width = state.extent.width;
        framebufferInfo.height = state.extent.height;
        framebufferInfo.layers = 1;
        state.framebuffers.push_back(device.createFramebufferUnique(framebufferInfo));
    }
    // -1 means that no frame is using the image; tvrAcquireNextFrame waits only for entries of 0
    // or more. Refilling the list here also fits it to a new number of images.
    state.imagesInFlight.assign(state.framebuffers.size(), -1);
}

// The caller must have waited for the device first. Framebuffers go before the views they refer
// to. The images themselves belong to the swapchain and are left alone.
void destroyViewsAndFramebuffers(TavrinState& state)
{
    const vk::Device device(state.device);
    state.framebuffers.clear();
    for (std::vector<VkImageView>& views : state.imageViews) {
        for (VkImageView& view : views) {
            device.destroyImageView(view);
            view = VK_NULL_HANDLE;
        }
    }
    state.imageViews.clear();
    state.clearValues.clear();
}

// On a rebuild the assignment destroys the previous semaphores, so the device has to be idle. Both
// new ones start unsignalled, as the next acquire requires.
void createFrameSemaphores(TavrinState& state)
{
    const vk::Device device(state.device);
    state.imageAvailable = device.createSemaphoreUnique({});
    state.renderFinished = device.createSemaphoreUnique({});
}

}  // namespace

TavrinState& tvrState()
{
    // Created on first use and never deleted, so the Vulkan handles in it are not released by
    // static destructors at exit, when the device may already be gone. tvrDestroyFramework is what
    // releases them. It also means that setters such as tvrSetCacheFolder work before the
    // framework is initialised.
    static TavrinState* state = new TavrinState();
    return *state;
}

const char** tvrListRequiredInstanceExtensions(uint32_t* count)
{
    // Static, so the returned pointer stays valid and the caller must not free it. This is the
    // extension that createValidationMessageHook looks for.
    static const char* extensions[] = {VK_EXT_DEBUG_UTILS_EXTENSION_NAME};
    *count = 1;
    return extensions;
}

// All checks run before the state is touched. After that each step needs the ones before it:
// views, render pass, framebuffers, then shader compiler and pipeline cache, then the built-in
// pipeline. The cache folder is read on the way, so tvrSetCacheFolder has to be called earlier to
// have an effect. The function returns true whenever it returns.
bool tvrInitFramework(VkInstance instance, VkSurfaceKHR surface, VkPhysicalDevice physicalDevice, VkDevice device,
                      VkQueue queue, const TvrSwapchainConfig& config, uint32_t queueFamilyIndex)
{
    validateConfiguration(instance, surface, physicalDevice, device, queue, config, "tvrInitFramework");
    validateAgainstSwapchain(device, config, "tvrInitFramework");
    validateQueueFamily(physicalDevice, device, queue, queueFamilyIndex);

    TavrinState& state = tvrState();
    state.instance = instance;
    state.surface = surface;
    state.physicalDevice = physicalDevice;
    state.device = device;
    state.queue = queue;
    state.queueFamilyIndex = queueFamilyIndex;
    state.swapchain = config.swapchainHandle;
    state.swapchainOutOfDate = false;
    state.extent = config.imageExtent;
    state.swapchainImages = config.swapchainImages;

    createValidationMessageHook(state);
    warnOnExtentMismatch(state);
    // buildViews runs first as the argument, and its temporary result lives until buildRenderPass
    // returns, which keeps the pointers into it valid.
    buildRenderPass(state, buildViews(state));
    buildFramebuffers(state);

    const vk::Device vkDevice(device);
    createFrameSemaphores(state);
    // Starts signalled, because the first tvrAcquireNextFrame waits on it before anything was
    // submitted; unsignalled, that wait would never end.
    state.frameFence = vkDevice.createFenceUnique({vk::FenceCreateFlagBits::eSignaled});
    // tvrAcquireNextFrame counts up before it does anything else, so the first frame has number 0.
    state.frameNumber = -1;
    state.currentSyncSlot = -1;
    state.currentImageIndex = 0;

    tvrInitShaderCompiler();
    tvrCreatePipelineCache(state);
    TvrPipelineDescription builtIn;
    builtIn.vertexShader = kBuiltInVertexShader;
    builtIn.fragmentShader = kBuiltInFragmentShader;
    // Stride 12 is three 4-byte floats, one tightly packed vec3, read by the built-in vertex
    // shader at location 0 from offset 0.
    builtIn.vertexBindings = {{0, 12, VK_VERTEX_INPUT_RATE_VERTEX}};
    builtIn.vertexAttributes = {{0, 0, VK_FORMAT_R32G32B32_SFLOAT, 0}};
    state.builtInPipeline = tvrBuildGraphicsPipeline(builtIn, true);

    // Transient suits the way frames are recorded: tvrStartRecordingCommands allocates a new
    // buffer each time and frees old ones. The pool lacks the reset flag, so a single command
    // buffer cannot be reset and recorded again.
    state.commandPool =
        vkDevice.createCommandPoolUnique({vk::CommandPoolCreateFlagBits::eTransient, state.queueFamilyIndex});

    // Set last, so the frame functions and tvrRecreateSwapchain refuse to run if anything above
    // threw.
    state.initialized = true;
    return true;
}

// Must follow tvrInitFramework while the device and instance still exist; both remain the caller's
// to destroy, as does the swapchain. Waiting for idle comes first, since everything released below
// could still be in use by the last frame.
void tvrDestroyFramework()
{
    TavrinState& state = tvrState();
    const vk::Device device(state.device);
    device.waitIdle();
    state.initialized = false;

    // The command buffers are freed back into their pool, so they have to go before it.
    state.commandBuffers.clear();
    state.layoutRegistry.clear();
    state.commandPool.reset();

    // A pipeline superseded by hot reload in the last frames must not outlive the device.
    tvrProcessDeferredPipelineDestruction(true);
    if (state.builtInPipeline != VK_NULL_HANDLE) {
        device.destroyPipeline(state.builtInPipeline);
        state.builtInPipeline = VK_NULL_HANDLE;
    }
    // Needs the device, and comes after the last pipeline was built, so the saved data includes
    // what this run added.
    tvrSaveAndDestroyPipelineCache(state);
    tvrFinalizeShaderCompiler();
    // The caller disposes of its pipelines before this; what is left in these tables would only
    // point at objects of a device that is about to go.
    state.knownPipelines.clear();
    state.replacements.clear();

    state.imagesInFlight.clear();
    state.frameFence.reset();
    state.renderFinished.reset();
    state.imageAvailable.reset();

    // Framebuffers were made for the render pass, so they go before it.
    destroyViewsAndFramebuffers(state);
    state.renderPass.reset();
    state.attachmentFormats.clear();

    // Destroyed last, so that validation messages about the teardown above are still printed. The
    // handle is null when the instance had no debug utils, and then there is no destroy function
    // to call either.
    if (state.messenger != VK_NULL_HANDLE) {
        vk::Instance(state.instance).destroyDebugUtilsMessengerEXT(state.messenger, nullptr, state.instanceDispatch);
        state.messenger = VK_NULL_HANDLE;
    }
}

// Raised by tvrAcquireNextFrame when no image could be had, and by tvrPresentFrame when the
// swapchain is out of date or suboptimal. It stays raised until tvrRecreateSwapchain or a new
// tvrInitFramework clears it.
bool tvrSwapchainOutOfDate() { return tvrState().swapchainOutOfDate; }

// Call it between frames, with a swapchain the caller has already created. Device, queue, command
// pool and frame fence are kept. The old swapchain is only forgotten here, not destroyed.
void tvrRecreateSwapchain(const TvrSwapchainConfig& config)
{
    TavrinState& state = tvrState();
    if (!state.initialized) tvrFatalExit(kNotInitializedForUse);
    validateConfiguration(state.instance, state.surface, state.physicalDevice, state.device, state.queue, config,
                          "tvrRecreateSwapchain");
    validateAgainstSwapchain(state.device, config, "tvrRecreateSwapchain");

    // Nothing may still use the old views, framebuffers or semaphores.
    vk::Device(state.device).waitIdle();
    destroyViewsAndFramebuffers(state);
    state.swapchain = config.swapchainHandle;
    state.extent = config.imageExtent;
    state.swapchainImages = config.swapchainImages;

    // A plain resize, say 1280x720 to 1920x1080 with the same formats, keeps the render pass and
    // all pipelines, because viewport and scissor are set anew for each recording. A changed
    // format, or depth appearing or vanishing, takes the branch below.
    const RenderPassAttachments attachments = buildViews(state);
    const bool samePass =
        formatsOf(attachments) == state.attachmentFormats && attachments.depthReferences.empty() == !state.hasDepth;
    if (!samePass) {
        // Pipelines are made for a render pass of these formats: they are rebuilt for the new one.
        state.renderPass.reset();
        // The new pass has to be in the state before the pipelines are reloaded, since they are to
        // be built against it.
        buildRenderPass(state, attachments);
        tvrReloadKnownPipelines();
    }
    buildFramebuffers(state);
    // An acquire or present that failed may leave a semaphore signalled or waited on for good.
    createFrameSemaphores(state);
    // No image of the new swapchain has been acquired yet, so 0 is just a valid index.
    // suboptimalImage has to be cleared too, or a leftover value would describe an image of the
    // old swapchain.
    state.currentImageIndex = 0;
    state.swapchainOutOfDate = false;
    state.suboptimalImage = false;
}

// -1 between tvrInitFramework and the first acquire. Frames skipped for an out-of-date swapchain
// count as well.
int64_t tvrCurrentFrameNumber() { return tvrState().frameNumber; }
// Includes finished buffers not yet freed. tvrStartRecordingCommands trims to the number of
// framebuffers and then adds one, so with 3 framebuffers this levels off at 4.
size_t tvrRecordedCommandBufferCount() { return tvrState().commandBuffers.size(); }
size_t tvrPendingPipelineDestructionCount() { return tvrState().deferredDestruction.size(); }
size_t tvrPipelineLayoutCount() { return tvrState().layoutRegistry.size(); }
// After an acquire that found the swapchain out of date, this is still the index from before.
uint32_t tvrCurrentSwapchainImageIndex() { return tvrState().currentImageIndex; }
// The handle changes when tvrRecreateSwapchain builds a new pass, so fetch it again after a
// recreation instead of keeping a copy.
VkRenderPass tvrRenderPass() { return *tvrState().renderPass; }
