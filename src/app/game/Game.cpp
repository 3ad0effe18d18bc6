// The game's work at the entry point's four fixed points: the assembly of the scene, the three
// steps of every frame, and the teardown. The work of each step lives in its subsystem; this file
// owns the order.
#include "app/game/Game.h"

#include <GLFW/glfw3.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include <tavrin/Report.h>
#include <tavrin/Tavrin.h>

#include "app/game/GameScreen.h"
#include "app/game/GameSounds.h"
#include "app/game/Input.h"
#include "app/game/PadInput.h"
#include "app/game/Pause.h"
#include "app/game/PlayerOptions.h"
#include "app/game/RoundRules.h"
#include "camera/CustomCamera.h"
#include "model/ModelData.h"
#include "model/ModelLoader.h"
#include "model/Animation.h"
#include "physics/PhysicsEngine.h"
#include "platform/CacheFolder.h"
#include "platform/InputSnapshot.h"
#include "platform/Seams.h"
#include "hud/FrameHistory.h"
#include "hud/FrameOverlay.h"
#include "render/GeometryShare.h"
#include "render/GpuTimer.h"
#include "render/ModelInstance.h"
#include "render/RenderSetup.h"
#include "render/RenderToggles.h"
#include "render/SceneRenderer.h"
#include "render/SkinnedModel.h"
#include "render/TextureUpload.h"

namespace {

// The longest frame the right stick turns the camera for, seconds.
constexpr float kLongestLookStep = 0.1f;

struct Game {
    GameContext context;
    SceneRenderResources scene;
    ModelData staticModel;                         // farm and squirrel, plus the default texture
    ModelData animatedModel;                       // the walking chicken with its skeleton and clips
    std::vector<ModelInstance> staticInstances;    // squirrels, the farm, static chickens
    std::vector<ModelInstance> animatedInstances;  // animated chickens
    RoundState round;
    MouseLook mouseLook;
    float previousTime = 0.0f;  // the clock starts with GLFW, so the first dt holds the loading time
    float pausedTime = 0.0f;    // clock time spent paused, which the game's own time leaves out
    float frameDt = 0.0f;
    float frameTime = 0.0f;  // the game's time: the clock less the pauses
    GameScreen screen;       // only drawn: no rule reads it
    PadTracker pad;
    // The frame overlay (F3): the frames it has seen since it was turned on, the device's times
    // of the last finished frame, and what the main pass drew.
    FrameHistory frameHistory;
    GpuTimer gpuTimer;
    double gpuMainPass = -1;
    double gpuHud = -1;
    MainPassCounts passCounts;
    bool frameOverlayWasOn = false;
    // The copies of an animal draw from one set of vertex and index buffers, and one descriptor
    // set per mesh; what the fill found in view this frame, one instanced draw per mesh.
    GeometryShare geometry{createAndUploadIntoGpuMemory, destroyGeometryBuffers};
    MeshSetShare meshSets;
    FrameDraws draws;
};

Game game;

void respawnFirstActor(const ModelInstance& instance)
{
    // An animal whose geometry could not become a body has nothing to move.
    if (instance.meshes.empty() || instance.meshes.front().actor == nullptr) return;
    physicsEngine.respawnActor(instance.meshes.front().actor);
}

void endRound(RoundEnd end)
{
    std::cout << roundEndMessage(end) << std::endl;
    physicsEngine.reset();
    for (const ModelInstance& instance : game.staticInstances)
        if (objectKind(instance.name).animal) respawnFirstActor(instance);
    for (const ModelInstance& instance : game.animatedInstances) respawnFirstActor(instance);
}

void loadOrReport(ModelData& model, const char* path, std::vector<GeometryData>& meshes,
                  std::vector<TextureData>& textures)
{
    if (!loadModel(model, path, meshes, textures)) tvrReport(kPrefixLog, "Model loading failed");
}

// The eye sits 0.7 below the top of the player's capsule (+y is down).
void placeCameraAtEye()
{
    if (physicsEngine.controller) {
        const glm::dvec3 foot = physicsEngine.controller->footPosition();
        camera.position =
            glm::vec3(static_cast<float>(foot.x), static_cast<float>(foot.y + 0.7), static_cast<float>(foot.z));
    } else {
        camera.position = glm::vec3(0.0f, 0.7f, 0.0f);
    }
}

// The game pad, read once a frame whether paused or not: Start and Back work in the menu too, and
// a pad unplugged while playing pauses as a lost focus does.
PadFrame readPad()
{
    const seams::PadReading reading = seams::padState();
    const PadFrame pad = game.pad.next(reading);
    if (pad.connectedNow) tvrReport(kPrefixInfo, std::string("Game pad connected: ") + reading.name);
    if (pad.disconnectedNow) {
        tvrReport(kPrefixInfo, "Game pad disconnected");
        screenSwitches.pauseRequests.focusLost = true;
    }
    if (pad.pausePressed) screenSwitches.pauseRequests.toggle = true;
    if (pad.helpPressed) screenSwitches.helpVisible = !screenSwitches.helpVisible;
    if (pad.used) screenSwitches.padInUse = true;
    return pad;
}

// Turns this frame's P, lost focus and Resume into a pause or a resume.
void pauseOrResume()
{
    switch (applyPauseRequests(screenSwitches.paused, screenSwitches.pauseRequests)) {
    case PauseChange::Paused:
        // The player needs the cursor for the menu, or for whatever took the focus away.
        glfwSetInputMode(game.context.window, GLFW_CURSOR, GLFW_CURSOR_NORMAL);
        pauseGameSounds(true);
        break;
    case PauseChange::Resumed:
        glfwSetInputMode(game.context.window, GLFW_CURSOR, GLFW_CURSOR_DISABLED);
        pauseGameSounds(false);
        // The menu closed: what the player chose in it lasts beyond this run.
        savePlayerOptions();
        // The cursor moved freely meanwhile: its next reading is a new reference, not a turn.
        game.mouseLook.firstFrame = true;
        break;
    case PauseChange::None: break;
    }
}

}  // namespace

