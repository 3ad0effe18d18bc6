/*
 * Draws one frame of the pause menu and reports which button was clicked during it. The widgets
 * write straight into the caller's values through pointers, so an edit is already in place when
 * the call returns. The choice starts at None on each call, and only the two buttons change it.
 */
#include "hud/PauseMenu.h"

#include <imgui.h>

PauseMenuChoice drawPauseMenu(PauseMenuValues& values, const PauseMenuRanges& ranges)
{
    PauseMenuChoice choice = PauseMenuChoice::None;
    const ImGuiIO& io = ImGui::GetIO();
    // The pivot of one half puts the window's middle, not its corner, on the display's centre.
    // Setting it on each frame keeps it centred when the display size changes.
    ImGui::SetNextWindowPos(ImVec2(0.5f * io.DisplaySize.x, 0.5f * io.DisplaySize.y), ImGuiCond_Always,
                            ImVec2(0.5f, 0.5f));
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoMove |
                                   ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings;
    if (ImGui::Begin("Paused", nullptr, flags)) {
        const float width = ImGui::GetFontSize() * 16.0f;
        if (ImGui::Button("Resume (P)", ImVec2(width, 0.0f))) choice = PauseMenuChoice::Resume;
        ImGui::Spacing();
        ImGui::TextUnformatted("Mouse sensitivity (degrees per pixel)");
        ImGui::SetNextItemWidth(width);
        ImGui::SliderFloat("##sensitivity", &values.sensitivity, ranges.sensitivity.low, ranges.sensitivity.high,
                           "%.2f");
        ImGui::Checkbox("Invert mouse Y", &values.invertY);
        ImGui::TextUnformatted("Master volume");
        ImGui::SetNextItemWidth(width);
        ImGui::SliderFloat("##volume", &values.volume, ranges.volume.low, ranges.volume.high, "%.2f");
        ImGui::TextUnformatted("Field of view (degrees)");
        ImGui::SetNextItemWidth(width);
        ImGui::SliderFloat("##fov", &values.fov, ranges.fov.low, ranges.fov.high, "%.0f");
        ImGui::Checkbox("Full screen (F11)", &values.fullscreen);
        ImGui::Spacing();
        if (ImGui::Button("Quit (ESC)", ImVec2(width, 0.0f))) choice = PauseMenuChoice::Quit;
    }
    // ImGui requires End after every Begin, even one that returned false, so this stays outside
    // the if.
    ImGui::End();
    return choice;
}
