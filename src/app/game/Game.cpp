// The game's work at the entry point's four fixed points: the assembly of the scene, the three
// steps of every frame, and the teardown. The work of each step lives in its subsystem; this file
// owns the order.
#include "app/game/Game.h"

#include <GLFW/glfw3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include <tavrin/Report.h>
#include <tavrin/Tavrin.h>

#include "app/game/Input.h"
#include "app/game/RoundRules.h"
#include "camera/CustomCamera.h"
#include "model/ModelData.h"
#include "model/ModelLoader.h"
#include "model/Animation.h"
#include "physics/PhysicsEngine.h"
#include "platform/Seams.h"
#include "render/ModelInstance.h"
#include "render/RenderSetup.h"
#include "render/RenderToggles.h"
#include "render/SceneRenderer.h"
#include "render/SkinnedModel.h"
#include "render/TextureUpload.h"

#ifdef __linux__
#include <ctime>
#include <unistd.h>
#endif

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// Optional per-frame timings, switched on by HENWARDEN_FRAME_STATS=<file>: the file gets one CSV
// row per frame when the game is torn down. The game only sees its own four calls, so the
// framework's share of a frame is read from the gaps between them: acquire sits between the
// update and the pre-recording, submit + present + event polling between the recording and the
// next update.
struct FrameTimes {
    bool drawn = false;
    double update = 0, acquire = 0, fill = 0, shadow = 0, startRecording = 0, record = 0, presentAndPoll = 0;
};

struct FrameStats {
    std::string path;                     // empty: off
    double processAgeAtReference = -1.0;  // ms the process had lived at `reference`, when known
    Clock::time_point reference;
    Clock::time_point assemblyStart, assemblyEnd;
    Clock::time_point updateStart, updateEnd, preStart, fillEnd, preEnd, recordStart, recordEnd;
    double startupToFirstPresent = -1.0;  // ms from process start to the end of the first present
    std::vector<FrameTimes> frames;
};

// How long the process has lived, in ms, read from the kernel so that loading and static
// initialisation count too. Negative when unknown.
double processAgeMilliseconds()
{
#ifdef __linux__
    std::ifstream stat("/proc/self/stat");
    std::string content((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The command name may hold spaces; the fields after it are space separated.
    const size_t close = content.rfind(')');
    if (close == std::string::npos) return -1.0;
    const char* cursor = content.c_str() + close + 2;
    // Field 3 is the state; the start time is field 22.
    for (int field = 3; field < 22 && *cursor != '\0'; ++field) {
        cursor = std::strchr(cursor, ' ');
        if (cursor == nullptr) return -1.0;
        ++cursor;
    }
    const double startTicks = std::strtod(cursor, nullptr);
    timespec now{};
    if (clock_gettime(CLOCK_BOOTTIME, &now) != 0) return -1.0;
    const double nowMs = now.tv_sec * 1000.0 + now.tv_nsec / 1.0e6;
    return nowMs - startTicks * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
#else
    return -1.0;
#endif
}

void writeFrameStats(const FrameStats& stats)
{
    std::ofstream out(stats.path);
    if (!out) {
        tvrReport(kPrefixWarning, "Could not write frame statistics to '" + stats.path + "'");
        return;
    }
    out << "# assembly_ms=" << millisecondsBetween(stats.assemblyStart, stats.assemblyEnd) << "\n";
    out << "# startup_to_first_present_ms=" << stats.startupToFirstPresent << "\n";
    out << "frame,drawn,update_ms,acquire_ms,fill_ms,shadow_ms,start_recording_ms,record_ms,"
           "submit_present_poll_ms\n";
    for (size_t i = 0; i < stats.frames.size(); ++i) {
        const FrameTimes& f = stats.frames[i];
        out << i << ',' << (f.drawn ? 1 : 0) << ',' << f.update << ',' << f.acquire << ',' << f.fill << ',' << f.shadow
            << ',' << f.startRecording << ',' << f.record << ',' << f.presentAndPoll << "\n";
    }
}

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
    float frameDt = 0.0f;
    float frameTime = 0.0f;
    FrameStats stats;
};

Game game;

bool isAnimalRespawnedOnRestart(const char* name)
{
    return name != nullptr && (std::strcmp(name, kNameChicken) == 0 || std::strcmp(name, kNameSquirrel) == 0);
}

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
        if (isAnimalRespawnedOnRestart(instance.name)) respawnFirstActor(instance);
    for (const ModelInstance& instance : game.animatedInstances) respawnFirstActor(instance);
}

void loadOrReport(ModelData& model, const char* path, std::vector<GeometryData>& meshes,
                  std::vector<TextureData>& textures)
{
    if (!loadModel(model, path, meshes, textures)) tvrReport(kPrefixLog, "Model loading failed");
}

}  // namespace

