/*
 * Turns game state into what the screen shows: clock and count texts, fade opacities, prompt
 * words, an edge pointer and a full set of rectangles. The functions keep no state between calls,
 * so each result follows from the arguments and the constants here, and they can be called in any
 * order. Both clock texts go through one formatter that differs only in rounding. The layout is
 * worked out from the window size alone, measuring text by character count instead of asking a
 * font.
 */
#include "hud/HudLogic.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// The built-in font is monospaced: 7 pixels of advance per 13 pixels of size.
constexpr float kAdvancePerPixel = 7.0f / 13.0f;
constexpr int kLongestBannerTitle = 30;  // "The squirrel got into the pen!"
// 59999 seconds, which prints as 999:59 and is small enough for a float to hold exactly.
constexpr float kMaxShownSeconds = 999.0f * 60.0f + 59.0f;

constexpr float kGoalFullSeconds = 4.0f;
constexpr float kGoalFadeSeconds = 1.0f;
// This fade is taken out of the end of kBannerSeconds, whereas the goal line's fade is added after
// its full seconds.
constexpr float kBannerFadeSeconds = 0.5f;

constexpr ControlRow kControls[] = {
    {"mouse", "look around"},
    {"W, A, S, D", "walk forward, left, back, right"},
    {"left SHIFT (held)", "sprint"},
    {"SPACE", "jump"},
    {"E", "pick up the animal in view, or drop the one carried"},
    {"R", "restart the round"},
    {"P", "pause and resume (losing the window's focus pauses too)"},
    {"F11", "full screen on / off (the pause menu has it too)"},
    {"H", "help panel on / off"},
    {"ESC", "quit"},
    {"F1", "wireframe on / off"},
    {"F2", "culling: none, back faces, front faces, none again"},
    {"F3", "frame overlay on / off: frames per second, frame times and draws"},
    {"N", "normals view on / off"},
    {"T", "texture-coordinate view on / off"},
    {"F5 (on release, no modifier)", "recompile the GLSL shaders while the game runs"},
    {"pad: left / right stick", "walk, as fast as the stick is pushed / look around"},
    {"pad: A / X", "jump / pick up or drop"},
    {"pad: LB or left stick pressed (held)", "sprint"},
    {"pad: Start / Back", "pause and resume (unplugging the pad pauses too) / help panel on / off"},
};

// Assumes one line of equal-width characters: 30 characters at multiple 1 give 30 * 7 = 210
// pixels.
float textWidth(int characters, int fontMultiple)
{
    return static_cast<float>(characters) * kAdvancePerPixel * kFontPixels * static_cast<float>(fontMultiple);
}

// A time left is rounded up (00:00 only once it is gone), a time played down (a round of 8.2
// seconds lasted 8 whole seconds).
std::string minutesAndSeconds(float seconds, bool roundUp)
{
    // NaN compares false everywhere; treat it as no time rather than print garbage.
    if (!(seconds > 0.0f)) seconds = 0.0f;
    // Capping comes before the conversion because an infinite float has no defined value as a
    // long. For 8.2 seconds, rounding up gives 00:09 and rounding down 00:08.
    const float capped = std::min(seconds, kMaxShownSeconds);
    const long whole = static_cast<long>(roundUp ? std::ceil(capped) : std::floor(capped));
    char text[48];
    std::snprintf(text, sizeof text, "%02ld:%02ld", whole / 60, whole % 60);
    return text;
}

}  // namespace

std::string timeLeftText(float seconds) { return minutesAndSeconds(seconds, true); }

// Zero and negative times count as urgent too; NaN does not.
bool timeLeftIsUrgent(float seconds) { return seconds <= 10.0f; }

std::string chickenCountText(int collected, int total)
{
    return std::to_string(collected) + " / " + std::to_string(total);
}

float goalTextAlpha(float secondsIntoRound)
{
    // A negative or NaN time shows the line in full. Otherwise, at 4.25 seconds the result is (4 +
    // 1 - 4.25) / 1 = 0.75, and the clamp holds it at 1 before the fade and 0 after it.
    if (!(secondsIntoRound >= 0.0f)) return 1.0f;
    return std::clamp((kGoalFullSeconds + kGoalFadeSeconds - secondsIntoRound) / kGoalFadeSeconds, 0.0f, 1.0f);
}

