#pragma once
// The device's own time for the parts of a frame, from timestamp queries: written into the
// frame's command buffer, read back once the frame has finished (the next frame's acquire waits
// for it). Only while someone looks: a timer that is not started costs the frame nothing.
#include <cstdint>

#include <vulkan/vulkan_core.h>

inline constexpr uint32_t kGpuTimestamps = 3;  // the main pass's start, the scene's end, the HUD's end

struct GpuTimer {
    VkDevice device = VK_NULL_HANDLE;
    VkQueryPool queries = VK_NULL_HANDLE;
    VkCommandPool commandPool = VK_NULL_HANDLE;
    VkCommandBuffer reset = VK_NULL_HANDLE;  // resets every query; recorded once
    double nanosecondsPerTick = 0;
    uint64_t validMask = 0;
    bool written = false;  // this frame's timestamps were written and not yet read
};

// Stays empty (and every call below does nothing) when the queue family has no timestamps.
void createGpuTimer(GpuTimer& timer, VkDevice device, VkPhysicalDevice physicalDevice, uint32_t queueFamilyIndex);
// Before the frame's command buffer is submitted: submits the reset (queue order puts it first).
void resetGpuTimer(GpuTimer& timer, VkQueue queue);
// Into a command buffer after resetGpuTimer's submission in the same frame.
void writeGpuTimestamp(GpuTimer& timer, VkCommandBuffer commandBuffer, uint32_t index);
// The milliseconds between timestamps first and last of the finished frame, negative when there
// are none; call after the frame's fence (before the next reset).
double gpuMilliseconds(const GpuTimer& timer, uint32_t first, uint32_t last);
// Takes the finished frame's timestamps: later reads return nothing until they are written again.
void takeGpuTimestamps(GpuTimer& timer);
void destroyGpuTimer(GpuTimer& timer);  // the device must be idle
