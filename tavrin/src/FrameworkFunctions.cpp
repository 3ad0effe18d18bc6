// Helpers the start-up code uses to bring Vulkan up by hand. Stateless; results the code can
// live with are reported and skipped, the ones it cannot are fatal.
#include "tavrin/FrameworkFunctions.h"

#include <cstring>

#include "tavrin/Report.h"

namespace {

// Two-call enumeration: count, then fill. A failing call leaves the result empty (reported).
template <typename Property, typename Enumerate>
std::vector<Property> enumerateProperties(Enumerate enumerate)
{
    uint32_t count = 0;
    VkResult result = enumerate(&count, nullptr);
    // Vulkan errors are negative. Positive codes such as VK_INCOMPLETE are not failures and pass
    // through.
    if (result < 0) {
        tvrCheck(result);
        return {};
    }
    std::vector<Property> properties(count, Property{});
    // On the way in, count is the room available; on return it is the number of records written,
    // which may be smaller.
    result = enumerate(&count, properties.data());
    if (result < 0) {
        tvrCheck(result);
        return {};
    }
    // VK_INCOMPLETE still filled `count` records; keep what came back.
    properties.resize(count);
    return properties;
}

// The flag is tested first, so the surface is only queried for graphics families. A failed query
// is reported and counts as unable to present.
bool familyDoesGraphicsAndPresent(VkPhysicalDevice physicalDevice, uint32_t family,
                                  const VkQueueFamilyProperties& properties, VkSurfaceKHR surface)
{
    if ((properties.queueFlags & VK_QUEUE_GRAPHICS_BIT) == 0) return false;
    VkBool32 presents = VK_FALSE;
    const VkResult result = vkGetPhysicalDeviceSurfaceSupportKHR(physicalDevice, family, surface, &presents);
    tvrCheck(result);
    return result >= 0 && presents == VK_TRUE;
}

std::vector<VkQueueFamilyProperties> queueFamiliesOf(VkPhysicalDevice physicalDevice)
{
    uint32_t count = 0;
    vkGetPhysicalDeviceQueueFamilyProperties(physicalDevice, &count, nullptr);
    std::vector<VkQueueFamilyProperties> families(count);
    vkGetPhysicalDeviceQueueFamilyProperties(physicalDevice, &count, families.data());
    // The second call may write fewer families than the first one announced.
    families.resize(count);
    return families;
}

// The lowest graphics+present family, or -1.
int64_t graphicsAndPresentFamily(VkPhysicalDevice physicalDevice, VkSurfaceKHR surface)
{
    // The result is 64-bit and signed so that -1 cannot be confused with a family index.
    const std::vector<VkQueueFamilyProperties> families = queueFamiliesOf(physicalDevice);
    for (uint32_t family = 0; family < families.size(); ++family) {
        if (familyDoesGraphicsAndPresent(physicalDevice, family, families[family], surface)) return family;
    }
    return -1;
}

}  // namespace

void addInstanceExtensionIfSupported(const char* name, std::vector<const char*>& extensions)
{
    addInstanceExtensionsIfSupported({name}, extensions);
}

// Names that are not available are left out without a message, and the rest are added in the order
// given. The caller's own pointers are stored, so the strings must live until the list has been
// used.
void addInstanceExtensionsIfSupported(const std::vector<const char*>& names, std::vector<const char*>& extensions)
{
    // Queried once for the whole list of names. The null layer name asks for extensions of the
    // implementation itself and its implicit layers.
    const auto available = enumerateProperties<VkExtensionProperties>([](uint32_t* count, VkExtensionProperties* out) {
        return vkEnumerateInstanceExtensionProperties(nullptr, count, out);
    });
    for (const char* name : names) {
        for (const VkExtensionProperties& properties : available) {
            if (std::strcmp(properties.extensionName, name) == 0) {
                extensions.push_back(name);
                // Stops at the first match, so each name given is added at most once.
                break;
            }
        }
    }
}

// Stores the caller's pointer, not the layerName in the local list, which is gone when the
// function returns.
void addInstanceLayerIfSupported(const char* name, std::vector<const char*>& layers)
{
    const auto available = enumerateProperties<VkLayerProperties>(
        [](uint32_t* count, VkLayerProperties* out) { return vkEnumerateInstanceLayerProperties(count, out); });
    for (const VkLayerProperties& properties : available) {
        if (std::strcmp(properties.layerName, name) == 0) {
            layers.push_back(name);
            return;
        }
    }
}

// The same match as for instance extensions, but against what this one physical device offers;
// another device may give another list.
void addDeviceExtensionIfSupported(const char* name, VkPhysicalDevice physicalDevice,
                                   std::vector<const char*>& extensions)
{
    const auto available =
        enumerateProperties<VkExtensionProperties>([physicalDevice](uint32_t* count, VkExtensionProperties* out) {
            return vkEnumerateDeviceExtensionProperties(physicalDevice, nullptr, count, out);
        });
    for (const VkExtensionProperties& properties : available) {
        if (std::strcmp(properties.extensionName, name) == 0) {
            extensions.push_back(name);
            return;
        }
    }
}

