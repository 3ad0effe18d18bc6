// Graphics pipelines compiled from GLSL at run time, their layouts, and hot reload.
//
// Callers keep the handle they were first given for the whole run; after a reload the
// replacement table maps it to the pipeline now in use, and the superseded one waits in the
// deferred queue until no frame in flight can still be using it. Compiled stages are kept in the
// cache folder, when there is one, and reused while their source and includes read the same.
#include <algorithm>
#include <deque>
#include <exception>
#include <filesystem>
#include <future>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>

#include <GLFW/glfw3.h>
#include <glslang/Include/glslang_c_shader_types.h>
#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>
#include <vulkan/vulkan.hpp>

#include "tavrin/SpirvOptimizer.h"
#include "TavrinState.h"
#include "tavrin/CacheFiles.h"
#include "tavrin/Report.h"
#include "tavrin/Tavrin.h"

namespace {

glslang_stage_t glslangStageOf(VkShaderStageFlagBits stage)
{
    switch (stage) {
    case VK_SHADER_STAGE_VERTEX_BIT: return GLSLANG_STAGE_VERTEX;
    case VK_SHADER_STAGE_TESSELLATION_CONTROL_BIT: return GLSLANG_STAGE_TESSCONTROL;
    case VK_SHADER_STAGE_TESSELLATION_EVALUATION_BIT: return GLSLANG_STAGE_TESSEVALUATION;
    case VK_SHADER_STAGE_GEOMETRY_BIT: return GLSLANG_STAGE_GEOMETRY;
    case VK_SHADER_STAGE_FRAGMENT_BIT: return GLSLANG_STAGE_FRAGMENT;
    case VK_SHADER_STAGE_COMPUTE_BIT: return GLSLANG_STAGE_COMPUTE;
    case VK_SHADER_STAGE_RAYGEN_BIT_KHR: return GLSLANG_STAGE_RAYGEN_NV;
    case VK_SHADER_STAGE_INTERSECTION_BIT_KHR: return GLSLANG_STAGE_INTERSECT_NV;
    case VK_SHADER_STAGE_ANY_HIT_BIT_KHR: return GLSLANG_STAGE_ANYHIT_NV;
    case VK_SHADER_STAGE_CLOSEST_HIT_BIT_KHR: return GLSLANG_STAGE_CLOSESTHIT_NV;
    case VK_SHADER_STAGE_MISS_BIT_KHR: return GLSLANG_STAGE_MISS_NV;
    case VK_SHADER_STAGE_CALLABLE_BIT_KHR: return GLSLANG_STAGE_CALLABLE_NV;
    case VK_SHADER_STAGE_TASK_BIT_NV: return GLSLANG_STAGE_TASK_NV;
    case VK_SHADER_STAGE_MESH_BIT_NV: return GLSLANG_STAGE_MESH_NV;
    default: return GLSLANG_STAGE_VERTEX;
    }
}

std::string glslangStageName(glslang_stage_t stage)
{
    static const char* names[] = {
        "GLSLANG_STAGE_VERTEX",        "GLSLANG_STAGE_TESSCONTROL",  "GLSLANG_STAGE_TESSEVALUATION",
        "GLSLANG_STAGE_GEOMETRY",      "GLSLANG_STAGE_FRAGMENT",     "GLSLANG_STAGE_COMPUTE",
        "GLSLANG_STAGE_RAYGEN_NV",     "GLSLANG_STAGE_INTERSECT_NV", "GLSLANG_STAGE_ANYHIT_NV",
        "GLSLANG_STAGE_CLOSESTHIT_NV", "GLSLANG_STAGE_MISS_NV",      "GLSLANG_STAGE_CALLABLE_NV",
        "GLSLANG_STAGE_TASK_NV",       "GLSLANG_STAGE_MESH_NV",
    };
    const int index = static_cast<int>(stage);
    if (index >= 0 && index < static_cast<int>(std::size(names))) return names[index];
    return std::to_string(index);
}

const char* orEmpty(const char* text) { return text ? text : ""; }

void printShaderFailure(const char* step, const std::string& name, const std::string& stageName, const char* log,
                        const char* debugLog)
{
    tvrConsole() << "\nERROR:   Failed to " << step << " shader[" << name << "] of kind[" << stageName << "]"
                 << "\n         Log[" << orEmpty(log) << "]"
                 << "\n         Debug-Log[" << orEmpty(debugLog) << "]" << std::endl;
}

// The whole file, or nothing when it cannot be opened (an editor that saves by renaming leaves a
// moment without it).
std::optional<std::string> readShaderText(const std::string& path)
{
    std::ifstream file(path);
    if (!file.is_open()) return std::nullopt;
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Resolves `#include "name"` relative to the file that holds the directive, so a block shared by
// several shaders is written once and an edit to it reaches every shader at the next reload. A
// header that cannot be read, or one nested deeper than any real shader needs (a file including
// itself), is refused; glslang then fails the preprocess step with the header's name in its log.
// Every header it reads is noted: a compiled shader stays valid only while they read the same.
class IncludeBesideIncluder : public glslang::TShader::Includer {
public:
    explicit IncludeBesideIncluder(bool fromFile) : fromFile(fromFile) {}

    std::vector<TvrShaderDependency> read;

    IncludeResult* includeLocal(const char* headerName, const char* includerName, size_t depth) override
    {
        if (!fromFile || depth > kMaxIncludeDepth) return nullptr;
        const std::string path = (std::filesystem::path(includerName).parent_path() / headerName).string();
        std::optional<std::string> text = readShaderText(path);
        if (!text) return nullptr;
        read.push_back(tvrShaderDependencyOf(path, *text));
        auto* kept = new std::string(std::move(*text));
        return new IncludeResult(path, kept->data(), kept->size(), kept);
    }

    void releaseInclude(IncludeResult* result) override
    {
        if (result == nullptr) return;
        delete static_cast<std::string*>(result->userData);
        delete result;
    }

private:
    static constexpr size_t kMaxIncludeDepth = 16;
    bool fromFile;  // sources from memory have no place to resolve includes against
};

void printSpirvMessages(const std::string& name, const std::string& stageName, const std::string& messages)
{
    if (messages.empty()) return;
    tvrConsole() << messages;
    tvrConsole() << "\nINFO:    Got messages for shader[" << name << " of kind[" << stageName << "]"
                 << "\n         Message[" << messages << "]" << std::endl;
}

// GLSL to SPIR-V for Vulkan 1.1, with the files it included and what the SPIR-V generator said;
// no SPIR-V when the source does not compile (already reported). `name` is the file's path for a
// source read from a file: its includes are resolved beside it.
TvrShaderCacheEntry compileStage(const std::string& source, VkShaderStageFlagBits vulkanStage, const std::string& name,
                                 bool fromFile)
{
    ++tvrState().shaderCompilations;
    const glslang_stage_t stage = glslangStageOf(vulkanStage);
    const std::string stageName = glslangStageName(stage);
    // glslang's C stage enumeration mirrors its C++ one value for value.
    const EShLanguage language = static_cast<EShLanguage>(stage);
    const TBuiltInResource* resources = GetDefaultResources();
    constexpr int kDefaultVersion = 100;

    glslang::TShader shader(language);
    const char* text = source.c_str();
    const char* sourceName = name.c_str();
    shader.setStringsWithLengthsAndNames(&text, nullptr, &sourceName, 1);
    shader.setEnvInput(glslang::EShSourceGlsl, language, glslang::EShClientVulkan, kDefaultVersion);
    shader.setEnvClient(glslang::EShClientVulkan, glslang::EShTargetVulkan_1_1);
    shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_3);

    IncludeBesideIncluder includer(fromFile);
    std::string preprocessed;
    if (!shader.preprocess(resources, kDefaultVersion, ENoProfile, false, false, EShMsgDefault, &preprocessed,
                           includer)) {
        printShaderFailure("preprocess", name, stageName, shader.getInfoLog(), shader.getInfoDebugLog());
        return {};
    }
    const char* preprocessedText = preprocessed.c_str();
    shader.setStringsWithLengthsAndNames(&preprocessedText, nullptr, &sourceName, 1);
    if (!shader.parse(resources, kDefaultVersion, false, EShMsgDefault)) {
        printShaderFailure("parse", name, stageName, shader.getInfoLog(), shader.getInfoDebugLog());
        return {};
    }
    glslang::TProgram program;
    program.addShader(&shader);
    if (!program.link(static_cast<EShMessages>(EShMsgSpvRules | EShMsgVulkanRules))) {
        printShaderFailure("link", name, stageName, shader.getInfoLog(), shader.getInfoDebugLog());
        return {};
    }
    TvrShaderCacheEntry compiled;
    spv::SpvBuildLogger logger;
    glslang::GlslangToSpv(*program.getIntermediate(language), compiled.spirv, &logger);
    compiled.spirv = tvrOptimizeSpirv(compiled.spirv);
    compiled.messages = logger.getAllMessages();
    printSpirvMessages(name, stageName, compiled.messages);
    compiled.includes = std::move(includer.read);
    return compiled;
}

// The stage's SPIR-V from the cache when an entry for this source still holds (its messages
// printed as a compilation would), else compiled and stored. Empty when it does not compile.
std::vector<uint32_t> spirvFor(const std::string& source, VkShaderStageFlagBits stage, const std::string& name,
                               bool fromFile, bool reuseCached)
{
    const std::string& folder = tvrState().cacheFolder;
    const std::string key = folder.empty() ? std::string() : tvrShaderCacheKey(stage, name, source);
    if (!folder.empty() && reuseCached) {
        if (std::optional<TvrShaderCacheEntry> cached = tvrLoadShaderCacheEntry(folder, key)) {
            printSpirvMessages(name, glslangStageName(glslangStageOf(stage)), cached->messages);
            return std::move(cached->spirv);
        }
    }
    TvrShaderCacheEntry compiled = compileStage(source, stage, name, fromFile);
    // Failing to store costs the next run a compilation, nothing more.
    if (!folder.empty() && !compiled.spirv.empty()) tvrStoreShaderCacheEntry(folder, key, compiled);
    return std::move(compiled.spirv);
}

// A file that cannot be read is reported the way a shader that does not compile is, so a reload
// keeps the pipeline it has and creation fails as it would for a broken shader.
std::optional<std::string> loadShaderFile(const char* path, const std::string& stageName)
{
    std::optional<std::string> text = readShaderText(path);
    if (!text) {
        const std::string log = std::string("Unable to load file[") + path + "].";
        printShaderFailure("load", path, stageName, log.c_str(), nullptr);
        return std::nullopt;
    }
    tvrReport(kPrefixLog, std::string("Loading shader file from path[") + path + "]...");
    return text;
}

vk::UniqueShaderModule shaderModuleFor(const char* shader, bool fromMemory, VkShaderStageFlagBits stage,
                                       bool reuseCached)
{
    const std::string name =
        fromMemory ? (stage == VK_SHADER_STAGE_VERTEX_BIT ? "vertex shader from memory" : "fragment shader from memory")
                   : std::string(shader);
    const std::optional<std::string> source = fromMemory
                                                  ? std::optional<std::string>(shader)
                                                  : loadShaderFile(shader, glslangStageName(glslangStageOf(stage)));
    if (!source) return {};
    const std::vector<uint32_t> words = spirvFor(*source, stage, name, !fromMemory, reuseCached);
    if (words.empty()) return {};
    vk::ShaderModuleCreateInfo info;
    info.setCode(words);
    return vk::Device(tvrState().device).createShaderModuleUnique(info);
}

VkPipeline currentPipelineFor(VkPipeline pipeline)
{
    const TavrinState& state = tvrState();
    const auto replacement = state.replacements.find(pipeline);
    return replacement == state.replacements.end() ? pipeline : replacement->second;
}

void hotReloadKeyCallback(GLFWwindow*, int key, int scancode, int action, int modifiers)
{
    // The reload and the game's own callback both run inside GLFW's event poll.
    tvrRunInsideCallback([&] {
        const TvrHotReloadKey& watched = tvrState().hotReloadKey;
        // Exactly the watched modifiers: Shift+F5 is left to the game.
        if (action == GLFW_RELEASE && key == watched.key && modifiers == watched.modifiers) tvrReloadKnownPipelines();
        if (watched.previousCallback != nullptr)
            watched.previousCallback(watched.window, key, scancode, action, modifiers);
    });
}

}  // namespace

