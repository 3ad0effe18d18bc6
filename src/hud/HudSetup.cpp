#include "hud/HudSetup.h"

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_vulkan.h>

#include <array>
#include <cmath>
#include <string>

#include <tavrin/Report.h>
#include <tavrin/Transfers.h>

#include "hud/HudColours.h"
#include "hud/HudLogic.h"
#include "settings/PathUtils.h"

namespace {

// In the build's assets, where the build puts it (never in the repository).
constexpr const char* kHudTypeface = "assets/fonts/DejaVuSans.ttf";

// The Vulkan backend keeps this many sets of vertex and index buffers and takes them in turn.
// The framework has one frame in flight and waits for it before the next is recorded, so two
// are always enough, whatever the swapchain's image count is now or after a recreation.
constexpr uint32_t kHudFrameBuffers = 2;

std::array<ImFont*, kLargestFontMultiple> fonts{};
ImGuiStyle unscaledStyle;
int styledScale = 0;

void checkHudResult(VkResult result) { tvrCheck(result); }

// The swapchain stores sRGB and ImGui's colours are meant as sRGB: hand the pipeline, which
// writes linear values, the linear equivalents.
void makeStyleColoursLinear(ImGuiStyle& style)
{
    for (ImVec4& colour : style.Colors) colour = linearColour(colour);
}

bool uploadFonts(const TvrDeviceHandles& gpu)
{
    VkCommandPoolCreateInfo poolInfo{};
    poolInfo.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
    poolInfo.flags = VK_COMMAND_POOL_CREATE_TRANSIENT_BIT;
    poolInfo.queueFamilyIndex = gpu.queueFamilyIndex;
    VkCommandPool pool = VK_NULL_HANDLE;
    const VkResult created = vkCreateCommandPool(gpu.device, &poolInfo, nullptr, &pool);
    tvrCheck(created);
    if (created != VK_SUCCESS) return false;

    const TvrOneShotResult upload =
        tvrSubmitOneShotCommands(gpu.device, pool, gpu.queue, [](VkCommandBuffer commandBuffer) {
            ImGui_ImplVulkan_CreateFontsTexture(commandBuffer);
        });
    // The staging buffer is only needed until the copy has run, which the one-shot waited for.
    ImGui_ImplVulkan_DestroyFontUploadObjects();
    vkDestroyCommandPool(gpu.device, pool, nullptr);
    if (!upload.ok()) tvrCheck(upload.result);
    return upload.ok();
}

}  // namespace

void createHud(HudResources& hud, const TvrDeviceHandles& gpu, GLFWwindow* window, VkRenderPass renderPass)
{
    hud.device = gpu.device;

    // 1. ImGui's own descriptor pool: the font atlas is its only set.
    VkDescriptorPoolSize poolSize{VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1};
    VkDescriptorPoolCreateInfo poolInfo{};
    poolInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
    poolInfo.maxSets = 1;
    poolInfo.poolSizeCount = 1;
    poolInfo.pPoolSizes = &poolSize;
    const VkResult pool = vkCreateDescriptorPool(gpu.device, &poolInfo, nullptr, &hud.descriptorPool);
    tvrCheck(pool);
    if (pool != VK_SUCCESS) {
        tvrReport(kPrefixError, "The HUD's descriptor pool could not be created; playing without the HUD");
        hud.descriptorPool = VK_NULL_HANDLE;
        return;
    }

    // 2. The context: no settings file (the game stores nothing), no cursor changes (the game
    // captures and releases the cursor itself), the built-in font in every size the HUD uses.
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    hud.contextCreated = true;
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;
    // The pause menu is worked with the arrow keys and ENTER, or a pad's d-pad and A, as well.
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard | ImGuiConfigFlags_NavEnableGamepad;
    ImGui::StyleColorsDark();
    makeStyleColoursLinear(ImGui::GetStyle());
    unscaledStyle = ImGui::GetStyle();
    styledScale = 0;
    addHudFonts(io);

    // 3. GLFW: after the game's callbacks, so ImGui's forward to them.
    hud.platformBackend = ImGui_ImplGlfw_InitForVulkan(window, true);
    if (!hud.platformBackend) {
        tvrReport(kPrefixError, "ImGui's GLFW backend did not start; playing without the HUD");
        return;
    }

    // 4. Vulkan: a pipeline for the framework's render pass, subpass 0, then the font atlas.
    ImGui_ImplVulkan_InitInfo info{};
    info.Instance = gpu.instance;
    info.PhysicalDevice = gpu.physicalDevice;
    info.Device = gpu.device;
    info.QueueFamily = gpu.queueFamilyIndex;
    info.Queue = gpu.queue;
    info.DescriptorPool = hud.descriptorPool;
    info.Subpass = 0;
    info.MinImageCount = kHudFrameBuffers;
    info.ImageCount = kHudFrameBuffers;
    info.MSAASamples = VK_SAMPLE_COUNT_1_BIT;
    info.CheckVkResultFn = checkHudResult;
    hud.rendererBackend = ImGui_ImplVulkan_Init(&info, renderPass);
    if (!hud.rendererBackend) {
        tvrReport(kPrefixError, "ImGui's Vulkan backend did not start; playing without the HUD");
        return;
    }
    if (!uploadFonts(gpu)) {
        tvrReport(kPrefixError, "The HUD's font could not be uploaded; playing without the HUD");
        ImGui_ImplVulkan_Shutdown();
        hud.rendererBackend = false;
    }
}