// Takes the first device that passes both tests, in the order given, with no ranking of faster
// ones. The result is an index into the given array. With no match, or a count of 0, it ends in
// tvrFatalExit, which throws.
uint32_t selectPhysicalDeviceIndex(const VkPhysicalDevice* devices, uint32_t count, VkSurfaceKHR surface)
{
    for (uint32_t i = 0; i < count; ++i) {
        VkPhysicalDeviceFeatures features{};
        vkGetPhysicalDeviceFeatures(devices[i], &features);
        // Wireframe drawing needs a line polygon mode.
        if (!features.fillModeNonSolid) continue;
        // This is the search selectQueueFamilyIndex repeats, so a device accepted here has a
        // family to find there for the same surface.
        if (graphicsAndPresentFamily(devices[i], surface) >= 0) return i;
    }
    tvrFatalExit(
        "Unable to find a suitable physical device that supports graphics and presentation on the same queue.");
}

uint32_t selectQueueFamilyIndex(VkPhysicalDevice physicalDevice, VkSurfaceKHR surface)
{
    const int64_t family = graphicsAndPresentFamily(physicalDevice, surface);
    if (family < 0)
        tvrFatalExit(
            "Unable to find a suitable queue family that supports graphics and presentation on the same queue.");
    // Negative values have been ruled out above, so the cast keeps the index.
    return static_cast<uint32_t>(family);
}

// Prefers an 8-bit sRGB format, in which the hardware converts linear shader output when it is
// stored. If none is listed, the first format offered is taken, so callers must use the returned
// format and not assume sRGB.
VkSurfaceFormatKHR selectSurfaceFormat(VkPhysicalDevice physicalDevice, VkSurfaceKHR surface)
{
    uint32_t count = 0;
    tvrCheck(vkGetPhysicalDeviceSurfaceFormatsKHR(physicalDevice, surface, &count, nullptr));
    std::vector<VkSurfaceFormatKHR> formats(count);
    // tvrCheck only reports. If the count query fails, count is still 0, the list stays empty and
    // the fatal exit below is reached.
    if (count > 0) tvrCheck(vkGetPhysicalDeviceSurfaceFormatsKHR(physicalDevice, surface, &count, formats.data()));
    formats.resize(count);
    if (formats.empty()) tvrFatalExit("Unable to find supported surface formats.");
    for (const VkSurfaceFormatKHR& format : formats) {
        const bool srgb = format.format == VK_FORMAT_B8G8R8A8_SRGB || format.format == VK_FORMAT_R8G8B8A8_SRGB;
        if (srgb && format.colorSpace == VK_COLOR_SPACE_SRGB_NONLINEAR_KHR) return format;
    }
    return formats.front();
}

// A failed query is reported but not fatal, and the struct returned then started out as zeros. The
// current extent can change with the window, so query again before building a new swapchain.
VkSurfaceCapabilitiesKHR getSurfaceCapabilities(VkPhysicalDevice physicalDevice, VkSurfaceKHR surface)
{
    VkSurfaceCapabilitiesKHR capabilities{};
    tvrCheck(vkGetPhysicalDeviceSurfaceCapabilitiesKHR(physicalDevice, surface, &capabilities));
    return capabilities;
}

// Any error, such as an exhausted pool, is fatal, so a returned set is usable. It belongs to the
// pool and goes when the pool is reset or destroyed.
VkDescriptorSet allocateDescriptorSet(VkDevice device, VkDescriptorPool pool, VkDescriptorSetLayout layout)
{
    VkDescriptorSetAllocateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
    info.descriptorPool = pool;
    info.descriptorSetCount = 1;
    info.pSetLayouts = &layout;
    VkDescriptorSet set = VK_NULL_HANDLE;
    if (vkAllocateDescriptorSets(device, &info, &set) < 0)
        tvrFatalExit("Allocating a new descriptor set from the given pool and of the given layout failed.");
    return set;
}

// The function is looked up on each call, since it has to match the given device.
void setBufferDebugName(VkDevice device, VkBuffer buffer, const char* name)
{
    // Without debug utils on the instance the function is simply absent: names are a debugging aid.
    const auto setName =
        reinterpret_cast<PFN_vkSetDebugUtilsObjectNameEXT>(vkGetDeviceProcAddr(device, "vkSetDebugUtilsObjectNameEXT"));
    if (setName == nullptr) return;
    VkDebugUtilsObjectNameInfoEXT info{};
    info.sType = VK_STRUCTURE_TYPE_DEBUG_UTILS_OBJECT_NAME_INFO_EXT;
    info.objectType = VK_OBJECT_TYPE_BUFFER;
    // The debug utils struct takes a handle of any object type as a 64-bit integer; objectType
    // says how to read it.
    info.objectHandle = reinterpret_cast<uint64_t>(buffer);
    info.pObjectName = name;
    (void)setName(device, &info);  // unchecked: the game goes on without the name
}
