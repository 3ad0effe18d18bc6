// The HUD's typeface as the atlas holds it: each size rasterised at its own pixel size from the
// TrueType file, with anti-aliased edges one pixel wide, not a small bitmap blown up in blocks.
#include <gtest/gtest.h>

#include <imgui.h>

#include <cmath>
#include <utility>
#include <vector>

#include "hud/HudLogic.h"
#include "hud/HudSetup.h"

namespace {

// Alpha along the row through the middle of a glyph's bitmap in the atlas.
std::vector<int> middleRow(const ImFontGlyph& glyph, const unsigned char* pixels, int atlasWidth, int atlasHeight)
{
    const int x0 = static_cast<int>(std::lround(glyph.U0 * atlasWidth));
    const int x1 = static_cast<int>(std::lround(glyph.U1 * atlasWidth));
    const int y = static_cast<int>(std::lround(0.5f * (glyph.V0 + glyph.V1) * atlasHeight));
    std::vector<int> row;
    for (int x = x0; x < x1; ++x) row.push_back(pixels[y * atlasWidth + x]);
    return row;
}

TEST(HudTypeface, EverySizeIsDrawnAtItsOwnSizeWithSharpSmoothEdges)
{
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    addHudFonts(io);
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    io.Fonts->GetTexDataAsAlpha8(&pixels, &width, &height);
    ASSERT_NE(pixels, nullptr);

    // Every size a 640 x 480 window and a 1280 x 720 one use: text, time, banner, help panel.
    std::vector<int> multiples;
    for (const auto& [w, h] : {std::pair{640.0f, 480.0f}, std::pair{1280.0f, 720.0f}}) {
        const HudLayout layout = layoutHud(w, h);
        multiples.insert(multiples.end(), {layout.textFont, layout.timeFont, layout.bannerFont, layout.panelFont});
    }
    for (int multiple : multiples) {
        SCOPED_TRACE(testing::Message() << "font " << multiple << " x 13 pixels");
        const ImFont* font = hudFont(multiple);
        ASSERT_NE(font, nullptr);
        EXPECT_FLOAT_EQ(font->FontSize, kFontPixels * float(multiple));
        const ImFontGlyph* o = font->FindGlyphNoFallback('O');
        ASSERT_NE(o, nullptr);
        // The letter grows with the size: no one bitmap stretched.
        EXPECT_NEAR(o->Y1 - o->Y0, 0.75f * font->FontSize, 0.2f * font->FontSize);
        const std::vector<int> row = middleRow(*o, pixels, width, height);
        int partial = 0, full = 0;
        for (int alpha : row) {
            partial += alpha > 0 && alpha < 255 ? 1 : 0;
            full += alpha == 255 ? 1 : 0;
        }
        // The two strokes of the O: edges in between ink and paper (a bitmap font has none),
        // but only a pixel or two at each of the four edges (a blown-up glyph has them wide).
        EXPECT_GT(partial, 0);
        EXPECT_LE(partial, 8);
        EXPECT_GT(full + partial, 1);
    }
    ImGui::DestroyContext();
}

}  // namespace