void assembleGame(const GameContext& context)
{
    game.context = context;
    const WindowSettings& window = context.windowSettings;
    SceneRenderResources& scene = game.scene;

    // 1. The physics world knows the game's window (its keys come in through the per-frame snapshot)
    // and where it may keep what it works out for the farm's shapes.
    physicsEngine.window = context.window;
    physicsEngine.collisionCacheFolder = userCacheFolder();

    // 2. The thirteen object pipelines, built while the steps up to the screen run: a software
    // rasteriser spends much of the start compiling them, with the second core otherwise idle.
    TvrPipelineBatch pipelines = startScenePipelines(scene, context.extent);

    // 3. Models. The farm and the squirrel share one record; each file keeps its own lists.
    game.staticModel.device = context.gpu.device;
    game.animatedModel.device = context.gpu.device;
    std::vector<GeometryData> farmMeshes, chickenMeshes, squirrelMeshes;
    std::vector<TextureData> farmTextures, chickenTextures, squirrelTextures;
    loadOrReport(game.staticModel, "assets/models/FARM0306.glb", farmMeshes, farmTextures);
    const bool chickenLoaded =
        loadModel(game.animatedModel, "assets/models/chicken_walkcycle.glb", chickenMeshes, chickenTextures);
    if (!chickenLoaded) tvrReport(kPrefixLog, "Model loading failed");
    loadOrReport(game.staticModel, "assets/models/squirrel.glb", squirrelMeshes, squirrelTextures);
    prepareSkinnedModel(game.animatedModel, chickenMeshes, "assets/models/chicken_walkcycle.glb");
    if (chickenLoaded && game.animatedModel.animations && !game.animatedModel.animations->animationList.empty()) {
        // The first clip loops for the whole game.
        game.animatedModel.animations->SetCurrent(0);
        game.animatedModel.animations->Start(0);
        game.animatedModel.animations->SetRepeat(true);
    }

    // Negative animal counts in a settings file place no animals rather than break the sums.
    const int squirrels = std::max(window.squirrels, 0);
    const int staticChickens = std::max(window.staticChickens, 0);
    const int animatedChickens = std::max(window.animatedChickens, 0);

    // 4. One descriptor set per mesh of each model (every copy shares its model's), and room in
    // the copy buffers for every placed mesh and every walking chicken's joints.
    SceneMeshCounts counts;
    counts.farmMeshes = farmMeshes.size();
    counts.chickenMeshes = chickenMeshes.size();
    counts.squirrelMeshes = squirrelMeshes.size();
    counts.staticChickens = staticChickens;
    counts.animatedChickens = animatedChickens;
    counts.squirrels = squirrels;
    SceneMeshCounts models = counts;
    models.staticChickens = std::min(staticChickens, 1);
    models.animatedChickens = std::min(animatedChickens, 1);
    models.squirrels = std::min(squirrels, 1);
    createDescriptorPoolAndLayouts(scene, context.gpu.device, countSceneMeshes(models));
    createCopyBuffers(scene.copies, context.gpu.device, countSceneMeshes(counts),
                      static_cast<uint32_t>(animatedChickens));

    // 5.–7. Lights, the shadow map and the command pools.
    createLightBuffers(scene, context.gpu.device, farmMeshes);
    createShadowMap(scene, context.gpu.device, context.gpu.physicalDevice);
    createCommandPools(scene, context.gpu.device, context.gpu.queueFamilyIndex);
    createGpuTimer(game.gpuTimer, context.gpu.device, context.gpu.physicalDevice, context.gpu.queueFamilyIndex);

    // 8. Textures. The squirrel's come first so that its texture indices hold in the shared
    // record (the farm is drawn untextured); the white texture last is everyone's default.
    setVulkanHandles(game.staticModel, context.gpu.device, context.gpu.physicalDevice, scene.uploadCommandPool,
                     context.gpu.queue);
    setVulkanHandles(game.animatedModel, context.gpu.device, context.gpu.physicalDevice, scene.uploadCommandPool,
                     context.gpu.queue);
    uploadTextures(game.staticModel, squirrelTextures);
    uploadTextures(game.staticModel, farmTextures);
    uploadTextures(game.animatedModel, chickenTextures);
    TextureData white;
    white.pixels = {0xFF, 0xFF, 0xFF, 0xFF};
    white.width = 1;
    white.height = 1;
    uploadTextures(game.staticModel, {white});

    // 9. The placed models with their bodies; copies of one mesh share its buffers.
    physicsEngine.uploadGeometry = [](const GeometryData& mesh) { return game.geometry.upload(mesh); };
    physicsEngine.destroyGeometry = [](const GeometryBuffers& buffers) { game.geometry.release(buffers); };
    const InstanceContext instanceContext = makeInstanceContext(scene, game.staticModel, physicsEngine, game.meshSets);
    for (int i = 0; i < squirrels; ++i)
        game.staticInstances.push_back(createStaticModelInstance(
            instanceContext, kNameSquirrel, squirrelMeshes, glm::vec3(1.0f, -6.0f, -4.0f), true, false, true,
            objectKind(kNameSquirrel).density, scene.dirLightBuffer, scene.pointLightBuffer, scene.shadowMatrixBuffer));
    game.staticInstances.push_back(createStaticModelInstance(
        instanceContext, kNameFarm, farmMeshes, glm::vec3(0.0f), false, false, false, objectKind(kNameFarm).density,
        scene.dirLightBuffer, scene.pointLightBuffer, scene.shadowMatrixBuffer));
    // The shadow pass never changes, so it is recorded once, as soon as the farm exists; the
    // rasteriser draws the map while the animals are made, and the first frame waits for it.
    recordShadowCommandBuffer(scene, game.staticInstances);
    startShadowPass(scene, context.gpu.queue);
    // Chickens start below the world, so their first transform sync drops each on its own spawn point.
    const glm::vec3 chickenStart(0.0f, 10.0f, 0.0f);
    for (int i = 0; i < animatedChickens; ++i)
        game.animatedInstances.push_back(createSkinnedModelInstance(
            instanceContext, kNameAnimated, chickenMeshes, chickenStart, true, true, objectKind(kNameAnimated).density,
            scene.dirLightBuffer, scene.pointLightBuffer, scene.shadowMatrixBuffer));
    // The skinned chicken scales itself in its model matrix; the static one is drawn from
    // positions scaled once, here.
    for (GeometryData& mesh : chickenMeshes)
        for (glm::vec3& position : mesh.positions) position *= objectKind(kNameChicken).scale;
    game.geometry.forgetSources();
    for (int i = 0; i < staticChickens; ++i)
        game.staticInstances.push_back(createStaticModelInstance(
            instanceContext, kNameChicken, chickenMeshes, chickenStart, true, true, false,
            objectKind(kNameChicken).density, scene.dirLightBuffer, scene.pointLightBuffer, scene.shadowMatrixBuffer));
    // The meshes' records go out of scope with the assembly; their buffers stay with the copies.
    game.geometry.forgetSources();

    // 10. Camera. Each angle recomputes the basis as it is set.
    const CameraSettings& cameraSettings = context.cameraSettings;
    camera.yaw = cameraSettings.yaw;
    camera.recomputeBasis();
    camera.pitch = cameraSettings.pitch;
    camera.recomputeBasis();
    camera.fov = cameraSettings.fov;
    camera.nearPlane = cameraSettings.nearPlane;
    camera.farPlane = cameraSettings.farPlane;
    camera.sensitivity = cameraSettings.sensitivity;
    camera.invertY = cameraSettings.invertY;
    resizeGame(context.extent);
    // A game that starts paused (no focus at start) draws before its first update: the picture
    // behind the menu is still the player's view, not one from the ground's level.
    placeCameraAtEye();

    // 11. Keys, and the game pads coming and going.
    installKeyCallbacks(context.window);
    seams::watchPadConnections(true);

    game.round = startRoundState(window.time, staticChickens + animatedChickens);

    // 12. Sound: the device, the sounds, the ambience and the animals' voices.
    startGameSounds(window.volume, game.staticInstances, game.animatedInstances);

    // 13. The player's options as the game starts with them; the menu and F11 change them.
    startPlayerOptions(context.window, context.options, context.optionsFolder, window.width, window.height);

    // 14. The screen, made last. Without it (hud = false) the game plays as before.
    createGameScreen(game.screen, context);

    // (2.) Nothing has recorded with the pipelines yet; the first frame does.
    finishScenePipelines(scene, pipelines);
}

