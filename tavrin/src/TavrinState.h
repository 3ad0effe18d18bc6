#pragma once
// The framework's one module-level state, shared by its source files and by nothing else.
//
// It lives on the heap and is never freed: a process that ends without tvrDestroyFramework (a
// fatal exit, a failing test) must not run Vulkan destructors against a device that is gone.
#include <atomic>
#include <deque>
#include <ostream>
#include <string>
#include <unordered_map>
#include <vector>

#include <vulkan/vulkan.hpp>

#include "tavrin/Tavrin.h"

struct GLFWwindow;

struct TvrPipelineLayouts {
    vk::UniqueDescriptorSetLayout setLayout;
    vk::UniquePipelineLayout pipelineLayout;  // declared last: released first
};

// What hot reload needs to rebuild a pipeline: the description with its own copies of the
// shader strings (the caller's pointers may be gone by the time F5 is pressed).
struct TvrKnownPipeline {
    bool fromMemory = false;
    std::string vertexShader;
    std::string fragmentShader;
    TvrPipelineDescription description;
};

struct TvrDeferredPipeline {
    VkPipeline pipeline = VK_NULL_HANDLE;
    int64_t frameNumber = 0;  // destroyed by the first acquire that finds the frame number past this
};

struct TvrHotReloadKey {
    GLFWwindow* window = nullptr;
    int key = 0;
    int modifiers = 0;
    void (*previousCallback)(GLFWwindow*, int, int, int, int) = nullptr;
};

// The memory behind a framework buffer (freed when the entry goes) and the size the buffer was
// created with, which bounds every copy into it.
struct TvrBufferMemory {
    vk::UniqueDeviceMemory memory;
    VkDeviceSize bufferSize = 0;
};

struct TavrinState {
    bool initialized = false;

    VkInstance instance = VK_NULL_HANDLE;
    VkSurfaceKHR surface = VK_NULL_HANDLE;
    VkPhysicalDevice physicalDevice = VK_NULL_HANDLE;
    VkDevice device = VK_NULL_HANDLE;
    VkQueue queue = VK_NULL_HANDLE;
    uint32_t queueFamilyIndex = 0;  // the family the command pool is made for
    VkSwapchainKHR swapchain = VK_NULL_HANDLE;
    bool swapchainOutOfDate = false;  // an acquire or present asked for a new swapchain
    bool suboptimalImage = false;     // this frame's image was acquired suboptimal
    VkExtent2D extent = {0, 0};
    std::vector<TvrSwapchainFramebufferComposition> swapchainImages;

    vk::DispatchLoaderDynamic instanceDispatch;  // serves the debug-utils functions only
    VkDebugUtilsMessengerEXT messenger = VK_NULL_HANDLE;

    std::vector<std::vector<VkImageView>> imageViews;    // per swapchain image: colour, then depth
    std::vector<std::vector<VkClearValue>> clearValues;  // same order as the views
    std::vector<VkFormat> attachmentFormats;             // the render pass's attachments, colour then depth
    bool hasDepth = false;
    VkPipelineStageFlags frameStartWaitStages = 0;

    vk::UniqueRenderPass renderPass;
    std::vector<vk::UniqueFramebuffer> framebuffers;

    vk::UniqueSemaphore imageAvailable;
    vk::UniqueSemaphore renderFinished;
    vk::UniqueFence frameFence;
    std::vector<int32_t> imagesInFlight;  // per framebuffer: sync slot whose fence covers it, -1 none
    int64_t frameNumber = -1;
    int32_t currentSyncSlot = -1;
    uint32_t currentImageIndex = 0;

    vk::UniqueCommandPool commandPool;
    std::deque<vk::UniqueCommandBuffer> commandBuffers;  // back = active

    VkPipeline builtInPipeline = VK_NULL_HANDLE;

    std::unordered_map<VkPipeline, TvrPipelineLayouts> layoutRegistry;
    std::unordered_map<VkPipeline, TvrKnownPipeline> knownPipelines;
    std::unordered_map<VkPipeline, VkPipeline> replacements;  // handle given out -> pipeline in use
    std::deque<TvrDeferredPipeline> deferredDestruction;
    TvrHotReloadKey hotReloadKey;

    std::unordered_map<VkBuffer, TvrBufferMemory> bufferMemory;
    std::unordered_map<VkImage, vk::UniqueDeviceMemory> imageMemory;

    // Between runs: empty folder, nothing kept. The pipeline cache outlives every pipeline built
    // with it; the data it started from is kept so an unchanged cache is not written again.
    std::string cacheFolder;
    vk::UniquePipelineCache pipelineCache;
    std::string pipelineCacheDataAtStart;
    std::atomic<size_t> shaderCompilations = 0;  // a pipeline batch's thread compiles too
};

TavrinState& tvrState();

// Shared between the framework's source files.
inline constexpr const char* kNotInitializedForUse =
    "Framework not initialized. Ensure to invoke tvrInitFramework beforehand!";
inline constexpr const char* kNotInitializedForDestruction =
    "Framework not initialized. Ensure to not invoke tvrDestroyFramework beforehand!";

// Builds a pipeline for the framework's render pass; null when a shader did not compile. Without
// `reuseCachedShaders` every stage is compiled (and the cache still receives the result).
VkPipeline tvrBuildGraphicsPipeline(const TvrPipelineDescription& description, bool fromMemory,
                                    bool reuseCachedShaders = true);
// Destroys a pipeline and forgets every deferred or replacement entry that points at it.
void tvrDestroyPipelineInternally(VkPipeline pipeline);
// Destroys the queued pipelines whose frame is over, with their layouts; with `everything`, all
// of them.
void tvrProcessDeferredPipelineDestruction(bool everything);
// Sends the calling thread's console lines (tvrConsole) to `stream`; null: standard output again.
void tvrRedirectConsoleOfThisThread(std::ostream* stream);
void tvrInitShaderCompiler();
void tvrFinalizeShaderCompiler();
// The pipeline cache from the cache folder's file when that holds data for this device, else
// empty; written back (when it changed) before it is destroyed.
void tvrCreatePipelineCache(TavrinState& state);
void tvrSaveAndDestroyPipelineCache(TavrinState& state);