bool showsHelpHint(int roundNumber, bool helpEverOpened) { return roundNumber == 1 && !helpEverOpened; }

const char* bannerTitle(BannerKind kind)
{
    switch (kind) {
    case BannerKind::Won: return "You win!";
    case BannerKind::TimeUp: return "Time is up!";
    case BannerKind::Squirrel: return "The squirrel got into the pen!";
    }
    // Reached only by a value outside the enumerators, so callers still get a valid string, not
    // null.
    return "";
}

std::string bannerDetail(float secondsPlayed) { return "Round time " + minutesAndSeconds(secondsPlayed, false); }

float bannerAlpha(float secondsSinceEnd)
{
    // Unlike the goal line, a negative or NaN time hides the banner. The fade starts at 1.5
    // seconds; at 1.75 the result is 0.25 / 0.5 = 0.5.
    if (!(secondsSinceEnd >= 0.0f) || secondsSinceEnd >= kBannerSeconds) return 0.0f;
    return std::clamp((kBannerSeconds - secondsSinceEnd) / kBannerFadeSeconds, 0.0f, 1.0f);
}

const char* pickPrompt(bool carrying, bool animalInReach, bool pad)
{
    // Carrying is tested first, so an animal in reach does not change the prompt while the hands
    // are full.
    if (carrying) return pad ? "X: drop" : "E: drop";
    if (!animalInReach) return nullptr;
    return pad ? "X: pick up" : "E: pick up";
}

ScreenPointer pointTowards(const glm::mat4& viewProjection, const glm::vec3& world, glm::vec2 screen, float margin)
{
    ScreenPointer pointer;
    const glm::vec4 clip = viewProjection * glm::vec4(world, 1.0f);
    const glm::vec2 centre = screen * 0.5f;
    // Half-size of the rectangle the pointer may occupy. It stops at zero when the margin exceeds
    // half the screen, which puts the pointer on the centre line of that axis.
    const glm::vec2 inner = glm::max(centre - glm::vec2(margin), glm::vec2(0.0f));

    // Only a point in front of the eye may be divided by w: a negative w would mirror it through
    // the centre and could make it look on screen.
    if (clip.w > 1e-6f) {
        // Clip space has y down the screen, as the screen has.
        const glm::vec2 onScreen = centre + glm::vec2(clip.x, clip.y) / clip.w * centre;
        const glm::vec2 offset = onScreen - centre;
        if (std::abs(offset.x) <= inner.x && std::abs(offset.y) <= inner.y) {
            pointer.onScreen = true;
            pointer.position = onScreen;
            // A target exactly at the centre has no direction, and normalising a zero vector would
            // give NaN, so down stands in.
            pointer.direction = glm::dot(offset, offset) > 0.0f ? glm::normalize(offset) : glm::vec2(0.0f, 1.0f);
            return pointer;
        }
    }

    // Off screen or behind the eye: x and y of clip space, not divided by w, keep their sign
    // behind the eye too, so they point the way to turn.
    glm::vec2 towards = glm::vec2(clip.x, clip.y) * centre;
    // The length test is negated so that NaN also takes the fallback, as do infinite components.
    if (!(glm::dot(towards, towards) > 1e-12f) || !std::isfinite(towards.x) || !std::isfinite(towards.y))
        towards = glm::vec2(0.0f, 1.0f);  // straight behind: point down, "turn around"
    pointer.direction = glm::normalize(towards);
    // Slide from the centre along the direction until the inner rectangle's edge.
    const float tx = std::abs(pointer.direction.x) > 1e-6f ? inner.x / std::abs(pointer.direction.x) : INFINITY;
    // A component near zero never reaches its edge, so infinity lets the other axis win below. A
    // unit vector cannot have both near zero.
    const float ty = std::abs(pointer.direction.y) > 1e-6f ? inner.y / std::abs(pointer.direction.y) : INFINITY;
    // The smaller distance is the edge met first. With 800 x 600, margin 28 and direction (0.6,
    // 0.8), tx is 372 / 0.6 = 620 and ty is 272 / 0.8 = 340, giving the position (604, 572).
    pointer.position = centre + pointer.direction * std::min(tx, ty);
    return pointer;
}

