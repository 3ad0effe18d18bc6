#pragma once
// Reading pictures and buffers back from the GPU: the last presented frame as a PNG file for
// automatic tests (--filename), and the same read-back for the GPU tests.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <vulkan/vulkan_core.h>

#include "tavrin/Tavrin.h"

// A presented swapchain image and what copying it needs to know. A read-back makes and frees its
// own staging buffer and command pool on the device it is given.
struct FrameCaptureSource {
    VkImage image = VK_NULL_HANDLE;  // a swapchain image in PRESENT_SRC layout
    VkImageUsageFlags usage = 0;     // the image's usage: copying needs TRANSFER_SRC
    VkFormat format = VK_FORMAT_UNDEFINED;
    VkExtent2D extent = {0, 0};
};

// Reorders tightly packed 4-byte pixels of `format` into R, G, B, A in place; false (pixels
// untouched) for a format that is not 8 bits per channel RGBA or BGRA.
bool swizzleToRgba(VkFormat format, std::vector<uint8_t>& pixels);

// Runs `record` (which copies into the staging buffer it is given) and returns the buffer's first
// `byteCount` bytes. Call with the queue idle. On failure returns false with `problem` set.
bool readBackToHost(const TvrDeviceHandles& gpu, VkDeviceSize byteCount,
                    const std::function<void(VkCommandBuffer, VkBuffer staging)>& record, std::vector<uint8_t>& bytes,
                    std::string& problem);
// The image as RGBA8, rows top to bottom, left in PRESENT_SRC again. Call with the queue idle.
bool readImageAsRgba(const TvrDeviceHandles& gpu, const FrameCaptureSource& source, std::vector<uint8_t>& rgba,
                     std::string& problem);

// A frame's pixels, read after its commands were submitted and before it was presented: once
// presented, the image belongs to the presentation engine and may not be read any more.
struct CapturedFrame {
    bool taken = false;  // false: nothing was captured (no frame drawn, or the read-back failed)
    std::vector<uint8_t> rgba;
    VkExtent2D extent = {0, 0};
    std::string problem;  // why the read-back failed, when it did
};

// Waits for the queue to go idle, then reads the source image (submitted, not yet presented).
CapturedFrame captureFrame(const TvrDeviceHandles& gpu, const FrameCaptureSource& source);
// Writes the captured frame as an opaque RGBA PNG. Reports what went wrong (nothing captured, a
// failed read-back, a file that cannot be written) and returns false on any failure.
bool writeCapturedFramePng(const CapturedFrame& frame, const std::string& path);
