/*
 * Draws the timing window afresh in each call, taking its numbers from the history and the counts
 * in the view it is given. partRow fills the two-column table, and ImGui sizes the window to its
 * contents, so nothing is kept here between frames.
 */
#include "hud/FrameOverlay.h"

#include <imgui.h>

#include <cstdio>
#include <vector>

namespace {

void partRow(const char* name, double milliseconds)
{
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    ImGui::TextUnformatted(name);
    ImGui::TableNextColumn();
    // A dash keeps the row in place, so the table doesn't change height when a time is missing.
    if (milliseconds < 0)
        ImGui::TextUnformatted("-");
    else
        ImGui::Text("%6.2f ms", milliseconds);
}

}  // namespace

void drawFrameOverlay(const FrameOverlayView& view)
{
    const ImGuiIO& io = ImGui::GetIO();
    // The pivot (1, 0) pins the window's top right corner 8 pixels in from the screen's, however
    // wide the contents make it.
    ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x - 8.0f, 8.0f), ImGuiCond_Always, ImVec2(1.0f, 0.0f));
    ImGui::SetNextWindowBgAlpha(0.7f);
    // Only read, never clicked, like the help panel.
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoInputs |
                                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
                                   ImGuiWindowFlags_NoNav | ImGuiWindowFlags_AlwaysAutoResize;
    if (ImGui::Begin("Frame", nullptr, flags)) {
        const FrameHistory& history = view.history;
        ImGui::Text("%.1f fps", history.framesPerSecond());
        const std::vector<float> times = history.frameTimes();
        const float scale = history.graphScale();
        char label[32];
        std::snprintf(label, sizeof(label), "0 - %.0f ms", static_cast<double>(scale));
        ImGui::PlotLines("##frames", times.data(), static_cast<int>(times.size()), 0, label, 0.0f, scale,
                         ImVec2(240.0f, 60.0f));
        // latest() has no meaningful entry in an empty history, so the table waits for the first
        // frame.
        if (!history.empty() && ImGui::BeginTable("parts", 2)) {
            const FrameParts& parts = history.latest();
            partRow("frame", parts.total());
            partRow("update", parts.update);
            partRow("recording", parts.recording);
            if (parts.shadow >= 0) partRow("shadow pass", parts.shadow);
            partRow("present", parts.present);
            partRow("GPU main pass", parts.gpuMainPass);
            partRow("GPU HUD", parts.gpuHud);
            ImGui::EndTable();
        }
        ImGui::Text("%d draws", view.draws);
        ImGui::Text("%d of %d animals drawn", view.animalsDrawn, view.animals);
    }
    // ImGui wants End() even after a Begin() that returned false, unlike EndTable().
    ImGui::End();
}
