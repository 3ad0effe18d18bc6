/*
 * Times stretches of a frame with timestamp queries and turns tick differences into milliseconds.
 * createGpuTimer fills the handles once; a timed frame then runs resetGpuTimer, the timestamp
 * writes and, after it has finished, gpuMilliseconds. The written flag links them: a submitted
 * reset raises it, writes and reads do nothing without it, and takeGpuTimestamps lowers it. A
 * timer whose creation gave up has no reset buffer, so its flag stays down and nothing is
 * recorded.
 */
#include "render/GpuTimer.h"

#include <vector>

void createGpuTimer(GpuTimer& timer, VkDevice device, VkPhysicalDevice physicalDevice, uint32_t queueFamilyIndex)
{
    uint32_t familyCount = 0;
    vkGetPhysicalDeviceQueueFamilyProperties(physicalDevice, &familyCount, nullptr);
    std::vector<VkQueueFamilyProperties> families(familyCount);
    vkGetPhysicalDeviceQueueFamilyProperties(physicalDevice, &familyCount, families.data());
    VkPhysicalDeviceProperties properties{};
    vkGetPhysicalDeviceProperties(physicalDevice, &properties);
    if (queueFamilyIndex >= familyCount) return;
    const uint32_t validBits = families[queueFamilyIndex].timestampValidBits;
    if (validBits == 0 || properties.limits.timestampPeriod <= 0.0f) return;

    VkQueryPoolCreateInfo queryInfo{};
    queryInfo.sType = VK_STRUCTURE_TYPE_QUERY_POOL_CREATE_INFO;
    queryInfo.queryType = VK_QUERY_TYPE_TIMESTAMP;
    queryInfo.queryCount = kGpuTimestamps;
    VkCommandPoolCreateInfo poolInfo{};
    poolInfo.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
    poolInfo.queueFamilyIndex = queueFamilyIndex;
    // Stored before the first handle is made, because destroyGpuTimer cleans up a half-built timer
    // through it.
    timer.device = device;
    // The overlay is a developer's aid: without it the game goes on, reported by its absence.
    if (vkCreateQueryPool(device, &queryInfo, nullptr, &timer.queries) != VK_SUCCESS) return;
    if (vkCreateCommandPool(device, &poolInfo, nullptr, &timer.commandPool) != VK_SUCCESS) {
        destroyGpuTimer(timer);
        return;
    }
    VkCommandBufferAllocateInfo allocateInfo{};
    allocateInfo.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
    allocateInfo.commandPool = timer.commandPool;
    allocateInfo.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    allocateInfo.commandBufferCount = 1;
    // No one-time flag: the same recording is submitted again for later frames, each time after
    // its last submission has finished.
    VkCommandBufferBeginInfo beginInfo{};
    beginInfo.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    if (vkAllocateCommandBuffers(device, &allocateInfo, &timer.reset) != VK_SUCCESS ||
        vkBeginCommandBuffer(timer.reset, &beginInfo) != VK_SUCCESS) {
        destroyGpuTimer(timer);
        return;
    }
    vkCmdResetQueryPool(timer.reset, timer.queries, 0, kGpuTimestamps);
    if (vkEndCommandBuffer(timer.reset) != VK_SUCCESS) {
        destroyGpuTimer(timer);
        return;
    }
    timer.nanosecondsPerTick = properties.limits.timestampPeriod;
    // A shift by 64 would be undefined, so full-width counters get all ones directly; 36 valid
    // bits give 2^36 - 1.
    timer.validMask = validBits >= 64 ? ~uint64_t{0} : (uint64_t{1} << validBits) - 1;
}

void resetGpuTimer(GpuTimer& timer, VkQueue queue)
{
    if (timer.reset == VK_NULL_HANDLE) return;
    VkSubmitInfo submitInfo{};
    submitInfo.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    submitInfo.commandBufferCount = 1;
    submitInfo.pCommandBuffers = &timer.reset;
    timer.written = false;
    // unchecked: a failed reset only means no GPU times in this frame.
    if (vkQueueSubmit(queue, 1, &submitInfo, VK_NULL_HANDLE) == VK_SUCCESS) timer.written = true;
}

void writeGpuTimestamp(GpuTimer& timer, VkCommandBuffer commandBuffer, uint32_t index)
{
    if (!timer.written || index >= kGpuTimestamps) return;
    // The first stamp is taken as early as possible, the later ones once the commands before them
    // have finished, so the differences cover whole stretches of work.
    const VkPipelineStageFlagBits stage =
        index == 0 ? VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT : VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT;
    vkCmdWriteTimestamp(commandBuffer, stage, timer.queries, index);
}

double gpuMilliseconds(const GpuTimer& timer, uint32_t first, uint32_t last)
{
    if (!timer.written || first >= kGpuTimestamps || last >= kGpuTimestamps) return -1;
    // All three are fetched together, so one missing stamp makes the whole read fail, whichever
    // two were asked for.
    uint64_t ticks[kGpuTimestamps] = {};
    // Without WAIT: a frame not yet finished (it always is after the next acquire) gives nothing.
    if (vkGetQueryPoolResults(timer.device, timer.queries, 0, kGpuTimestamps, sizeof(ticks), ticks, sizeof(uint64_t),
                              VK_QUERY_RESULT_64_BIT) != VK_SUCCESS)
        return -1;
    // Masking after the subtraction survives a counter that wraps: with 8 valid bits, 250 to 4
    // gives 10 ticks, not a huge number.
    const uint64_t elapsed = ((ticks[last] & timer.validMask) - (ticks[first] & timer.validMask)) & timer.validMask;
    return static_cast<double>(elapsed) * timer.nanosecondsPerTick / 1.0e6;
}

void takeGpuTimestamps(GpuTimer& timer) { timer.written = false; }

void destroyGpuTimer(GpuTimer& timer)
{
    // The reset buffer goes with its pool.
    if (timer.commandPool != VK_NULL_HANDLE) vkDestroyCommandPool(timer.device, timer.commandPool, nullptr);
    if (timer.queries != VK_NULL_HANDLE) vkDestroyQueryPool(timer.device, timer.queries, nullptr);
    timer = GpuTimer{};
}