bool updateGame()
{
    // 0. Paused: the clock runs on, but the round, the physics, the animation and the input rest.
    // The time spent so is left out of the next frame's dt and out of the game's time.
    const PadFrame pad = readPad();
    pauseOrResume();
    if (screenSwitches.fullScreenToggle) {
        screenSwitches.fullScreenToggle = false;
        toggleFullScreen();
    }
    if (screenSwitches.paused) {
        holdGameClock();
        return false;
    }

    // The keys of this frame, read once: the physics update and the round rules see the same.
    InputSnapshot input = readInputSnapshot(game.context.window);
    if (input.forward || input.back || input.left || input.right || input.jump || input.pick || input.sprint)
        screenSwitches.padInUse = false;
    // The pad alongside the keys: its buttons as the keys they stand for, its stick as a walk.
    input.jump = input.jump || pad.jump;
    input.pick = input.pick || pad.pick;
    input.sprint = input.sprint || pad.sprint;
    input.stickRight = pad.walk.x;
    input.stickForward = pad.walk.y;

    // 1. Mouse look.
    applyMouseLook(game.mouseLook, game.context.window);

    // 2. Frame time from the game clock.
    const float now = static_cast<float>(seams::currentTime());
    const float dt = now - game.previousTime;
    game.previousTime = now;
    game.frameDt = dt;
    // The right stick turns by time; the first frame's dt holds the loading, which must not
    // become a spin.
    const glm::vec2 turn =
        padLookTurn(pad.look, std::min(dt, kLongestLookStep), game.context.cameraSettings.padLookSpeed, camera.invertY);
    camera.turn(turn.x, turn.y);
    game.frameTime = now - game.pausedTime;
    noteFrameOnScreen(game.screen, game.frameTime);

    // 3. Pick-up, carrying, the player, the squirrels and the simulation step.
    physicsEngine.update(dt, camera, input);

    // 4. The eye follows the player.
    placeCameraAtEye();

    // 5.–6. The round.
    const RoundStepResult step =
        stepRound(game.round, dt, input.restart, static_cast<int>(physicsEngine.chickensInPen.size()),
                  physicsEngine.squirrelInPen);
    bool ended = false;
    if (step.end != RoundEnd::None) {
        endRound(step.end);
        noteRoundEndOnScreen(game.screen, step, game.frameTime);
        ended = true;
    } else if (step.countdownSeconds >= 0) {
        // Not flushed: the count line that follows in this frame flushes both.
        std::cout << countdownLine(step.countdownSeconds);
    }

    // 7. The frame's sounds, the round's end and ticks included.
    playFrameSounds(dt, step);

    // 8. For the prompt: what an E press would pick up from where the eye is now.
    if (!ended) lookForAnimalInReach(game.screen);
    return ended;
}