void tvrInitShaderCompiler() { glslang::InitializeProcess(); }
void tvrFinalizeShaderCompiler() { glslang::FinalizeProcess(); }

namespace {

// A pipeline with the layouts it was made with, not yet known to the registries.
struct BuiltPipeline {
    VkPipeline pipeline = VK_NULL_HANDLE;
    vk::UniqueDescriptorSetLayout setLayout;
    vk::UniquePipelineLayout pipelineLayout;
};

// Reads the framework's state and writes none of it, so a pipeline batch's thread may run it
// while the caller goes on.
BuiltPipeline buildPipelineObjects(const TvrPipelineDescription& description, bool fromMemory, bool reuseCachedShaders)
{
    const TavrinState& state = tvrState();
    const vk::Device device(state.device);

    const vk::UniqueShaderModule vertexModule =
        shaderModuleFor(description.vertexShader, fromMemory, VK_SHADER_STAGE_VERTEX_BIT, reuseCachedShaders);
    if (!vertexModule) return {};
    const vk::UniqueShaderModule fragmentModule =
        shaderModuleFor(description.fragmentShader, fromMemory, VK_SHADER_STAGE_FRAGMENT_BIT, reuseCachedShaders);
    if (!fragmentModule) return {};

    const std::array<vk::PipelineShaderStageCreateInfo, 2> stages{
        vk::PipelineShaderStageCreateInfo({}, vk::ShaderStageFlagBits::eVertex, *vertexModule, "main"),
        vk::PipelineShaderStageCreateInfo({}, vk::ShaderStageFlagBits::eFragment, *fragmentModule, "main")};

    const std::vector<vk::VertexInputBindingDescription> bindings(description.vertexBindings.begin(),
                                                                  description.vertexBindings.end());
    const std::vector<vk::VertexInputAttributeDescription> attributes(description.vertexAttributes.begin(),
                                                                      description.vertexAttributes.end());
    vk::PipelineVertexInputStateCreateInfo vertexInput;
    vertexInput.setVertexBindingDescriptions(bindings);
    vertexInput.setVertexAttributeDescriptions(attributes);

    const vk::PipelineInputAssemblyStateCreateInfo inputAssembly({}, vk::PrimitiveTopology::eTriangleList, false);

    // Viewport and scissor are set for the whole frame when its recording starts (they follow the
    // swapchain when it is renewed at another size), so every pipeline takes them as dynamic state.
    vk::PipelineViewportStateCreateInfo viewportState;
    viewportState.viewportCount = 1;
    viewportState.scissorCount = 1;
    const std::array<vk::DynamicState, 2> dynamicStates{vk::DynamicState::eViewport, vk::DynamicState::eScissor};
    const vk::PipelineDynamicStateCreateInfo dynamicState({}, dynamicStates);

    vk::PipelineRasterizationStateCreateInfo rasterization;
    rasterization.polygonMode = static_cast<vk::PolygonMode>(description.rasterPolygonMode);
    rasterization.cullMode = vk::CullModeFlags(description.rasterCullMode);
    rasterization.frontFace = vk::FrontFace::eCounterClockwise;
    rasterization.lineWidth = 1.0f;

    const vk::PipelineMultisampleStateCreateInfo multisample({}, vk::SampleCountFlagBits::e1);

    vk::PipelineDepthStencilStateCreateInfo depthStencil;
    depthStencil.depthTestEnable = state.hasDepth;
    depthStencil.depthWriteEnable = state.hasDepth;
    depthStencil.depthCompareOp = vk::CompareOp::eLess;

    vk::PipelineColorBlendAttachmentState blendAttachment;
    blendAttachment.colorWriteMask = vk::ColorComponentFlagBits::eR | vk::ColorComponentFlagBits::eG |
                                     vk::ColorComponentFlagBits::eB | vk::ColorComponentFlagBits::eA;
    if (description.alphaBlending) {
        blendAttachment.blendEnable = true;
        blendAttachment.srcColorBlendFactor = vk::BlendFactor::eSrcAlpha;
        blendAttachment.dstColorBlendFactor = vk::BlendFactor::eOneMinusSrcAlpha;
        blendAttachment.colorBlendOp = vk::BlendOp::eAdd;
        blendAttachment.srcAlphaBlendFactor = vk::BlendFactor::eSrcAlpha;
        blendAttachment.dstAlphaBlendFactor = vk::BlendFactor::eOneMinusSrcAlpha;
        blendAttachment.alphaBlendOp = vk::BlendOp::eAdd;
    }
    vk::PipelineColorBlendStateCreateInfo colorBlend;
    colorBlend.setAttachments(blendAttachment);

    const std::vector<vk::DescriptorSetLayoutBinding> setBindings(description.setLayoutBindings.begin(),
                                                                  description.setLayoutBindings.end());
    vk::UniqueDescriptorSetLayout setLayout = device.createDescriptorSetLayoutUnique({{}, setBindings});
    vk::UniquePipelineLayout pipelineLayout = device.createPipelineLayoutUnique({{}, *setLayout});

    vk::GraphicsPipelineCreateInfo pipelineInfo;
    pipelineInfo.setStages(stages);
    pipelineInfo.pVertexInputState = &vertexInput;
    pipelineInfo.pInputAssemblyState = &inputAssembly;
    pipelineInfo.pViewportState = &viewportState;
    pipelineInfo.pRasterizationState = &rasterization;
    pipelineInfo.pMultisampleState = &multisample;
    pipelineInfo.pDepthStencilState = &depthStencil;
    pipelineInfo.pColorBlendState = &colorBlend;
    pipelineInfo.pDynamicState = &dynamicState;
    pipelineInfo.layout = *pipelineLayout;
    pipelineInfo.renderPass = *state.renderPass;
    pipelineInfo.subpass = 0;
    BuiltPipeline built;
    built.pipeline = device.createGraphicsPipeline(*state.pipelineCache, pipelineInfo).value;
    built.setLayout = std::move(setLayout);
    built.pipelineLayout = std::move(pipelineLayout);
    return built;
}

VkPipeline registerLayouts(BuiltPipeline& built)
{
    TvrPipelineLayouts& layouts = tvrState().layoutRegistry[built.pipeline];
    layouts.pipelineLayout.reset();
    layouts.setLayout = std::move(built.setLayout);
    layouts.pipelineLayout = std::move(built.pipelineLayout);
    return built.pipeline;
}

// What a reload needs to build the pipeline again.
void registerKnownPipeline(VkPipeline pipeline, const TvrPipelineDescription& description, bool fromMemory)
{
    TvrKnownPipeline& known = tvrState().knownPipelines[pipeline];
    known.fromMemory = fromMemory;
    known.vertexShader = description.vertexShader;
    known.fragmentShader = description.fragmentShader;
    known.description = description;
    known.description.vertexShader = known.vertexShader.c_str();
    known.description.fragmentShader = known.fragmentShader.c_str();
}

constexpr const char* kPipelineCreationFailed =
    "Failed to create graphics pipeline. Check console output if there were any problems with shader compilation!";

}  // namespace

