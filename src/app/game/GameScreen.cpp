/*
 * Keeps the little state the heads-up display needs between frames and draws it over the scene.
 * The per-frame update notes when the round started, whether an animal is in reach, and how a
 * round ended; recordGameScreen later turns that, the round and the physics bodies into a fresh
 * view and records it. Ages on screen are differences in game time, so pauses do not use them up.
 * While paused, the menu's choices go out as option changes, a resume request or a window close.
 */
#include "app/game/GameScreen.h"

#include <GLFW/glfw3.h>

#include <tavrin/Tavrin.h>

#include "app/game/Input.h"
#include "app/game/PlayerOptions.h"
#include "camera/CustomCamera.h"
#include "hud/HelpPanel.h"
#include "hud/HudDrawing.h"
#include "hud/PauseMenu.h"
#include "physics/PhysicsEngine.h"
#include "render/ModelInstance.h"

namespace {

// The menu's sliders end where the options file's values are clamped.
PauseMenuRanges pauseMenuRanges()
{
    const auto range = [](const char* key) {
        const OptionRange& r = userOptionRange(key);
        return PauseMenuRange{r.low, r.high};
    };
    return PauseMenuRanges{range("sensitivity"), range("volume"), range("fov")};
}

HudView makeHudView(const GameScreen& screen, const GameScreenFrame& frame)
{
    HudView view;
    view.timeLeft = frame.round.remainingTime;
    view.collected = static_cast<int>(physicsEngine.chickensInPen.size());
    view.total = frame.round.chickenTotal;
    view.goalAlpha = goalTextAlpha(frame.gameTime - screen.roundStartTime);
    view.helpHint = showsHelpHint(screen.roundNumber, screen.helpEverOpened);
    // A faded banner stays stored and is merely left out of the view; the next round end replaces
    // it.
    if (screen.banner) {
        const float alpha = bannerAlpha(frame.gameTime - screen.banner->shownAt);
        if (alpha > 0.0f) view.banner = RoundBannerView{screen.banner->kind, screen.banner->secondsPlayed, alpha};
    }
    view.viewProjection = camera.viewProjectionMatrix();
    // Every squirrel not carried walks to the pen; a carried one goes by another name.
    for (const ModelInstance& instance : frame.staticInstances) {
        if (instance.name != kNameSquirrel || instance.meshes.empty()) continue;
        const btRigidBody* actor = instance.meshes.front().actor;
        // The user pointer is compared by address, not by text, so the body must carry
        // kNameSquirrel itself.
        if (actor == nullptr || actor->getUserPointer() != kNameSquirrel) continue;
        const btVector3& p = actor->getWorldTransform().getOrigin();
        view.squirrels.emplace_back(p.x(), p.y(), p.z());
    }
    // A paused game takes no E, so it offers none.
    if (!screenSwitches.paused)
        view.prompt = pickPrompt(physicsEngine.carriedActor != nullptr, screen.animalInReach, screenSwitches.padInUse);
    return view;
}

}  // namespace

void createGameScreen(GameScreen& screen, const GameContext& context)
{
    if (!context.windowSettings.hud) return;
    createHud(screen.hud, context.gpu, context.window, tvrRenderPass());
    screen.on = hudReady(screen.hud);
}

void noteFrameOnScreen(GameScreen& screen, float gameTime)
{
    // A negative start means no round has been seen yet, so only the first call sets it; later
    // rounds get theirs from noteRoundEndOnScreen.
    if (screen.roundStartTime < 0.0f) screen.roundStartTime = gameTime;
}

void lookForAnimalInReach(GameScreen& screen)
{
    // One ray, and only when there is a prompt to draw; it moves nothing.
    screen.animalInReach =
        screen.on && physicsEngine.carriedActor == nullptr && physicsEngine.animalInReach(camera) != nullptr;
}

void noteRoundEndOnScreen(GameScreen& screen, const RoundStepResult& step, float gameTime)
{
    screen.banner.reset();
    if (step.end == RoundEnd::Won) {
        screen.banner = GameScreen::Banner{BannerKind::Won, step.secondsPlayed, gameTime};
    } else if (step.end == RoundEnd::Lost) {
        const BannerKind kind = step.lossCause == LossCause::Squirrel ? BannerKind::Squirrel : BannerKind::TimeUp;
        screen.banner = GameScreen::Banner{kind, step.secondsPlayed, gameTime};
    }
    // The next round starts the moment this one ends: after an end at 95 s, a frame at 97 s gives
    // both the banner and the goal text an age of 2 s.
    screen.roundStartTime = gameTime;
    ++screen.roundNumber;
    // updateGame skips the reach test in the frame a round ends, so the old answer is cleared
    // here.
    screen.animalInReach = false;
}

void recordGameScreen(GameScreen& screen, const GameScreenFrame& frame, GLFWwindow* window)
{
    if (!screen.on) return;
    beginHudFrame();
    drawHud(makeHudView(screen, frame));
    if (frame.overlay != nullptr) drawFrameOverlay(*frame.overlay);
    if (screenSwitches.helpVisible) {
        drawHelpPanel();
        screen.helpEverOpened = true;
    }
    if (screenSwitches.paused) {
        const UserOptions& now = currentPlayerOptions();
        PauseMenuValues values{now.sensitivity, now.invertY, now.volume, now.fov, now.fullscreen};
        const PauseMenuChoice choice = drawPauseMenu(values, pauseMenuRanges());
        // Starting from a copy keeps the options the menu does not show.
        UserOptions changed = now;
        changed.sensitivity = values.sensitivity;
        changed.invertY = values.invertY;
        changed.volume = values.volume;
        changed.fov = values.fov;
        changed.fullscreen = values.fullscreen;
        if (!(changed == now)) changePlayerOptions(changed);
        // Only a request: the game stays paused until the next updateGame applies it.
        if (choice == PauseMenuChoice::Resume) screenSwitches.pauseRequests.resume = true;
        if (choice == PauseMenuChoice::Quit) glfwSetWindowShouldClose(window, GLFW_TRUE);
    }
    recordHudFrame(tvrActiveCommandBuffer());
}

// Runs even with hud = false, when createHud was never called, so destroyHud has to accept a hud
// in its initial state.
void destroyGameScreen(GameScreen& screen)
{
    destroyHud(screen.hud);
    screen.on = false;
}
