// The framework's side of the cache folder: where it is, and the Vulkan pipeline cache that lives
// from tvrInitFramework to tvrDestroyFramework. Compiled shaders are looked up where they are
// compiled (TavrinPipelines.cpp); the file formats are in CacheFiles.cpp.
#include <optional>
#include <string>

#include <vulkan/vulkan.hpp>

#include "TavrinState.h"
#include "tavrin/CacheFiles.h"
#include "tavrin/Tavrin.h"

void tvrSetCacheFolder(const std::string& folder) { tvrState().cacheFolder = folder; }

VkPipelineCache tvrPipelineCache() { return *tvrState().pipelineCache; }

size_t tvrShaderCompilationCount() { return tvrState().shaderCompilations; }

void tvrCreatePipelineCache(TavrinState& state)
{
    state.pipelineCacheDataAtStart.clear();
    if (!state.cacheFolder.empty()) {
        const std::optional<std::string> bytes = tvrReadCacheFile(tvrPipelineCacheFilePath(state.cacheFolder));
        std::optional<std::string> data = bytes ? tvrDecodePipelineCacheFile(*bytes) : std::nullopt;
        VkPhysicalDeviceProperties properties{};
        vkGetPhysicalDeviceProperties(state.physicalDevice, &properties);
        // Another driver's data, or another version's, is never handed to this one.
        if (data && tvrPipelineCacheHeaderMatches(*data, properties)) state.pipelineCacheDataAtStart = std::move(*data);
    }
    const vk::Device device(state.device);
    vk::PipelineCacheCreateInfo info;
    info.initialDataSize = state.pipelineCacheDataAtStart.size();
    info.pInitialData = state.pipelineCacheDataAtStart.data();
    // A driver may still refuse data that passed the checks: then the run starts empty.
    try {
        state.pipelineCache = device.createPipelineCacheUnique(info);
    } catch (const vk::SystemError&) {
        state.pipelineCacheDataAtStart.clear();
        state.pipelineCache = device.createPipelineCacheUnique({});
    }
}

void tvrSaveAndDestroyPipelineCache(TavrinState& state)
{
    if (!state.pipelineCache) return;
    if (!state.cacheFolder.empty()) {
        size_t size = 0;
        std::string data;
        if (vkGetPipelineCacheData(state.device, *state.pipelineCache, &size, nullptr) == VK_SUCCESS) {
            data.resize(size);
            if (vkGetPipelineCacheData(state.device, *state.pipelineCache, &size, data.data()) != VK_SUCCESS)
                data.clear();
            data.resize(size);
        }
        // A failed write only means the next run builds its pipelines from scratch.
        if (!data.empty() && data != state.pipelineCacheDataAtStart)
            tvrWriteCacheFile(tvrPipelineCacheFilePath(state.cacheFolder), tvrEncodePipelineCacheFile(data));
    }
    state.pipelineCache.reset();
    state.pipelineCacheDataAtStart.clear();
}
