// Henwarden's entry point: banner, settings, window, Vulkan brought up by hand, the framework,
// the game, the frame loop, and everything taken down again in reverse.
#include <GLFW/glfw3.h>

#include <algorithm>
#include <exception>
#include <iostream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "app/entry/Automation.h"
#include "app/entry/FrameCapture.h"
#include "app/entry/FrameStats.h"
#include "app/entry/LiveInputTap.h"
#include "app/entry/Recording.h"
#include "app/entry/WindowEvents.h"
#include "app/game/Game.h"
#include "bringup/VulkanBringUp.h"
#include "platform/CacheFolder.h"
#include "platform/ComposeTable.h"
#include "platform/Seams.h"
#include "platform/MemoryTuning.h"
#include "render/RenderToggles.h"
#include "settings/AssetsFingerprint.h"
#include "settings/CommandLine.h"
#include "settings/SettingRanges.h"
#include "settings/Settings.h"
#include "settings/UserOptions.h"
#include "tavrin/Report.h"
#include "tavrin/Tavrin.h"

namespace {

static_assert(kSmallestWindowSide == static_cast<int>(kSmallestDrawableSide),
              "a window the settings allow must be one the game draws on");

// Automatic testing: the game clock under --fixed_dt and the input script under --input.
FixedStepClock fixedClock;
std::optional<InputPlayback> playback;
// Recording (--record) and replaying a recording (--input): the clock both run on, moved by the
// frame's step at the start of each frame, and the recorder.
SteppedClock steppedClock;
SessionRecorder recorder;

constexpr VkClearColorValue kClearColor = {{0.14f, 0.4f, 0.37f, 1.0f}};

void printBanner()
{
    const char* lines[] = {
        "Welcome to Henwarden!",
        "Controls:",
        "  - Press ESC to exit the application.",
        "  - Press R to restart the game.",
        "  - Use mouse to look around.",
        "  - Use WASD for movement.",
        "  - Press SPACE to jump.",
        "  - Press SHIFT to sprint.",
        "  - Press E to pick up or drop items.",
        "  - Press F1 to toggle wireframe mode.",
        "  - Press F2 to toggle backface culling.",
    };
    for (const char* line : lines) std::cout << line << std::endl;
}

// A recording replaces what it recorded: the settings that change play, and says so once.
void startReplay(const std::string& path, const InputScript& script, WindowSettings& settings)
{
    if (script.header) {
        const RecordingHeader& header = *script.header;
        settings.width = header.width.value_or(settings.width);
        settings.height = header.height.value_or(settings.height);
        settings.staticChickens = header.staticChickens.value_or(settings.staticChickens);
        settings.animatedChickens = header.animatedChickens.value_or(settings.animatedChickens);
        settings.squirrels = header.squirrels.value_or(settings.squirrels);
        settings.time = header.roundTime.value_or(settings.time);
        const std::string version = gameVersion();
        const std::string assets = assetsFingerprint();
        if (header.version != version || header.assets != assets)
            tvrReport(kPrefixWarning, "The recording '" + path + "' was made with version " + header.version +
                                          " and assets " + header.assets + ", this is version " + version +
                                          " with assets " + assets + ": the replay may play differently");
    }
    tvrReport(kPrefixInfo, "Replaying '" + path + "': live input is ignored except ESC");
}

RecordingHeader recordingHeader(const WindowSettings& settings, uint32_t seed)
{
    RecordingHeader header;
    header.version = gameVersion();
    header.assets = assetsFingerprint();
    header.seed = seed;
    header.width = settings.width;
    header.height = settings.height;
    header.staticChickens = settings.staticChickens;
    header.animatedChickens = settings.animatedChickens;
    header.squirrels = settings.squirrels;
    header.roundTime = settings.time;
    return header;
}

void onGlfwError(int code, const char* description)
{
    std::cout << "GLFW error " << code << ": " << description << std::endl;
}

int run(int argc, char** argv)
{
    printBanner();

    CommandLineOptions options;
    parseCommandLine(options, argc, argv);

    WindowSettings windowSettings = loadWindowSettings();
    CameraSettings cameraSettings =
        options.hasInitCamera ? loadCameraSettings(options.initCamera) : loadCameraSettings();
    // The player's own choices go over the shipped files, which are never written.
    const std::string optionsFolder = options.noUserOptions ? std::string() : userConfigFolder();
    const UserOptions userOptions =
        readUserOptions(userOptionsPath(optionsFolder), userOptionsFrom(windowSettings, cameraSettings));
    applyUserOptions(userOptions, windowSettings, cameraSettings);
    const RendererSettings rendererSettings =
        options.hasInitRenderer ? loadRendererSettings(options.initRenderer) : loadRendererSettings();
    renderToggles.wireframeMode = rendererSettings.wireframe ? 1 : 0;
    renderToggles.cullingMode = rendererSettings.backfaceCulling ? 1 : 0;
    renderToggles.showNormals = rendererSettings.normals;
    renderToggles.showTexCoords = rendererSettings.texcoords;
    renderToggles.closedMeshesHideTheirInsides = rendererSettings.depthtest;

    // Automatic testing: the seams are swapped before the game exists, so it never sees live values.
    std::optional<InputScript> inputScript;
    if (options.hasInputFile) inputScript = loadInputScript(options.inputFile);
    const bool replaying = inputScript && inputScript->isRecording();
    if (replaying) startReplay(options.inputFile, *inputScript, windowSettings);
    // A recording's own steps drive the clock; a frame past its last one ends the replay.
    StepPlayback replaySteps(replaying ? std::move(inputScript->steps) : std::vector<FrameStep>{});
    const bool steppedTime = replaying || options.hasRecordFile;
    fixedClock = FixedStepClock{options.fixedDt, 0};
    steppedClock = SteppedClock{};
    std::optional<seams::ScopedClockSource> clockSource;
    if (steppedTime)
        clockSource.emplace([] { return steppedClock.now(); });
    else if (options.hasFixedDt)
        clockSource.emplace([] { return fixedClock.now(); });
    // The seed a recording states wins; a recording without one draws its own, so it can state it.
    std::optional<uint32_t> seed;
    if (options.hasSeed) seed = options.seed;
    if (replaying && inputScript->header && inputScript->header->seed) seed = inputScript->header->seed;
    if (options.hasRecordFile && !seed) seed = std::random_device{}();
    std::optional<seams::ScopedSpawnSeed> fixedSpawnSeed;
    if (seed) fixedSpawnSeed.emplace(*seed);
    std::optional<int64_t> frameLimit;
    if (options.hasFrames || (options.runHeadless && !replaying)) frameLimit = options.frames;
    if (replaying && !options.hasFrames) frameLimit = replaySteps.frameCount();
    if (options.hasRecordFile) recorder.open(options.recordFile, recordingHeader(windowSettings, *seed));

    glfwSetErrorCallback(onGlfwError);
    VulkanBringUpOptions bringUpOptions;
    bringUpOptions.title = windowSettings.title;
    bringUpOptions.fullscreen = windowSettings.fullscreen;
    bringUpOptions.visible = !options.runHeadless;
    VulkanBringUp vulkan;
    startVulkanBringUp(vulkan, bringUpOptions);
    // The window's size is checked against the device before the window is made of it.
    checkWindowSize(windowSettings, largestImageSide(vulkan.gpu.instance));
    bringUpOptions.width = static_cast<int>(windowSettings.width);
    bringUpOptions.height = static_cast<int>(windowSettings.height);
    finishVulkanBringUp(vulkan, bringUpOptions);
    createDepthImage(vulkan);
    // Compiled shaders and the pipeline cache from earlier runs make the start shorter.
    tvrSetCacheFolder(userCacheFolder());
    tvrInitFramework(vulkan.gpu.instance, vulkan.surface, vulkan.gpu.physicalDevice, vulkan.gpu.device,
                     vulkan.gpu.queue, makeSwapchainConfig(vulkan, kClearColor, rendererSettings.depthtest),
                     vulkan.gpu.queueFamilyIndex);

    GameContext context;
    context.window = vulkan.window;
    context.gpu = vulkan.gpu;
    context.extent = vulkan.extent;
    context.windowSettings = windowSettings;
    context.cameraSettings = cameraSettings;
    context.options = userOptions;
    context.optionsFolder = optionsFolder;
    FrameStats stats = frameStatsFromEnvironment();
    stats.assemblyMs = millisecondsOf([&] { assembleGame(context); });

    // Installed after assembly so that the game's key callback is the one scripted keys reach.
    if (inputScript) {
        playback.emplace(std::move(inputScript->events));
        startScriptedInput(vulkan.window, *playback, replaying);
    }

    WindowEvents windowEvents;
    watchWindowEvents(vulkan.window, windowEvents);
    // Every input the game receives passes the input seam; a recording writes down what passes.
    // Scripted input passes it by itself, live input through the tap, which sits in front of the
    // callbacks installed so far.
    int64_t frame = 0;
    const bool tapLiveInput = recorder.isOpen() && !playback;
    if (recorder.isOpen()) setInputObserver([](const InputEvent& event) { recorder.note(event); });
    if (tapLiveInput) startLiveInputTap(vulkan.window);
    // A new swapchain at the window's size, taken over by the framework and the game. False while
    // the window is too small to draw on.
    const auto renewSwapchain = [&] {
        const bool renewed = recreateSwapchain(vulkan, [&] {
            tvrRecreateSwapchain(makeSwapchainConfig(vulkan, kClearColor, rendererSettings.depthtest));
            resizeGame(vulkan.extent);
        });
        if (renewed) windowEvents.framebufferResized = false;
        return renewed;
    };
    // A minimised window (or one too small to draw on) is not drawn; a changed one is renewed first.
    const auto readyToDraw = [&] {
        if (windowEvents.iconified) return false;
        if (windowEvents.framebufferResized || tvrSwapchainOutOfDate()) return renewSwapchain();
        return true;
    };

    // Draws and presents one frame; with `capture`, reads it back before it is presented (once
    // presented, the image is no longer ours to read). False when the swapchain turned out to be
    // out of date: then nothing was drawn.
    CapturedFrame capturedFrame;
    bool anyFramePresented = false;
    const auto drawFrame = [&](FrameTimes& times, bool capture) {
        times.acquire = tvrAcquireNextFrame() * 1000.0;
        if (tvrSwapchainOutOfDate()) return false;
        times.drawn = true;
        times.fill = millisecondsOf(fillGameFrame);
        bool shadowDrawn = false;
        times.shadow = millisecondsOf([&] { shadowDrawn = submitGameShadowPass(); });
        times.startRecording = millisecondsOf(tvrStartRecordingCommands);
        times.record = millisecondsOf(recordGame);
        times.presentAndPoll += millisecondsOf([&] {
            tvrSubmitRecordedCommands();
            if (capture) {
                const FrameCaptureSource source{vulkan.swapchainImages[tvrCurrentSwapchainImageIndex()],
                                                vulkan.swapchainUsage, vulkan.swapchainFormat.format, vulkan.extent};
                capturedFrame = captureFrame(vulkan.gpu, source);
            }
            tvrPresentFrame();
        });
        anyFramePresented = true;
        noteFramePresented(stats);
        // The frame overlay's parts; the event poll at the top of the loop counts with present.
        FrameParts parts;
        parts.update = times.update;
        parts.recording = times.fill + times.startRecording + times.record;
        parts.shadow = shadowDrawn ? times.shadow : -1.0;
        parts.present = times.acquire + times.presentAndPoll;
        noteGameFrameParts(parts);
        return true;
    };

    // Pipelines a shader reload replaced, still waiting out the frames in flight. Once the last
    // one is gone, the memory of the reload's peak goes back to the system.
    size_t retiringPipelines = 0;

    // The step into this frame on the stepped clock: a replay's own, else how far the clock the
    // game would have read has moved (never backwards).
    const auto nextTimeStep = [&] {
        if (replaying) return replaySteps.stepInto(frame);
        return std::max(0.0, (options.hasFixedDt ? fixedClock.now() : glfwGetTime()) - steppedClock.now());
    };

    // Every loop iteration counts as a frame, also one in which the round ended and nothing was drawn.
    bool lastIterationDrew = false;
    if (frameLimit && *frameLimit <= 0) glfwSetWindowShouldClose(vulkan.window, GLFW_TRUE);
    while (!glfwWindowShouldClose(vulkan.window)) {
        FrameTimes times;
        times.presentAndPoll = millisecondsOf([&] {
            fixedClock.advance();
            if (steppedTime) {
                const double dt = nextTimeStep();
                steppedClock.step(dt);
                recorder.beginFrame(frame, dt);
            }
            if (playback) shieldLiveKeyEvents(vulkan.window);
            if (tapLiveInput) refreshLiveInputTap(vulkan.window);
            glfwPollEvents();
            if (playback) applyScriptedInput(vulkan.window, frame);
            if (tapLiveInput) {
                noteLiveCursor(vulkan.window);
                noteLivePad();
            }
        });
        // A fatal error inside a key callback (a reload, the game's keys) waits until here.
        tvrRaiseFatalErrorFromCallbacks();
        // ESC in this frame's events, or the frame limit, makes this frame the last one.
        const bool lastIteration = glfwWindowShouldClose(vulkan.window) || (frameLimit && frame + 1 >= *frameLimit);

        // A window that cannot be drawn waits, presenting nothing, and the game does not run
        // meanwhile. A scripted run keeps counting frames so its script goes on.
        lastIterationDrew = false;
        if (!readyToDraw()) {
            holdGameClock();
            if (!playback && !frameLimit) glfwWaitEventsTimeout(0.1);
        } else {
            bool roundEnded = false;
            times.update = millisecondsOf([&] { roundEnded = updateGame(); });
            if (!roundEnded) lastIterationDrew = drawFrame(times, options.hasFilename && lastIteration);
        }
        if (stats.enabled()) stats.frames.push_back(times);
        const size_t stillRetiring = tvrPendingPipelineDestructionCount();
        if (retiringPipelines > 0 && stillRetiring == 0) returnFreedMemoryToTheSystem();
        retiringPipelines = stillRetiring;
        recorder.flushWhenDue();

        ++frame;
        // Closing as ESC does lets the game's own shutdown path run unchanged.
        if (frameLimit && frame >= *frameLimit) glfwSetWindowShouldClose(vulkan.window, GLFW_TRUE);
    }
    // The last frame drew nothing (its round ended, or the window was minimised): draw the game as
    // it stands once more, for the picture only.
    if (options.hasFilename && anyFramePresented && !lastIterationDrew && readyToDraw()) {
        FrameTimes unused;
        drawFrame(unused, true);
    }

    tvrCheck(vkDeviceWaitIdle(vulkan.gpu.device));
    std::cout << "Thank you for playing! :)" << std::endl;

    const bool captureFailed = options.hasFilename && !writeCapturedFramePng(capturedFrame, options.filename);

    // The recording ends cleanly here, whatever the teardown does next.
    recorder.close();
    if (tapLiveInput) stopLiveInputTap(vulkan.window);
    setInputObserver({});
    if (playback) {
        stopScriptedInput(vulkan.window);
        playback.reset();
    }
    stopWatchingWindowEvents(vulkan.window);
    teardownGame();
    writeFrameStats(stats);

    destroyDepthImage(vulkan);
    tvrDestroyFramework();
    destroyVulkanBringUp(vulkan);
    // A test that asked for the frame must not mistake a missing picture for success.
    return captureFailed ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv)
{
    keepFreedMemoryForReuse();
    skipComposeTable();
    try {
        return run(argc, argv);
    } catch (const std::exception& error) {
        // Fatal exits have printed their ERROR line already; this names errors that came from
        // elsewhere (Vulkan-Hpp result exceptions) and gives every failure the same exit status.
        std::cerr << "Henwarden stopped: " << error.what() << std::endl;
        return 1;
    }
}