void fillGameFrame()
{
    // The frame before this one has finished (the acquire waited for it): its device times are
    // ready. A new frame's timestamps start from a reset submitted ahead of it.
    if (screenSwitches.frameOverlay) {
        game.gpuMainPass = gpuMilliseconds(game.gpuTimer, 0, 1);
        game.gpuHud = gpuMilliseconds(game.gpuTimer, 1, 2);
        takeGpuTimestamps(game.gpuTimer);
        resetGpuTimer(game.gpuTimer, game.context.gpu.queue);
    } else {
        takeGpuTimestamps(game.gpuTimer);
    }

    // The copies in view from the physics poses, and the walking chickens' joints.
    fillFrameUniforms(game.frameDt, game.frameTime, game.scene, camera, renderToggles, physicsEngine,
                      game.staticInstances, game.animatedInstances, game.animatedModel, game.draws);
}

bool submitGameShadowPass()
{
    // The shadow map, finished before the main pass samples it (drawn only while it is stale).
    return finishShadowPass(game.scene, game.context.gpu.queue);
}

void recordGame()
{
    // 1. The main pass with the variant the toggles select at this moment.
    const VkCommandBuffer commandBuffer = tvrActiveCommandBuffer();
    writeGpuTimestamp(game.gpuTimer, commandBuffer, 0);
    game.passCounts = recordMainPass(game.scene, renderToggles, game.draws);
    writeGpuTimestamp(game.gpuTimer, commandBuffer, 1);

    // 2. The screen, last in the pass, over the scene.
    const FrameOverlayView overlay{game.frameHistory, game.passCounts.draws, game.passCounts.animalsDrawn,
                                   game.passCounts.animals};
    GameScreenFrame screenFrame{game.round, game.frameTime, game.staticInstances};
    if (screenSwitches.frameOverlay) screenFrame.overlay = &overlay;
    recordGameScreen(game.screen, screenFrame, game.context.window);
    writeGpuTimestamp(game.gpuTimer, commandBuffer, 2);

    // 3. The count line, only when it changed.
    const int collected = static_cast<int>(physicsEngine.chickensInPen.size());
    if (takeCollectedCountChange(game.round, collected))
        std::cout << collectedLine(collected, game.round.chickenTotal) << std::endl;
}

