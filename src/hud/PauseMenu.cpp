#include "hud/PauseMenu.h"

#include <imgui.h>

namespace {
// The slider's range; a settings file may hold a value outside it, which stays until moved.
constexpr float kSlowestSensitivity = 0.02f;
constexpr float kFastestSensitivity = 0.5f;
}  // namespace

PauseMenuChoice drawPauseMenu(PauseMenuValues& values)
{
    PauseMenuChoice choice = PauseMenuChoice::None;
    const ImGuiIO& io = ImGui::GetIO();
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
        ImGui::SliderFloat("##sensitivity", &values.sensitivity, kSlowestSensitivity, kFastestSensitivity, "%.2f");
        ImGui::Checkbox("Invert mouse Y", &values.invertY);
        ImGui::Spacing();
        if (ImGui::Button("Quit (ESC)", ImVec2(width, 0.0f))) choice = PauseMenuChoice::Quit;
    }
    ImGui::End();
    return choice;
}
