#pragma once
// What the screen shows, given the game's state: texts, colours that change, fades, where things
// go and where the squirrel is. Pure functions, testable without a window; the drawing
// (HudDrawing.h) only puts their answers on the screen.
#include <span>
#include <string>

#include <glm/glm.hpp>

// ---- Time and count --------------------------------------------------------------------------

// "mm:ss", rounded up: the clock reads 00:00 only once the time is really gone. Minutes grow
// past 59 (a long round shows 125:00); an endless round shows the cap, 999:59.
std::string timeLeftText(float seconds);
// The last ten seconds are drawn red.
bool timeLeftIsUrgent(float seconds);
// "n / total"
std::string chickenCountText(int collected, int total);

// ---- Messages that come and go ---------------------------------------------------------------

inline constexpr const char* kGoalText = "Carry every chicken into the pen. Stop the squirrel!";
inline constexpr const char* kHelpHintText = "H: help";

// Opacity of the goal line, by seconds since the round started: full for four seconds, then
// gone within one more.
float goalTextAlpha(float secondsIntoRound);
// The first round carries the "H: help" hint until the player has opened the help once.
bool showsHelpHint(int roundNumber, bool helpEverOpened);

// How a round ended, as the screen tells it (a restart shows nothing).
enum class BannerKind { Won, TimeUp, Squirrel };
const char* bannerTitle(BannerKind kind);       // "You win!", "Time is up!", "The squirrel got into the pen!"
std::string bannerDetail(float secondsPlayed);  // "Round time 01:23", whole seconds played
// Opacity of the round-end banner, by seconds since the round ended: full, then faded out by
// kBannerSeconds. The banner is only drawn; the rules went on without it.
inline constexpr float kBannerSeconds = 2.0f;
float bannerAlpha(float secondsSinceEnd);

// ---- Pick-up prompt --------------------------------------------------------------------------

// "E: drop" while carrying, "E: pick up" when the pick-up ray hits an animal, else nothing.
// With `pad`, the pad's button (X) is named instead of the key (E): the device used last.
const char* pickPrompt(bool carrying, bool animalInReach, bool pad = false);

// ---- Pointing at a squirrel -------------------------------------------------------------------

// Where the squirrel alert goes on a screen of `screen` pixels (x right, y down): over the
// squirrel when it is in view, else at the screen edge, `margin` pixels in, pointing towards it.
struct ScreenPointer {
    bool onScreen = false;
    glm::vec2 position{0.0f};   // pixels
    glm::vec2 direction{0.0f};  // unit, from the screen centre towards the squirrel
};
ScreenPointer pointTowards(const glm::mat4& viewProjection, const glm::vec3& world, glm::vec2 screen, float margin);

// ---- Layout ----------------------------------------------------------------------------------

// The HUD's font sizes are whole multiples of the built-in font's 13 pixels, so its pixel font
// stays sharp; `scale` grows with the window (1 up to 799 pixels, 2 at 800 x 800, ...).
inline constexpr float kFontPixels = 13.0f;
inline constexpr int kLargestFontMultiple = 6;

struct HudRect {
    float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
};

// Each element of the HUD stays inside its rectangle (the drawing clips to it), so a picture with
// the HUD differs from one without only there, and the squirrel alert.
struct HudLayout {
    int scale = 1;               // pixels per font pixel
    int textFont = 1;            // font multiple for ordinary text
    int timeFont = 2;            // for the time left
    int bannerFont = 2;          // for the round-end title; fits the longest title on one line
    int panelFont = 1;           // for the help panel: all of it fits the window
    HudRect status;              // time left and chickens in the pen, top left
    HudRect goal;                // the goal line, below it, up to two lines
    HudRect crosshair;           // the middle of the screen
    HudRect prompt;              // the pick-up prompt, under the crosshair
    HudRect banner;              // the round-end banner, above the crosshair
    HudRect hint;                // "H: help", bottom left
    float pointerMargin = 0.0f;  // how far in from the edge the squirrel arrow sits
    float pointerSize = 0.0f;    // arrow length, pixels
};
HudLayout layoutHud(float width, float height);

// ---- Help ------------------------------------------------------------------------------------

struct ControlRow {
    const char* keys;
    const char* action;
};
// The controls, as the README's table lists them.
std::span<const ControlRow> controlRows();