void teardownGame()
{
    SceneRenderResources& scene = game.scene;

    // A game ended from the pause menu, or after an F11, keeps what the player chose.
    savePlayerOptions();
    seams::watchPadConnections(false);

    // 0. The screen, made last, goes first: ImGui's backends (which put back the callbacks they
    // replaced), its context and its descriptor pool. Then the sound, made before it.
    destroyGameScreen(game.screen);
    stopGameSounds();

    // 1. Layouts and the pool (which takes every descriptor set with it).
    destroyDescriptorPoolAndLayouts(scene);
    // 2. Per-mesh buffers and the bodies, which take the mesh buffers with them.
    for (ModelInstance& instance : game.staticInstances) destroyModelInstance(instance, physicsEngine);
    for (ModelInstance& instance : game.animatedInstances) destroyModelInstance(instance, physicsEngine);
    game.staticInstances.clear();
    game.animatedInstances.clear();
    destroyMeshSets(game.meshSets);
    destroyCopyBuffers(scene.copies);
    // 3. Shadow shader and the light buffers.
    destroyShadowShaderModule(scene);
    destroyLightBuffers(scene);
    // 4. Textures, the default one included.
    destroyTextures(game.staticModel);
    destroyTextures(game.animatedModel);
    // 5.–7. Command pools (the frame timer's first), pipelines, the shadow map.
    destroyGpuTimer(game.gpuTimer);
    destroyCommandPools(scene);
    destroyScenePipelines(scene);
    destroyShadowMap(scene);
}

void noteGameFrameParts(const FrameParts& parts)
{
    // Turned on, the overlay starts from an empty graph: the frames while it was off were not kept.
    if (!screenSwitches.frameOverlay) {
        game.frameOverlayWasOn = false;
        return;
    }
    if (!game.frameOverlayWasOn) game.frameHistory.clear();
    game.frameOverlayWasOn = true;
    FrameParts withDevice = parts;
    withDevice.gpuMainPass = game.gpuMainPass;
    withDevice.gpuHud = game.gpuHud;
    game.frameHistory.add(withDevice);
}

void resizeGame(VkExtent2D extent)
{
    // The outline's minimum width is measured in pixels of this extent.
    game.scene.extent = extent;
    camera.viewportHeight = static_cast<float>(extent.height);
    camera.viewportWidth = static_cast<float>(extent.width);
}

void holdGameClock()
{
    const float now = static_cast<float>(seams::currentTime());
    game.pausedTime += now - game.previousTime;
    game.previousTime = now;
    game.frameDt = 0.0f;
}
