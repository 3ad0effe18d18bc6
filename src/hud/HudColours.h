#pragma once
// The HUD's colours. The swapchain stores sRGB and converts what the pipeline writes, so ImGui
// must be given linear values for a colour to show as it was chosen.
#include <imgui.h>

#include <cmath>

inline float linearChannel(float srgb)
{
    return srgb <= 0.04045f ? srgb / 12.92f : std::pow((srgb + 0.055f) / 1.055f, 2.4f);
}

inline ImVec4 linearColour(const ImVec4& srgb)
{
    return ImVec4(linearChannel(srgb.x), linearChannel(srgb.y), linearChannel(srgb.z), srgb.w);
}

// An sRGB colour as 0..255 channels with an opacity of 0..1, ready for ImGui's draw lists.
inline ImU32 hudColour(int r, int g, int b, float alpha = 1.0f)
{
    return ImGui::ColorConvertFloat4ToU32(linearColour(ImVec4(r / 255.0f, g / 255.0f, b / 255.0f, alpha)));
}
