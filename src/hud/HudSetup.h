#pragma once
// Dear ImGui brought up for the HUD, and taken down again: its context, its GLFW and Vulkan
// backends, its own descriptor pool and the font atlas on the GPU. The HUD is drawn last inside
// the framework's main render pass, into the frame's active command buffer.
//
// Its GLFW callbacks go in front of the game's (installed after them) and forward every event,
// so the game's key and focus callbacks and the F5 watcher behind them keep working.
#include <cstdint>

#include <vulkan/vulkan_core.h>

#include <tavrin/Tavrin.h>

struct GLFWwindow;
struct ImFont;
struct ImGuiIO;

struct HudResources {
    VkDevice device = VK_NULL_HANDLE;
    VkDescriptorPool descriptorPool = VK_NULL_HANDLE;  // ImGui's own: the font atlas's one set
    bool contextCreated = false;
    bool platformBackend = false;  // the GLFW backend, with its callbacks installed
    bool rendererBackend = false;  // the Vulkan backend with its pipeline and font atlas
};

// Brings ImGui up for `window`, drawing in `renderPass` (the framework's, which outlives swapchain
// changes). A step that fails is reported and leaves the HUD off (hudReady() false): the game goes
// on without it.
void createHud(HudResources& hud, const TvrDeviceHandles& gpu, GLFWwindow* window, VkRenderPass renderPass);
bool hudReady(const HudResources& hud);
// Reverse order of creation; the device must be idle. Idempotent.
void destroyHud(HudResources& hud);

// One frame of the HUD: begin, then ImGui calls (HudDrawing.h, HelpPanel.h, PauseMenu.h), then
// record into the active command buffer, inside the render pass.
void beginHudFrame();
void recordHudFrame(VkCommandBuffer commandBuffer);

// The HUD font at `multiple` x 13 pixels (1 to kLargestFontMultiple), made at set-up.
ImFont* hudFont(int multiple);
// Adds the HUD's sizes of its typeface to the context's atlas, which hudFont then hands out.
// createHud calls it; on its own it needs only an ImGui context.
void addHudFonts(ImGuiIO& io);