VkPipeline tvrBuildGraphicsPipeline(const TvrPipelineDescription& description, bool fromMemory, bool reuseCachedShaders)
{
    if (!fromMemory && !tvrState().initialized) tvrFatalExit(kNotInitializedForUse);
    BuiltPipeline built = buildPipelineObjects(description, fromMemory, reuseCachedShaders);
    if (built.pipeline == VK_NULL_HANDLE) return VK_NULL_HANDLE;
    return registerLayouts(built);
}

void tvrDestroyPipelineInternally(VkPipeline pipeline)
{
    TavrinState& state = tvrState();
    vkDestroyPipeline(state.device, pipeline, nullptr);
    std::erase_if(state.deferredDestruction,
                  [pipeline](const TvrDeferredPipeline& entry) { return entry.pipeline == pipeline; });
    std::erase_if(state.replacements, [pipeline](const auto& entry) { return entry.second == pipeline; });
}

void tvrProcessDeferredPipelineDestruction(bool everything)
{
    TavrinState& state = tvrState();
    while (!state.deferredDestruction.empty() &&
           (everything || state.deferredDestruction.front().frameNumber < state.frameNumber)) {
        const VkPipeline retired = state.deferredDestruction.front().pipeline;
        tvrDestroyPipelineInternally(retired);
        // Nothing binds a pipeline a reload has replaced, so its layouts go with it; kept, every
        // reload would leave a pair per pipeline behind until the end. A disposed pipeline's
        // layouts stay until the framework ends.
        state.layoutRegistry.erase(retired);
    }
}

