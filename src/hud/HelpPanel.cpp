/*
 * Draws a centred window with the goal text and a table of keys and actions taken from
 * controlRows(). The font is chosen from the screen size first, since the panel's width is
 * measured in that font; position and width are set again on each call and so follow a resize.
 */
#include "hud/HelpPanel.h"

#include <imgui.h>

#include <algorithm>

#include "hud/HudLogic.h"
#include "hud/HudSetup.h"

void drawHelpPanel()
{
    const ImGuiIO& io = ImGui::GetIO();
    // Pushed before GetFontSize() is read: at 16 pixels the width is 0.55 * 80 * 16 = 704, unless
    // 90% of the screen is less.
    ImGui::PushFont(hudFont(layoutHud(io.DisplaySize.x, io.DisplaySize.y).panelFont));
    // As wide as eighty characters allow, never wider than the window: long lines wrap.
    const float width = std::min(0.9f * io.DisplaySize.x, 0.55f * 80.0f * ImGui::GetFontSize());
    ImGui::SetNextWindowPos(ImVec2(0.5f * io.DisplaySize.x, 0.5f * io.DisplaySize.y), ImGuiCond_Always,
                            ImVec2(0.5f, 0.5f));
    // A height of 0 lets ImGui fit the window to its contents.
    ImGui::SetNextWindowSize(ImVec2(width, 0.0f), ImGuiCond_Always);
    ImGui::SetNextWindowBgAlpha(0.92f);
    // Only read, never clicked: it must not catch the mouse meant for a paused game's menu.
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoInputs |
                                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
                                   ImGuiWindowFlags_NoNav;
    if (ImGui::Begin("Help", nullptr, flags)) {
        ImGui::TextWrapped("Carry every chicken into the pen before the time runs out. A squirrel that gets "
                           "into the pen first loses the round: catch it with E and carry it away.");
        ImGui::Separator();
        if (ImGui::BeginTable("controls", 2, ImGuiTableFlags_RowBg)) {
            ImGui::TableSetupColumn("key", ImGuiTableColumnFlags_WidthFixed);
            ImGui::TableSetupColumn("action", ImGuiTableColumnFlags_WidthStretch);
            for (const ControlRow& row : controlRows()) {
                ImGui::TableNextRow();
                ImGui::TableNextColumn();
                ImGui::TextUnformatted(row.keys);
                ImGui::TableNextColumn();
                // Passed through %s so that a percent sign in the text isn't taken for a format.
                ImGui::TextWrapped("%s", row.action);
            }
            ImGui::EndTable();
        }
        ImGui::Separator();
        ImGui::TextUnformatted("H hides this help.");
    }
    ImGui::End();
    ImGui::PopFont();
}