void assembleGame(const GameContext& context)
{
    if (const char* path = std::getenv("HENWARDEN_FRAME_STATS"); path != nullptr && *path != '\0') {
        game.stats.path = path;
        game.stats.reference = Clock::now();
        game.stats.processAgeAtReference = processAgeMilliseconds();
    }
    game.stats.assemblyStart = Clock::now();

    game.context = context;
    const WindowSettings& window = context.windowSettings;
    SceneRenderResources& scene = game.scene;

    // 1. The physics world reads the movement and pick-up keys of this window.
    physicsEngine.window = context.window;

    // 2. The thirteen object pipelines.
    createScenePipelines(scene);

    // 3. Models. The farm and the squirrel share one record; each file keeps its own lists.
    game.staticModel.device = context.device;
    game.animatedModel.device = context.device;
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

    // 4. One descriptor set per placed mesh.
    SceneMeshCounts counts;
    counts.farmMeshes = farmMeshes.size();
    counts.chickenMeshes = chickenMeshes.size();
    counts.squirrelMeshes = squirrelMeshes.size();
    counts.staticChickens = staticChickens;
    counts.animatedChickens = animatedChickens;
    counts.squirrels = squirrels;
    createDescriptorPoolAndLayouts(scene, context.device, countSceneMeshes(counts));

    // 5.–7. Lights, the shadow map and the command pools.
    createLightBuffers(scene, context.device, farmMeshes);
    createShadowMap(scene, context.device, context.physicalDevice);
    createCommandPools(scene, context.device, context.queueFamilyIndex);

    // 8. Textures. The squirrel's come first so that its texture indices hold in the shared
    // record (the farm is drawn untextured); the white texture last is everyone's default.
    setVulkanHandles(game.staticModel, context.device, context.physicalDevice, scene.uploadCommandPool, context.queue);
    setVulkanHandles(game.animatedModel, context.device, context.physicalDevice, scene.uploadCommandPool,
                     context.queue);
    uploadTextures(game.staticModel, squirrelTextures);
    uploadTextures(game.staticModel, farmTextures);
    uploadTextures(game.animatedModel, chickenTextures);
    TextureData white;
    white.pixels = {0xFF, 0xFF, 0xFF, 0xFF};
    white.width = 1;
    white.height = 1;
    uploadTextures(game.staticModel, {white});

    // 9. The placed models with their bodies.
    const InstanceContext instanceContext =
        makeInstanceContext(scene, game.staticModel, game.animatedModel, physicsEngine);
    const float density = 0.1f;
    for (int i = 0; i < squirrels; ++i)
        game.staticInstances.push_back(createStaticModelInstance(
            instanceContext, kNameSquirrel, squirrelMeshes, glm::vec3(1.0f, -6.0f, -4.0f), true, false, true, density,
            scene.dirLightBuffer, scene.pointLightBuffer, scene.shadowMatrixBuffer));
    game.staticInstances.push_back(createStaticModelInstance(instanceContext, kNameFarm, farmMeshes, glm::vec3(0.0f),
                                                             false, false, false, density, scene.dirLightBuffer,
                                                             scene.pointLightBuffer, scene.shadowMatrixBuffer));
    // Chickens start below the world, so their first transform sync drops each on its own spawn point.
    const glm::vec3 chickenStart(0.0f, 10.0f, 0.0f);
    for (int i = 0; i < animatedChickens; ++i)
        game.animatedInstances.push_back(
            createSkinnedModelInstance(instanceContext, kNameAnimated, chickenMeshes, chickenStart, true, true, density,
                                       scene.dirLightBuffer, scene.pointLightBuffer, scene.shadowMatrixBuffer));
    // The skinned chicken scales itself in its model matrix; the static one is drawn from
    // positions already at a tenth of the file's size.
    for (GeometryData& mesh : chickenMeshes)
        for (glm::vec3& position : mesh.positions) position *= 0.1f;
    for (int i = 0; i < staticChickens; ++i)
        game.staticInstances.push_back(
            createStaticModelInstance(instanceContext, kNameChicken, chickenMeshes, chickenStart, true, true, false,
                                      density, scene.dirLightBuffer, scene.pointLightBuffer, scene.shadowMatrixBuffer));

    // 10. Camera. Each angle recomputes the basis as it is set.
    const CameraSettings& cameraSettings = context.cameraSettings;
    camera.yaw = cameraSettings.yaw;
    camera.recomputeBasis();
    camera.pitch = cameraSettings.pitch;
    camera.recomputeBasis();
    camera.fov = cameraSettings.fov;
    camera.nearPlane = cameraSettings.nearPlane;
    camera.farPlane = cameraSettings.farPlane;
    camera.viewportHeight = static_cast<float>(window.height);
    camera.viewportWidth = static_cast<float>(window.width);

    // 11. Keys.
    installKeyCallbacks(context.window);

    // 12. The shadow pass never changes, so it is recorded once.
    recordShadowCommandBuffer(scene, game.staticInstances);
    game.round = startRoundState(window.time, staticChickens + animatedChickens);

    game.stats.assemblyEnd = Clock::now();
}