VkPipeline tvrCreateGraphicsPipeline(const TvrPipelineDescription& description, bool fromMemory)
{
    // Pipelines from memory need the render pass and the device just as much as those from files.
    if (!tvrState().initialized) tvrFatalExit(kNotInitializedForUse);
    const VkPipeline pipeline = tvrBuildGraphicsPipeline(description, fromMemory);
    if (pipeline == VK_NULL_HANDLE) tvrFatalExit(kPipelineCreationFailed);
    registerKnownPipeline(pipeline, description, fromMemory);
    return pipeline;
}

// ---- Pipeline batches ----

struct TvrPipelineBatch::Work {
    std::vector<TvrPipelineDescription> descriptions;
    std::deque<std::string> shaderPaths;  // what the descriptions point at
    std::ostringstream batchLines;        // the batch thread's console until it is joined
    std::ostringstream callerLines;       // the caller's standard output meanwhile
    std::streambuf* standardOutput = nullptr;
    std::future<std::vector<BuiltPipeline>> built;

    // Joins the thread; gives standard output back and prints what was held, the batch's first.
    std::vector<BuiltPipeline> join(std::exception_ptr& failure)
    {
        std::vector<BuiltPipeline> result;
        try {
            result = built.get();
        } catch (...) {
            failure = std::current_exception();
        }
        std::cout.rdbuf(standardOutput);
        std::cout << batchLines.str() << callerLines.str() << std::flush;
        return result;
    }
};

