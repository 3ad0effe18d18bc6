/*
 * Draws the in-game HUD into ImGui's background draw list, so it lies beneath ImGui's windows.
 * drawHud lays the areas out for the current screen size, puts the draw list and the pixel scale
 * in a Pen, and calls one helper per element; later helpers paint over earlier ones. Text is
 * measured and drawn with the same font multiple, which keeps centring and backdrops in step.
 * Helpers that push a clip rectangle pop it again before returning, because the draw list is
 * shared.
 */
#include "hud/HudDrawing.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <sstream>
#include <string>

#include "hud/HudColours.h"
#include "hud/HudSetup.h"

namespace {

// Colours, as sRGB channels. Text is white with a dark shadow, so it reads over sky and grass.
constexpr int kWhite[3] = {255, 255, 255};
constexpr int kUrgentRed[3] = {235, 45, 35};
constexpr int kWinGreen[3] = {120, 235, 110};
constexpr int kLossRed[3] = {255, 105, 85};
constexpr int kSquirrelOrange[3] = {255, 95, 30};
constexpr float kBackdropAlpha = 0.6f;

ImU32 colourOf(const int (&rgb)[3], float alpha) { return hudColour(rgb[0], rgb[1], rgb[2], alpha); }
// Scaled by the caller's alpha so that a shadow fades along with its text.
ImU32 shadowColour(float alpha) { return hudColour(0, 0, 0, 0.8f * alpha); }
ImU32 backdropColour(float alpha) { return hudColour(0, 0, 0, kBackdropAlpha * alpha); }

struct Pen {
    ImDrawList* list;
    float unit;  // pixels per font pixel: spacing, shadows and lines grow with it
};

float fontSize(int multiple) { return kFontPixels * static_cast<float>(multiple); }

ImVec2 textSize(int multiple, const std::string& text)
{
    // FLT_MAX and a wrap width of 0 turn wrapping off, so this is the size of the text as it
    // stands.
    return hudFont(multiple)->CalcTextSizeA(fontSize(multiple), FLT_MAX, 0.0f, text.c_str());
}

void shadowedText(const Pen& pen, int multiple, ImVec2 at, ImU32 colour, float alpha, const std::string& text)
{
    ImFont* font = hudFont(multiple);
    const float size = fontSize(multiple);
    // The shadow goes first, one font pixel right and down, so the text covers it where they
    // overlap.
    pen.list->AddText(font, size, ImVec2(at.x + pen.unit, at.y + pen.unit), shadowColour(alpha), text.c_str());
    pen.list->AddText(font, size, at, colour, text.c_str());
}

// Splits at spaces so that no line is wider than `width` (a single long word stays whole).
std::vector<std::string> wrapWords(int multiple, const std::string& text, float width)
{
    std::vector<std::string> lines;
    std::istringstream words(text);
    std::string line;
    for (std::string word; words >> word;) {
        const std::string longer = line.empty() ? word : line + " " + word;
        // Checking that the line isn't empty keeps an overlong first word from pushing a blank
        // line before it.
        if (!line.empty() && textSize(multiple, longer).x > width) {
            lines.push_back(line);
            line = word;
        } else {
            line = longer;
        }
    }
    // The loop stores a line only when the next word overflows it, so the last one is still
    // pending here; text without words gives no lines.
    if (!line.empty()) lines.push_back(line);
    return lines;
}

// Lines centred in `area` from its top, on a backdrop hugging them; everything clipped to `area`.
void centredLines(const Pen& pen, const HudRect& area, float top, const std::vector<std::pair<int, std::string>>& lines,
                  const std::vector<ImU32>& colours, float alpha)
{
    // With unit 2 the pad is 8: the backdrop reaches 16 pixels past the widest line on each side
    // and 8 above and below the text.
    const float pad = 4.0f * pen.unit;
    float widest = 0.0f, height = 0.0f;
    for (const auto& [multiple, text] : lines) {
        widest = std::max(widest, textSize(multiple, text).x);
        height += fontSize(multiple);
    }
    const float middle = 0.5f * (area.x0 + area.x1);
    pen.list->PushClipRect(ImVec2(area.x0, area.y0), ImVec2(area.x1, area.y1));
    pen.list->AddRectFilled(ImVec2(middle - 0.5f * widest - 2.0f * pad, top),
                            ImVec2(middle + 0.5f * widest + 2.0f * pad, top + height + 2.0f * pad),
                            backdropColour(alpha), pad);
    float y = top + pad;
    for (size_t i = 0; i < lines.size(); ++i) {
        const auto& [multiple, text] = lines[i];
        // Colours are read by line index, so the caller must pass at least one per line.
        shadowedText(pen, multiple, ImVec2(middle - 0.5f * textSize(multiple, text).x, y), colours[i], alpha, text);
        y += fontSize(multiple);
    }
    pen.list->PopClipRect();
}

void drawStatus(const Pen& pen, const HudLayout& layout, const HudView& view)
{
    const HudRect& r = layout.status;
    const float pad = 4.0f * pen.unit;
    pen.list->PushClipRect(ImVec2(r.x0, r.y0), ImVec2(r.x1, r.y1));
    pen.list->AddRectFilled(ImVec2(r.x0, r.y0), ImVec2(r.x1, r.y1), backdropColour(1.0f), pad);
    const ImU32 timeColour = colourOf(timeLeftIsUrgent(view.timeLeft) ? kUrgentRed : kWhite, 1.0f);
    shadowedText(pen, layout.timeFont, ImVec2(r.x0 + pad, r.y0 + pad), timeColour, 1.0f, timeLeftText(view.timeLeft));
    shadowedText(pen, layout.textFont, ImVec2(r.x0 + pad, r.y0 + 2.0f * pad + fontSize(layout.timeFont)),
                 colourOf(kWhite, 1.0f), 1.0f, "Chickens " + chickenCountText(view.collected, view.total));
    pen.list->PopClipRect();
}

void drawGoal(const Pen& pen, const HudLayout& layout, float alpha)
{
    const HudRect& r = layout.goal;
    const float pad = 4.0f * pen.unit;
    std::vector<std::pair<int, std::string>> lines;
    // Leaves out the 2 * pad that centredLines adds on each side, so the backdrop of a full line
    // still fits the area.
    for (std::string& line : wrapWords(layout.textFont, kGoalText, r.x1 - r.x0 - 4.0f * pad))
        lines.emplace_back(layout.textFont, std::move(line));
    centredLines(pen, r, r.y0, lines, std::vector<ImU32>(lines.size(), colourOf(kWhite, alpha)), alpha);
}

void drawBanner(const Pen& pen, const HudLayout& layout, const RoundBannerView& banner)
{
    // A reference keeps the array's length of three, which colourOf requires; a kind other than
    // Won gets the loss colour.
    const int(&titleColour)[3] = banner.kind == BannerKind::Won ? kWinGreen : kLossRed;
    centredLines(pen, layout.banner, layout.banner.y0,
                 {{layout.bannerFont, bannerTitle(banner.kind)}, {layout.textFont, bannerDetail(banner.secondsPlayed)}},
                 {colourOf(titleColour, banner.alpha), colourOf(kWhite, banner.alpha)}, banner.alpha);
}

void drawCrosshair(const Pen& pen, const HudLayout& layout)
{
    const HudRect& r = layout.crosshair;
    const ImVec2 centre(0.5f * (r.x0 + r.x1), 0.5f * (r.y0 + r.y1));
    // Held one unit short so that the longer outline ends at the area's edge: 22 pixels wide with
    // unit 2 gives an arm of 9 and an outline reach of 11.
    const float arm = 0.5f * (r.x1 - r.x0) - pen.unit;
    const float thin = std::max(1.0f, pen.unit);
    pen.list->PushClipRect(ImVec2(r.x0, r.y0), ImVec2(r.x1, r.y1));
    struct Stroke {
        ImU32 colour;
        float width, reach;
    };
    // A dark outline first, so the white cross shows on light and dark ground alike.
    const Stroke strokes[] = {{shadowColour(1.0f), thin + 2.0f * pen.unit, arm + pen.unit},
                              {colourOf(kWhite, 1.0f), thin, arm}};
    for (const Stroke& stroke : strokes) {
        pen.list->AddLine(ImVec2(centre.x - stroke.reach, centre.y), ImVec2(centre.x + stroke.reach, centre.y),
                          stroke.colour, stroke.width);
        pen.list->AddLine(ImVec2(centre.x, centre.y - stroke.reach), ImVec2(centre.x, centre.y + stroke.reach),
                          stroke.colour, stroke.width);
    }
    pen.list->PopClipRect();
}

void drawTextBox(const Pen& pen, const HudRect& r, int multiple, const std::string& text, bool centred)
{
    const float pad = 4.0f * pen.unit;
    const ImVec2 size = textSize(multiple, text);
    const float x = centred ? 0.5f * (r.x0 + r.x1 - size.x) : r.x0 + 2.0f * pad;
    pen.list->PushClipRect(ImVec2(r.x0, r.y0), ImVec2(r.x1, r.y1));
    pen.list->AddRectFilled(ImVec2(x - 2.0f * pad, r.y0), ImVec2(x + size.x + 2.0f * pad, r.y1), backdropColour(1.0f),
                            pad);
    shadowedText(pen, multiple, ImVec2(x, 0.5f * (r.y0 + r.y1 - size.y)), colourOf(kWhite, 1.0f), 1.0f, text);
    pen.list->PopClipRect();
}

// An orange triangle with a dark rim: over the squirrel, tip down, when it is in view; at the
// screen edge, tip out, when it is not. A label says what it is.
void drawSquirrelAlert(const Pen& pen, const HudLayout& layout, const ScreenPointer& pointer, glm::vec2 screen)
{
    const float size = layout.pointerSize;
    // The offsets below multiply this by pixel lengths, so pointer.direction has to have length
    // one. On screen, +y is down.
    const glm::vec2 along = pointer.onScreen ? glm::vec2(0.0f, 1.0f) : pointer.direction;
    const glm::vec2 across(-along.y, along.x);
    // In view, the tip touches the position itself; otherwise the position is the middle of the
    // arrow, with the tip half a size further out.
    const glm::vec2 tip = pointer.onScreen ? pointer.position : pointer.position + along * (0.5f * size);
    const glm::vec2 back = tip - along * size;
    // For size 20 and an on-screen tip at (400, 300), the back lies at (400, 280) and the corners
    // at x 388 and 412.
    const ImVec2 a(tip.x, tip.y), b(back.x + across.x * 0.6f * size, back.y + across.y * 0.6f * size),
        c(back.x - across.x * 0.6f * size, back.y - across.y * 0.6f * size);
    pen.list->AddTriangleFilled(a, b, c, colourOf(kSquirrelOrange, 1.0f));
    pen.list->AddTriangle(a, b, c, shadowColour(1.0f), std::max(1.0f, pen.unit));

    const std::string label = "Squirrel!";
    const ImVec2 labelSize = textSize(layout.textFont, label);
    // Behind the arrow's back, as far as the label's own extent along the arrow needs.
    const float labelReach = 0.5f * (std::abs(along.x) * labelSize.x + std::abs(along.y) * labelSize.y);
    // A label of 100 by 20 needs a reach of 50 beside a sideways arrow but only 10 above one that
    // points down; a quarter of the arrow's size is added as a gap.
    glm::vec2 labelCentre = back - along * (0.25f * size + labelReach);
    // Pulls the label back inside the screen near an edge, even if it then overlaps the arrow.
    labelCentre = glm::clamp(labelCentre, glm::vec2(0.5f * labelSize.x, 0.5f * labelSize.y),
                             screen - glm::vec2(0.5f * labelSize.x, 0.5f * labelSize.y));
    shadowedText(pen, layout.textFont, ImVec2(labelCentre.x - 0.5f * labelSize.x, labelCentre.y - 0.5f * labelSize.y),
                 colourOf(kSquirrelOrange, 1.0f), 1.0f, label);
}

}  // namespace