bool hudReady(const HudResources& hud) { return hud.contextCreated && hud.platformBackend && hud.rendererBackend; }

void destroyHud(HudResources& hud)
{
    // 4.–1. Reverse order: Vulkan backend (pipeline, font atlas, frame buffers), GLFW backend (puts
    // the callbacks it replaced back), the context, then the pool with the atlas's set.
    if (hud.rendererBackend) ImGui_ImplVulkan_Shutdown();
    hud.rendererBackend = false;
    if (hud.platformBackend) ImGui_ImplGlfw_Shutdown();
    hud.platformBackend = false;
    if (hud.contextCreated) ImGui::DestroyContext();
    hud.contextCreated = false;
    fonts.fill(nullptr);
    if (hud.descriptorPool != VK_NULL_HANDLE) vkDestroyDescriptorPool(hud.device, hud.descriptorPool, nullptr);
    hud.descriptorPool = VK_NULL_HANDLE;
}

void beginHudFrame()
{
    ImGui_ImplVulkan_NewFrame();
    ImGui_ImplGlfw_NewFrame();

    // Sizes follow the window: the panels' spacing grows with the font.
    ImGuiIO& io = ImGui::GetIO();
    const HudLayout layout = layoutHud(io.DisplaySize.x, io.DisplaySize.y);
    if (layout.scale != styledScale) {
        ImGui::GetStyle() = unscaledStyle;
        ImGui::GetStyle().ScaleAllSizes(static_cast<float>(layout.scale));
        styledScale = layout.scale;
    }
    io.FontDefault = hudFont(layout.textFont);
    ImGui::NewFrame();
}

void recordHudFrame(VkCommandBuffer commandBuffer)
{
    ImGui::Render();
    ImGui_ImplVulkan_RenderDrawData(ImGui::GetDrawData(), commandBuffer);
}

// Basic Latin only: the HUD prints nothing else, and every size is a copy of the whole range.
// Each size the layout may pick is rasterised at its own pixel size from the TrueType file, so
// text is as sharp in a small window as at full screen; without the file, the built-in bitmap
// font is scaled instead.
void addHudFonts(ImGuiIO& io)
{
    static const ImWchar kBasicLatin[] = {0x0020, 0x007E, 0};
    const std::string typeface = findAsset(kHudTypeface);
    if (typeface.empty())
        tvrReport(kPrefixWarning,
                  std::string("HUD typeface '") + kHudTypeface + "' not found; using the built-in font");
    for (int multiple = 1; multiple <= kLargestFontMultiple; ++multiple) {
        ImFontConfig config;
        config.SizePixels = kFontPixels * static_cast<float>(multiple);
        // Drawn for whole pixels: no oversampling, snapped to the grid.
        config.OversampleH = 1;
        config.OversampleV = 1;
        config.PixelSnapH = true;
        config.GlyphRanges = kBasicLatin;
        ImFont* font = nullptr;
        if (!typeface.empty())
            font = io.Fonts->AddFontFromFileTTF(typeface.c_str(), config.SizePixels, &config, kBasicLatin);
        fonts[multiple - 1] = font != nullptr ? font : io.Fonts->AddFontDefault(&config);
    }
}

ImFont* hudFont(int multiple)
{
    if (multiple < 1) multiple = 1;
    if (multiple > kLargestFontMultiple) multiple = kLargestFontMultiple;
    return fonts[multiple - 1];
}