HudLayout layoutHud(float width, float height)
{
    HudLayout layout;
    const float smaller = std::max(std::min(width, height), 0.0f);
    // One below the largest multiple, because the clock uses the next size up and must still have
    // a font. At 1920 x 1080, 1080 / 400 truncates to 2, so the clock gets 3.
    layout.scale = std::clamp(static_cast<int>(smaller / 400.0f), 1, kLargestFontMultiple - 1);
    const int u = layout.scale;
    const float s = static_cast<float>(u);
    layout.textFont = u;
    layout.timeFont = u + 1;
    // Truncation keeps the title within nine tenths of the width: 400 pixels give 360 / 210, so 1.
    // A wide window is held to the clock's size.
    const int fitting = static_cast<int>(0.9f * width / textWidth(kLongestBannerTitle, 1));
    layout.bannerFont = std::clamp(fitting, 1, layout.timeFont);
    // The help panel is about 80 characters wide and 33 lines high, its wrapped lines included.
    const int panelAcross = static_cast<int>(0.9f * width / textWidth(80, 1));
    // The tighter direction decides: 1920 x 1080 allows 3 across (1728 / 560) but 2 down (972 /
    // 429), so the panel gets 2.
    const int panelDown = static_cast<int>(0.9f * height / (33.0f * kFontPixels));
    layout.panelFont = std::clamp(std::min(panelAcross, panelDown), 1, kLargestFontMultiple);

    const float margin = 8.0f * s;
    const float pad = 4.0f * s;
    const float text = kFontPixels * s;
    const float timeText = kFontPixels * static_cast<float>(layout.timeFont);
    const float bannerText = kFontPixels * static_cast<float>(layout.bannerFont);
    const glm::vec2 centre(width * 0.5f, height * 0.5f);

    // "Chickens 100 / 500" is the widest line the status shows.
    const float statusWidth = std::max(textWidth(5, layout.timeFont), textWidth(18, layout.textFont)) + 2.0f * pad;
    // Three pads: above the clock, between the two lines and below the count. At scale 1 this is
    // 134 wide and runs from y 8 to 59.
    layout.status = {margin, margin, margin + statusWidth, margin + timeText + text + 3.0f * pad};
    layout.goal = {margin, layout.status.y1 + pad, width - margin, layout.status.y1 + 2.0f * pad + 2.0f * text + pad};

    const float cross = 6.0f * s;
    // Set before the prompt and the banner, which hang from its lower and upper edges and so keep
    // clear of it at every scale.
    layout.crosshair = {centre.x - cross, centre.y - cross, centre.x + cross, centre.y + cross};
    const float promptHalf = 0.5f * textWidth(10, layout.textFont) + 2.0f * pad;  // "E: pick up"
    layout.prompt = {centre.x - promptHalf, layout.crosshair.y1 + pad, centre.x + promptHalf,
                     layout.crosshair.y1 + 2.0f * pad + text + 2.0f * pad};
    const float bannerHeight = bannerText + text + 4.0f * pad;
    layout.banner = {margin, layout.crosshair.y0 - 2.0f * pad - bannerHeight, width - margin,
                     layout.crosshair.y0 - 2.0f * pad};
    layout.hint = {margin, height - margin - text - 2.0f * pad, margin + textWidth(7, layout.textFont) + 4.0f * pad,
                   height - margin};

    layout.pointerSize = 14.0f * s;
    // Twice the arrow's length, so an arrow reaching outward from its position by its full length
    // still ends inside the window.
    layout.pointerMargin = 2.0f * layout.pointerSize;
    return layout;
}

// The span views a constant array that lives as long as the program, so callers may keep it.
std::span<const ControlRow> controlRows() { return kControls; }
