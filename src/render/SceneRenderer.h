#pragma once
// The scene's per-frame work: the shadow pass (recorded once, submitted only when the map is
// stale), the fill of the frame's copy records and skin matrices, and the main pass, which draws
// every visible copy of a mesh with one instanced draw.
#include <utility>
#include <vector>

#include <glm/glm.hpp>
#include <vulkan/vulkan_core.h>

#include "render/ModelInstance.h"
#include "render/RenderSetup.h"

class CustomCamera;
struct RenderToggles;

// The frame's values shared by every mesh (model and normal matrix are per copy).
FrameUniforms makeFrameUniforms(const CustomCamera& camera, const RenderToggles& toggles, const glm::mat4& lightSpace,
                                VkExtent2D viewport);
// pose × T(0, 0.7, 0) × Rx(+90°) × S(0.1): stands the skinned chicken on its hull.
glm::mat4 animatedChickenModelMatrix(const glm::mat4& pose);
// trunc(t × 60): the animation only advances when this changes.
int32_t animationFrameCounter(float t);
// Chickens and squirrels get an outline; the farm and the animated chickens do not.
bool drawsOutline(const char* name);
// A farm mesh lower than this lies on the ground (grass, paths, fields, water).
inline constexpr float kGroundHuggingHeight = 1.5f;
// The order the main pass draws a model's meshes in: those at least `groundHugging` high first,
// then the lower ones, each group in the model's own order.
std::vector<size_t> groundLastOrder(const std::vector<float>& meshHeights, float groundHugging);

// Assembly: only the farm casts shadows, drawn from its raw positions. Marks the map stale; not
// while it is drawing (finishShadowPass first).
void recordShadowCommandBuffer(SceneRenderResources& scene, const std::vector<ModelInstance>& staticInstances);
// How far beyond an outlined mesh's sphere its outline may reach, in world units, seen from `eye`.
float outlineMargin(const glm::vec3& eye, const glm::mat4& model);

// One instanced draw: `count` copies of one mesh, whose records start at `firstCopy` in the copy
// buffer (the draw's first instance).
struct CopyBatch {
    VkDescriptorSet set = VK_NULL_HANDLE;  // the mesh's, shared by its copies
    GeometryBuffers buffers;
    uint32_t firstCopy = 0;
    uint32_t count = 0;
    bool outlined = false;  // drawn again with the outline pipeline
};
// What the fill found in view, for the main pass to draw.
struct FrameDraws {
    std::vector<CopyBatch> walking;  // skinned pipeline
    std::vector<CopyBatch> animals;  // static pipeline; then the outlined ones with the outline pipeline
    std::vector<CopyBatch> farm;     // static pipeline, one copy each, in the order drawn
    int animalsDrawn = 0;            // animals with at least one mesh in view
    int animalsPlaced = 0;           // animals that exist
    std::vector<CopyRecord> copies;  // this frame's records, as written to the copy buffer
    std::vector<JointRecord> joints;
};
// Copies of one mesh as the fill collects them: each with its squared distance to the eye.
struct CopyGroup {
    VkDescriptorSet set = VK_NULL_HANDLE;
    GeometryBuffers buffers;
    bool outlined = false;
    std::vector<std::pair<float, CopyRecord>> copies;
};
// The group of `set` and `buffers` in `groups`, added at the end when there is none yet.
CopyGroup& groupFor(std::vector<CopyGroup>& groups, VkDescriptorSet set, const GeometryBuffers& buffers, bool outlined);
// Each group's copies nearest first, appended to `copies`, and one batch per group that has any:
// a software rasteriser tests depth before it shades, so a near copy drawn first spares the
// shading of what it hides.
void appendNearestFirst(std::vector<CopyGroup>& groups, std::vector<CopyRecord>& copies,
                        std::vector<CopyBatch>& batches);

// Pre-recording step 1. t is the current time in seconds. Collects the copies that may be seen
// from the camera into `draws` and writes the frame's copy buffers; the others are not drawn.
void fillFrameUniforms(float dt, float t, const SceneRenderResources& scene, const CustomCamera& camera,
                       const RenderToggles& toggles, PhysicsEngine& physics,
                       std::vector<ModelInstance>& staticInstances, std::vector<ModelInstance>& animatedInstances,
                       ModelData& animatedModel, FrameDraws& draws);
// Assembly, right after the recording: a stale map starts drawing without a wait, while the
// assembly goes on. True when it submitted.
bool startShadowPass(SceneRenderResources& scene, VkQueue queue);
// Pre-recording step 2: a stale map is submitted, and a map still drawing is waited for (the
// queue goes idle), so the main pass recorded next samples a finished map. A ready map costs
// nothing. True when it submitted or waited.
bool finishShadowPass(SceneRenderResources& scene, VkQueue queue);
// What the main pass drew: draw calls, and the animals with at least one mesh in view of those
// that exist.
struct MainPassCounts {
    int draws = 0;
    int animalsDrawn = 0;
    int animals = 0;
};
// Recording step 1, into the framework's active command buffer: what the fill found in view,
// with the outlines.
MainPassCounts recordMainPass(const SceneRenderResources& scene, const RenderToggles& toggles, const FrameDraws& draws);