namespace {

void destroyBuilt(const std::vector<BuiltPipeline>& built)
{
    for (const BuiltPipeline& pipeline : built) vkDestroyPipeline(tvrState().device, pipeline.pipeline, nullptr);
}

// Builds in order and stops at the first pipeline that does not build (its reports are then the
// last lines), as creating them one by one would.
std::vector<BuiltPipeline> buildBatch(TvrPipelineBatch::Work& work)
{
    tvrRedirectConsoleOfThisThread(&work.batchLines);
    std::vector<BuiltPipeline> built;
    try {
        for (const TvrPipelineDescription& description : work.descriptions) {
            built.push_back(buildPipelineObjects(description, false, true));
            if (built.back().pipeline == VK_NULL_HANDLE) break;
        }
    } catch (...) {
        destroyBuilt(built);
        tvrRedirectConsoleOfThisThread(nullptr);
        throw;
    }
    tvrRedirectConsoleOfThisThread(nullptr);
    return built;
}

// Unfinished (the caller is on its way out, as a rule): nothing may be left running or held back.
void abandon(TvrPipelineBatch::Work* work)
{
    if (work == nullptr || !work->built.valid()) return;
    std::exception_ptr ignored;
    destroyBuilt(work->join(ignored));
}

}  // namespace

TvrPipelineBatch::TvrPipelineBatch() = default;
TvrPipelineBatch::TvrPipelineBatch(TvrPipelineBatch&&) noexcept = default;
TvrPipelineBatch::~TvrPipelineBatch() { abandon(work.get()); }

