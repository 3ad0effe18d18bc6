#pragma once
// Tavrin: our thin layer over Vulkan.
//
// The application creates instance, surface, device, queue and swapchain itself and hands them to
// tvrInitFramework together with a description of every swapchain image. Tavrin then owns the
// image views, the render pass, the framebuffers, one frame's worth of synchronisation, a
// transient command pool, host-coherent buffers and device-local images (tracked by handle), and
// graphics pipelines compiled from GLSL at run time with hot reload, and what is worth keeping
// between runs (compiled shaders, the pipeline cache) in a folder the application names.
//
// There is exactly one framework state per process (module-level storage); everything runs on
// the application's one thread, except the building of a pipeline batch (see TvrPipelineBatch).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <vulkan/vulkan_core.h>

struct GLFWwindow;

// ---- Lifecycle and swapchain set-up ----------------------------------------------------------

// The device the application brought up, in one record that whoever needs the device borrows by
// reference. Its owner (the bring-up) creates and destroys every handle in it.
struct TvrDeviceHandles {
    VkInstance instance = VK_NULL_HANDLE;
    VkPhysicalDevice physicalDevice = VK_NULL_HANDLE;
    uint32_t queueFamilyIndex = 0;  // graphics and present
    VkDevice device = VK_NULL_HANDLE;
    VkQueue queue = VK_NULL_HANDLE;  // queue 0 of queueFamilyIndex
};

struct TvrSwapchainImageDetails {
    VkImage imageHandle = VK_NULL_HANDLE;  // not owned by the framework
    VkFormat imageFormat = VK_FORMAT_UNDEFINED;
    VkImageUsageFlags imageUsage = 0;  // DEPTH_STENCIL_ATTACHMENT marks a depth attachment
    VkClearValue clearValue = {};
};

struct TvrSwapchainFramebufferComposition {
    TvrSwapchainImageDetails colorAttachmentImageDetails;  // mandatory: the swapchain image
    TvrSwapchainImageDetails depthAttachmentImageDetails;  // null imageHandle: no depth
};

struct TvrSwapchainConfig {
    VkSwapchainKHR swapchainHandle = VK_NULL_HANDLE;
    VkExtent2D imageExtent = {0, 0};
    std::vector<TvrSwapchainFramebufferComposition> swapchainImages;  // swapchain image order
};

// Always one name: "VK_EXT_debug_utils".
const char** tvrListRequiredInstanceExtensions(uint32_t* count);

// Validates the configuration (fatal exit with the first failure's message before anything is
// created), then builds views, render pass, framebuffers, sync objects, the debug messenger
// (skipped when the instance lacks debug utils), the built-in pipeline and the command pool.
// `queue` must be queue 0 of `queueFamilyIndex`, the family the command pool is made for; the
// configuration must hold one composition per swapchain image, in the swapchain's order.
bool tvrInitFramework(VkInstance instance, VkSurfaceKHR surface, VkPhysicalDevice physicalDevice, VkDevice device,
                      VkQueue queue, const TvrSwapchainConfig& config, uint32_t queueFamilyIndex = 0);
void tvrDestroyFramework();

// True once the swapchain needs renewing (a window resized by the system, a display change):
// set by an acquire that found it out of date, in which case no image was acquired and the frame
// is skipped (nothing recorded, submitted or presented), or by a present that found it out of
// date or suboptimal. The application then makes a new swapchain (and everything sized by it)
// and hands it over with tvrRecreateSwapchain, which clears the flag.
bool tvrSwapchainOutOfDate();
// Takes over a new swapchain: waits for the device, rebuilds the image views, framebuffers,
// per-image state and synchronisation objects for `config` (validated as tvrInitFramework does).
// The render pass stays the same object while the attachment formats do, so pipelines and
// anything else built for it stay valid; otherwise it is rebuilt and the pipelines with it.
// Call while the old swapchain and its images still exist; destroy them afterwards.
void tvrRecreateSwapchain(const TvrSwapchainConfig& config);

// ---- Caches kept between runs --------------------------------------------------------------------

// The folder for compiled shaders and the Vulkan pipeline cache; empty (the default) keeps nothing.
// Set it before tvrInitFramework. A shader whose source and included files read as they did when
// it was compiled is not compiled again; anything missing, unreadable, corrupt or stale in the
// folder is ignored and written anew, and a folder that cannot be written costs only the time of
// compiling again. Hot reload always compiles (and stores what it compiled).
void tvrSetCacheFolder(const std::string& folder);
// The pipeline cache every framework pipeline is built with, for the application's own pipelines
// too (null outside tvrInitFramework ... tvrDestroyFramework, which writes it back).
VkPipelineCache tvrPipelineCache();

// ---- Memory, buffers and images --------------------------------------------------------------

VkBuffer tvrCreateHostCoherentBufferWithBackingMemory(VkDeviceSize size, VkBufferUsageFlags usage);
VkBuffer tvrCreateHostCoherentBufferWithData(const void* data, VkDeviceSize size, VkBufferUsageFlags usage);
void tvrCopyDataIntoHostCoherentBuffer(VkBuffer buffer, VkDeviceSize offset, const void* data, VkDeviceSize size);
void tvrCopyDataIntoHostCoherentBuffer(VkBuffer buffer, const void* data, VkDeviceSize size);
void tvrDestroyHostCoherentBufferAndItsBackingMemory(VkBuffer buffer);
VkImage tvrCreateDeviceLocalImageWithBackingMemory(VkPhysicalDevice physicalDevice, VkDevice device, uint32_t width,
                                                   uint32_t height, VkFormat format, VkImageUsageFlags usage);