void drawHud(const HudView& view)
{
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    const glm::vec2 screen(display.x, display.y);
    const HudLayout layout = layoutHud(screen.x, screen.y);
    const Pen pen{ImGui::GetBackgroundDrawList(), static_cast<float>(layout.scale)};

    drawStatus(pen, layout, view);
    if (view.goalAlpha > 0.0f) drawGoal(pen, layout, view.goalAlpha);
    if (view.banner && view.banner->alpha > 0.0f) drawBanner(pen, layout, *view.banner);
    drawCrosshair(pen, layout);
    // A null prompt must be caught here, because drawTextBox takes a std::string, which can't be
    // built from null.
    if (view.prompt != nullptr) drawTextBox(pen, layout.prompt, layout.textFont, view.prompt, true);
    if (view.helpHint) drawTextBox(pen, layout.hint, layout.textFont, kHelpHintText, false);
    for (const glm::vec3& squirrel : view.squirrels) {
        // Aim above the squirrel's middle (up is -y), so the marker sits over its head.
        const glm::vec3 overHead = squirrel - glm::vec3(0.0f, 0.5f, 0.0f);
        // The same screen size goes to pointTowards and to the label's clamp, so the arrow and its
        // label are placed against the same bounds.
        drawSquirrelAlert(pen, layout, pointTowards(view.viewProjection, overHead, screen, layout.pointerMargin),
                          screen);
    }
}