TvrPipelineBatch& TvrPipelineBatch::operator=(TvrPipelineBatch&& other) noexcept
{
    if (this != &other) {
        abandon(work.get());
        work = std::move(other.work);
    }
    return *this;
}

TvrPipelineBatch tvrStartGraphicsPipelines(const std::vector<TvrPipelineDescription>& descriptions)
{
    if (!tvrState().initialized) tvrFatalExit(kNotInitializedForUse);
    TvrPipelineBatch batch;
    batch.work = std::make_unique<TvrPipelineBatch::Work>();
    TvrPipelineBatch::Work& work = *batch.work;
    for (TvrPipelineDescription description : descriptions) {
        description.vertexShader = work.shaderPaths.emplace_back(orEmpty(description.vertexShader)).c_str();
        description.fragmentShader = work.shaderPaths.emplace_back(orEmpty(description.fragmentShader)).c_str();
        work.descriptions.push_back(std::move(description));
    }
    work.standardOutput = std::cout.rdbuf(work.callerLines.rdbuf());
    work.built = std::async(std::launch::async, buildBatch, std::ref(work));
    return batch;
}

std::vector<VkPipeline> tvrFinishGraphicsPipelines(TvrPipelineBatch& batch)
{
    if (!batch.work || !batch.work->built.valid()) return {};
    std::exception_ptr failure;
    std::vector<BuiltPipeline> built = batch.work->join(failure);
    if (failure) std::rethrow_exception(failure);
    const bool complete = built.size() == batch.work->descriptions.size() &&
                          std::none_of(built.begin(), built.end(), [](const BuiltPipeline& pipeline) {
                              return pipeline.pipeline == VK_NULL_HANDLE;
                          });
    if (!complete) {
        destroyBuilt(built);
        tvrFatalExit(kPipelineCreationFailed);
    }
    std::vector<VkPipeline> pipelines;
    for (size_t i = 0; i < built.size(); ++i) {
        pipelines.push_back(registerLayouts(built[i]));
        registerKnownPipeline(pipelines.back(), batch.work->descriptions[i], false);
    }
    return pipelines;
}

