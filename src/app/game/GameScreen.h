#pragma once
// The game on screen: the HUD, the help panel and the pause menu, fed from the game's state in
// every drawn frame. It is only drawn: nothing here changes a rule, the physics or the console.
#include <optional>
#include <vector>

#include "app/game/Game.h"
#include "app/game/RoundRules.h"
#include "hud/FrameOverlay.h"
#include "hud/HudLogic.h"
#include "hud/HudSetup.h"

struct ModelInstance;

// What the screen remembers between frames.
struct GameScreen {
    bool on = false;  // the "hud" setting is on and ImGui came up
    HudResources hud;
    float roundStartTime = -1.0f;  // game time the round started; below 0 until the first frame
    int roundNumber = 1;
    bool helpEverOpened = false;
    struct Banner {
        BannerKind kind = BannerKind::Won;
        float secondsPlayed = 0.0f;
        float shownAt = 0.0f;  // game time of the round end
    };
    std::optional<Banner> banner;
    bool animalInReach = false;  // what the pick-up ray finds with the camera as it is now
};

// What the screen reads of the game in a drawn frame.
struct GameScreenFrame {
    const RoundState& round;
    float gameTime;                                     // seconds, the clock less the pauses
    const std::vector<ModelInstance>& staticInstances;  // the squirrels are among them
    const FrameOverlayView* overlay = nullptr;          // F3's overlay, when it is on
};

// Assembly, last: ImGui on the framework's render pass, its callbacks in front of the game's.
// Does nothing when the "hud" setting is off; a failure leaves the screen off and is reported.
void createGameScreen(GameScreen& screen, const GameContext& context);
// Update step, every frame that goes on: the round's start, and what an E press would find.
void noteFrameOnScreen(GameScreen& screen, float gameTime);
void lookForAnimalInReach(GameScreen& screen);
// Update step, when the rules end a round: the banner over the next round's first seconds.
void noteRoundEndOnScreen(GameScreen& screen, const RoundStepResult& step, float gameTime);
// Recording step, after the scene: into the active command buffer, inside the main pass. The
// pause menu's Resume, Quit and mouse settings take effect here.
void recordGameScreen(GameScreen& screen, const GameScreenFrame& frame, GLFWwindow* window);
// Teardown, first: the reverse of createGameScreen. Idempotent.
void destroyGameScreen(GameScreen& screen);
