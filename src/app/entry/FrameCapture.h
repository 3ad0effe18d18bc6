#pragma once
// Writing the last presented frame to a PNG file for automatic tests (--filename).
#include <cstdint>
#include <string>
#include <vector>

#include <vulkan/vulkan_core.h>

// Where the presented image lives and how to reach it.
struct FrameCaptureSource {
    VkPhysicalDevice physicalDevice = VK_NULL_HANDLE;
    VkDevice device = VK_NULL_HANDLE;
    VkQueue queue = VK_NULL_HANDLE;
    uint32_t queueFamilyIndex = 0;
    VkImage image = VK_NULL_HANDLE;  // a swapchain image in PRESENT_SRC layout
    VkImageUsageFlags usage = 0;     // the image's usage: copying needs TRANSFER_SRC
    VkFormat format = VK_FORMAT_UNDEFINED;
    VkExtent2D extent = {0, 0};
};

// Reorders tightly packed 4-byte pixels of `format` into R, G, B, A in place; false (pixels
// untouched) for a format that is not 8 bits per channel RGBA or BGRA.
bool swizzleToRgba(VkFormat format, std::vector<uint8_t>& pixels);

// Copies the image to host memory, leaves it in PRESENT_SRC again and writes an RGBA PNG.
// Call with the device idle. Reports what went wrong and returns false on any failure.
bool writePresentedImagePng(const FrameCaptureSource& source, const std::string& path);