void tvrDisposeGraphicsPipeline(VkPipeline pipeline)
{
    TavrinState& state = tvrState();
    if (!state.initialized) tvrFatalExit(kNotInitializedForDestruction);
    // The first handle may still sit in the deferred queue after a reload; that queue frees it.
    tvrDestroyPipelineInternally(currentPipelineFor(pipeline));
    state.knownPipelines.erase(pipeline);
    state.replacements.erase(pipeline);
}

void tvrCmdBindPipeline(VkCommandBuffer commandBuffer, VkPipelineBindPoint bindPoint, VkPipeline pipeline)
{
    vkCmdBindPipeline(commandBuffer, bindPoint, currentPipelineFor(pipeline));
}

void tvrBindDescriptorSetToPipeline(VkDescriptorSet descriptorSet, VkPipeline pipeline)
{
    const VkCommandBuffer commandBuffer = tvrActiveCommandBuffer();
    const TavrinState& state = tvrState();
    const auto layouts = state.layoutRegistry.find(currentPipelineFor(pipeline));
    if (layouts == state.layoutRegistry.end())
        tvrFatalExit("Couldn't find the VkPipeline passed to tvrBindDescriptorSetToPipeline. Is it a valid handle and "
                     "has it been created with tvrCreateGraphicsPipeline(...)?");
    const VkPipelineLayout layout = *layouts->second.pipelineLayout;
    vkCmdBindDescriptorSets(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, layout, 0, 1, &descriptorSet, 0, nullptr);
}

void tvrReloadKnownPipelines()
{
    TavrinState& state = tvrState();
    tvrReport(kPrefixLog,
              "About to hot-reload " + std::to_string(state.knownPipelines.size()) + " known graphics pipelines...");
    for (auto& [handle, known] : state.knownPipelines) {
        known.description.vertexShader = known.vertexShader.c_str();
        known.description.fragmentShader = known.fragmentShader.c_str();
        // An edited file is what a reload is for: never take the cached result of its old text.
        const VkPipeline rebuilt = tvrBuildGraphicsPipeline(known.description, known.fromMemory, false);
        // A shader that no longer compiles has been reported; the old pipeline keeps running.
        if (rebuilt == VK_NULL_HANDLE) continue;
        // The frame being recorded may still use the old pipeline, so it waits out that frame.
        state.deferredDestruction.push_back({currentPipelineFor(handle), state.frameNumber + 1});
        state.replacements[handle] = rebuilt;
    }
    // The compiler builds its built-in symbol tables (megabytes of them) at its first compilation and
    // keeps them until it is finalised. Reloads are rare: the tables go after each one, and the
    // next builds them again (its first compilation is the slower for it).
    tvrFinalizeShaderCompiler();
    tvrInitShaderCompiler();
}

void tvrWatchHotReloadKey(GLFWwindow* window, int key, int modifiers)
{
    TvrHotReloadKey& watched = tvrState().hotReloadKey;
    watched.window = window;
    watched.key = key;
    watched.modifiers = modifiers;
    const GLFWkeyfun previous = glfwSetKeyCallback(window, hotReloadKeyCallback);
    // Watching twice must not chain the framework to itself.
    if (previous != hotReloadKeyCallback) watched.previousCallback = previous;
}
