#pragma once
// Helpers for bringing Vulkan up by hand before the framework is initialised.
// Stateless; every report goes to standard output with the location suffix.
#include <cstdint>
#include <vector>

#include <vulkan/vulkan_core.h>

// Append `name` (the pointer itself, not a copy) when the instance, layer set or device offers
// it. Enumeration failures are reported by check-and-continue and leave the list unchanged.
void addInstanceExtensionIfSupported(const char* name, std::vector<const char*>& extensions);
// The same for several names with one question to the loader, which reads every driver and layer
// manifest again for each: the supported ones are appended in the order given.
void addInstanceExtensionsIfSupported(const std::vector<const char*>& names, std::vector<const char*>& extensions);
void addInstanceLayerIfSupported(const char* name, std::vector<const char*>& layers);
void addDeviceExtensionIfSupported(const char* name, VkPhysicalDevice physicalDevice,
                                   std::vector<const char*>& extensions);

// First device with fillModeNonSolid and a graphics+present queue family; fatal when none.
uint32_t selectPhysicalDeviceIndex(const VkPhysicalDevice* devices, uint32_t count, VkSurfaceKHR surface);
// Lowest family with graphics and present support; fatal when none.
uint32_t selectQueueFamilyIndex(VkPhysicalDevice physicalDevice, VkSurfaceKHR surface);
// First sRGB (B8G8R8A8 or R8G8B8A8) with SRGB_NONLINEAR, else the first offered; fatal when none.
VkSurfaceFormatKHR selectSurfaceFormat(VkPhysicalDevice physicalDevice, VkSurfaceKHR surface);
VkSurfaceCapabilitiesKHR getSurfaceCapabilities(VkPhysicalDevice physicalDevice, VkSurfaceKHR surface);
VkDescriptorSet allocateDescriptorSet(VkDevice device, VkDescriptorPool pool, VkDescriptorSetLayout layout);
void setBufferDebugName(VkDevice device, VkBuffer buffer, const char* name);
