#pragma once
// The HUD over the scene: time left, chickens in the pen, the goal line, the round-end banner,
// the squirrel alert, the crosshair with the pick-up prompt and the help hint. It draws what it
// is given and changes nothing in the game.
#include <optional>
#include <vector>

#include <glm/glm.hpp>

#include "hud/HudLogic.h"

struct RoundBannerView {
    BannerKind kind = BannerKind::Won;
    float secondsPlayed = 0.0f;  // how long the round that ended lasted
    float alpha = 1.0f;
};

// One frame of the game as the HUD shows it.
struct HudView {
    float timeLeft = 0.0f;  // seconds
    int collected = 0;      // chickens in the pen
    int total = 0;
    float goalAlpha = 0.0f;  // 0: the goal line is gone
    bool helpHint = false;
    std::optional<RoundBannerView> banner;
    glm::mat4 viewProjection{1.0f};
    std::vector<glm::vec3> squirrels;  // world positions of the squirrels heading for the pen
    const char* prompt = nullptr;      // the pick-up prompt, or none
};

// Inside an ImGui frame (HudSetup.h); drawn behind ImGui's windows (help, pause menu).
void drawHud(const HudView& view);