void tvrDestroyImageAndItsBackingMemory(VkImage image);
VkDeviceMemory tvrAllocateMemoryForRequirements(VkDeviceSize size, const VkMemoryRequirements& requirements,
                                                VkMemoryPropertyFlags properties);

// The one memory-type search, a pure function: the lowest type allowed by typeBits whose property
// flags hold every bit of `required`, or -1 when none does. Every bit, because mapping memory that
// is not HOST_VISIBLE crashes and writing to memory that is not HOST_COHERENT needs flushes nobody
// makes. The lowest, because Vulkan lists a type with fewer extra properties, or the faster of two
// alike, first.
int32_t tvrFindMemoryTypeIndex(const VkPhysicalDeviceMemoryProperties& properties, uint32_t typeBits,
                               VkMemoryPropertyFlags required);

// ---- Shaders and graphics pipelines ----------------------------------------------------------

struct TvrPipelineDescription {
    const char* vertexShader = nullptr;    // file path, or GLSL source when created from memory
    const char* fragmentShader = nullptr;  // likewise
    std::vector<VkVertexInputBindingDescription> vertexBindings;
    std::vector<VkVertexInputAttributeDescription> vertexAttributes;
    VkPolygonMode rasterPolygonMode = VK_POLYGON_MODE_FILL;
    VkCullModeFlags rasterCullMode = VK_CULL_MODE_NONE;
    std::vector<VkDescriptorSetLayoutBinding> setLayoutBindings;  // set 0, the only set
    bool alphaBlending = false;
};

// A shader file may `#include "path"` (with GL_GOOGLE_include_directive), resolved relative to
// the including file and read again at every reload. A file that cannot be read or does not
// compile is reported; creation then exits fatally, a reload keeps the pipeline it has.
VkPipeline tvrCreateGraphicsPipeline(const TvrPipelineDescription& description, bool fromMemory = false);
void tvrDisposeGraphicsPipeline(VkPipeline pipeline);
// Both follow hot-reload replacements: always pass the handle tvrCreateGraphicsPipeline returned.
void tvrCmdBindPipeline(VkCommandBuffer commandBuffer, VkPipelineBindPoint bindPoint, VkPipeline pipeline);
void tvrBindDescriptorSetToPipeline(VkDescriptorSet descriptorSet, VkPipeline pipeline);
// Installs a key callback that reloads every known pipeline on release of `key` with exactly
// `modifiers`, then forwards every event to the callback it replaced.
void tvrWatchHotReloadKey(GLFWwindow* window, int key, int modifiers);
void tvrReloadKnownPipelines();

// A software rasteriser takes tens of milliseconds to build a pipeline. A batch builds pipelines
// from files on a thread of its own while the caller goes on setting up; finishing it waits for
// that thread and makes them known as tvrCreateGraphicsPipeline would. Meanwhile the caller's
// standard output is held back, and the console then shows the batch's lines before the caller's:
// what it would show had the pipelines been built first. Until the batch is finished, only the
// calling thread uses the framework and nothing else builds pipelines.
class TvrPipelineBatch {
public:
    TvrPipelineBatch();
    TvrPipelineBatch(TvrPipelineBatch&&) noexcept;
    // An unfinished batch, when destroyed or assigned over, waits for its thread, destroys what it
    // built and prints what it held.
    TvrPipelineBatch& operator=(TvrPipelineBatch&&) noexcept;
    ~TvrPipelineBatch();

    struct Work;
    std::unique_ptr<Work> work;
};
TvrPipelineBatch tvrStartGraphicsPipelines(const std::vector<TvrPipelineDescription>& descriptions);
// The pipelines in the order of their descriptions. When one does not build, the batch stops
// there and finishing exits fatally, as tvrCreateGraphicsPipeline does.
std::vector<VkPipeline> tvrFinishGraphicsPipelines(TvrPipelineBatch& batch);

// ---- Frame acquisition, recording and presentation --------------------------------------------

double tvrAcquireNextFrame();  // seconds spent waiting and acquiring
void tvrStartRecordingCommands();
VkCommandBuffer tvrActiveCommandBuffer();
void tvrSubmitRecordedCommands();
void tvrPresentFrame();

// ---- Introspection for tests and tools ---------------------------------------------------------
// Read-only views of the framework state; the game itself does not need them.
int64_t tvrCurrentFrameNumber();
size_t tvrRecordedCommandBufferCount();
size_t tvrPendingPipelineDestructionCount();
// Pipeline layouts (each with its descriptor set layout) held for pipelines: one per pipeline
// alive or disposed of (those stay until the framework ends), the built-in one included; a
// pipeline a reload replaced loses its pair once it is destroyed.
size_t tvrPipelineLayoutCount();
uint32_t tvrCurrentSwapchainImageIndex();
VkRenderPass tvrRenderPass();
size_t tvrShaderCompilationCount();  // shader stages compiled from GLSL in this process (not reused ones)