bool updateGame()
{
    FrameStats& stats = game.stats;
    const Clock::time_point updateStart = Clock::now();
    if (!stats.path.empty()) {
        if (!stats.frames.empty()) {
            stats.frames.back().presentAndPoll = millisecondsBetween(stats.recordEnd, updateStart);
            if (stats.startupToFirstPresent < 0.0 && stats.frames.back().drawn && stats.processAgeAtReference >= 0.0)
                stats.startupToFirstPresent =
                    stats.processAgeAtReference + millisecondsBetween(stats.reference, updateStart);
        }
        stats.frames.emplace_back();
        stats.updateStart = updateStart;
    }

    // 1. Mouse look.
    applyMouseLook(game.mouseLook, game.context.window);

    // 2. Frame time from the game clock.
    const float now = static_cast<float>(seams::currentTime());
    const float dt = now - game.previousTime;
    game.previousTime = now;
    game.frameDt = dt;
    game.frameTime = now;

    // 3. Pick-up, carrying, the player, the squirrels and the simulation step.
    physicsEngine.update(dt, camera);

    // 4. The eye sits 0.7 below the top of the player's capsule (+y is down).
    if (physicsEngine.controller) {
        const glm::dvec3 foot = physicsEngine.controller->footPosition();
        camera.position =
            glm::vec3(static_cast<float>(foot.x), static_cast<float>(foot.y + 0.7), static_cast<float>(foot.z));
    } else {
        camera.position = glm::vec3(0.0f, 0.7f, 0.0f);
    }

    // 5.–6. The round.
    const RoundStepResult step =
        stepRound(game.round, dt, seams::isKeyDown(game.context.window, GLFW_KEY_R),
                  static_cast<int>(physicsEngine.chickensInPen.size()), physicsEngine.squirrelInPen);
    bool ended = false;
    if (step.end != RoundEnd::None) {
        endRound(step.end);
        ended = true;
    } else if (step.countdownSeconds >= 0) {
        // Not flushed: the count line that follows in this frame flushes both.
        std::cout << countdownLine(step.countdownSeconds);
    }

    if (!stats.path.empty()) {
        stats.updateEnd = Clock::now();
        stats.frames.back().update = millisecondsBetween(updateStart, stats.updateEnd);
        stats.recordEnd = stats.updateEnd;  // a frame that draws nothing goes straight to the next
    }
    return ended;
}

void preRecordGame()
{
    FrameStats& stats = game.stats;
    if (!stats.path.empty()) stats.preStart = Clock::now();

    // 1. Every mesh's uniforms from the physics poses, and the chickens' skin matrices.
    fillFrameUniforms(game.frameDt, game.frameTime, game.scene, camera, renderToggles, physicsEngine,
                      game.staticInstances, game.animatedInstances, game.animatedModel);
    if (!stats.path.empty()) stats.fillEnd = Clock::now();

    // 2. The shadow map, finished before the main pass samples it.
    submitShadowPass(game.scene, game.context.queue);

    if (!stats.path.empty()) {
        stats.preEnd = Clock::now();
        FrameTimes& frame = stats.frames.back();
        frame.drawn = true;
        frame.acquire = millisecondsBetween(stats.updateEnd, stats.preStart);
        frame.fill = millisecondsBetween(stats.preStart, stats.fillEnd);
        frame.shadow = millisecondsBetween(stats.fillEnd, stats.preEnd);
    }
}

void recordGame()
{
    FrameStats& stats = game.stats;
    if (!stats.path.empty()) stats.recordStart = Clock::now();

    // 1. The main pass with the variant the toggles select at this moment.
    recordMainPass(game.scene, renderToggles, game.staticInstances, game.animatedInstances);

    // 2. The count line, only when it changed.
    const int collected = static_cast<int>(physicsEngine.chickensInPen.size());
    if (takeCollectedCountChange(game.round, collected))
        std::cout << collectedLine(collected, game.round.chickenTotal) << std::endl;

    if (!stats.path.empty()) {
        stats.recordEnd = Clock::now();
        FrameTimes& frame = stats.frames.back();
        frame.startRecording = millisecondsBetween(stats.preEnd, stats.recordStart);
        frame.record = millisecondsBetween(stats.recordStart, stats.recordEnd);
    }
}

void teardownGame()
{
    SceneRenderResources& scene = game.scene;

    // 1. Layouts and the pool (which takes every descriptor set with it).
    destroyDescriptorPoolAndLayouts(scene);
    // 2. Per-mesh buffers and the bodies, which take the mesh buffers with them.
    for (ModelInstance& instance : game.staticInstances) destroyModelInstance(instance, physicsEngine);
    for (ModelInstance& instance : game.animatedInstances) destroyModelInstance(instance, physicsEngine);
    game.staticInstances.clear();
    game.animatedInstances.clear();
    // 3. Shadow shader and the light buffers.
    destroyShadowShaderModule(scene);
    destroyLightBuffers(scene);
    // 4. Textures, the default one included.
    destroyTextures(game.staticModel);
    destroyTextures(game.animatedModel);
    // 5.–7. Command pools, pipelines, the shadow map.
    destroyCommandPools(scene);
    destroyScenePipelines(scene);
    destroyShadowMap(scene);

    if (!game.stats.path.empty()) writeFrameStats(game.stats);
}
