#include "render/SceneRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <glm/gtc/matrix_transform.hpp>

#include <tavrin/Geometry.h>
#include <tavrin/Tavrin.h>

#include "kinds/ObjectKinds.h"
#include "render/RenderToggles.h"
#include "camera/CustomCamera.h"
#include "model/Animation.h"
#include "model/Skeleton.h"
#include "render/ViewVolume.h"

namespace {

const glm::vec4 kLightingFactors(0.1f, 0.7f, 0.1f, 2.0f);  // ambient, diffuse, specular, shininess

float squaredDistance(const glm::vec3& eye, const glm::mat4& model)
{
    const glm::vec3 offset = glm::vec3(model[3]) - eye;
    return glm::dot(offset, offset);
}

VkDescriptorSet setOf(const ModelInstance& instance, size_t i)
{
    return i < instance.descriptorSets.size() ? instance.descriptorSets[i] : VK_NULL_HANDLE;
}

}  // namespace

float outlineMargin(const glm::vec3& eye, const glm::mat4& model)
{
    // The hull reaches 0.03 beyond the mesh, and far away at least two pixels of an 800-pixel
    // window: a hundredth of the distance covers that for any field of view up to 120 degrees.
    return 0.05f + 0.01f * glm::length(glm::vec3(model[3]) - eye);
}

FrameUniforms makeFrameUniforms(const CustomCamera& camera, const RenderToggles& toggles, const glm::mat4& lightSpace,
                                VkExtent2D viewport)
{
    FrameUniforms uniforms;
    std::memset(&uniforms, 0, sizeof(uniforms));
    uniforms.viewProjection = camera.viewProjectionMatrix();
    uniforms.cameraPosition = glm::vec4(camera.position, 1.0f);
    uniforms.lightingFactors = kLightingFactors;
    uniforms.showNormals = toggles.showNormals ? 1 : 0;
    uniforms.showTexCoords = toggles.showTexCoords ? 1 : 0;
    uniforms.viewportSize = glm::vec2(static_cast<float>(viewport.width), static_cast<float>(viewport.height));
    uniforms.lightSpace = lightSpace;
    return uniforms;
}

glm::mat4 animatedChickenModelMatrix(const glm::mat4& pose)
{
    glm::mat4 model = glm::translate(pose, glm::vec3(0.0f, 0.7f, 0.0f));
    model = glm::rotate(model, 1.5707964f, glm::vec3(1.0f, 0.0f, 0.0f));
    return glm::scale(model, glm::vec3(objectKind(kNameAnimated).scale));
}

int32_t animationFrameCounter(float t) { return static_cast<int32_t>(std::trunc(t * 60.0f)); }

bool drawsOutline(const char* name) { return objectKind(name).outlined; }

std::vector<size_t> groundLastOrder(const std::vector<float>& meshHeights, float groundHugging)
{
    std::vector<size_t> order;
    for (size_t i = 0; i < meshHeights.size(); ++i)
        if (meshHeights[i] >= groundHugging) order.push_back(i);
    for (size_t i = 0; i < meshHeights.size(); ++i)
        if (meshHeights[i] < groundHugging) order.push_back(i);
    return order;
}

void recordShadowCommandBuffer(SceneRenderResources& scene, const std::vector<ModelInstance>& staticInstances)
{
    const VkCommandBuffer commandBuffer = scene.shadowCommandBuffer;
    const ShadowMapResources& shadow = scene.shadow;
    // unchecked: the game goes on (the shadow buffer's recording and submission are not checked).
    vkResetCommandBuffer(commandBuffer, 0);
    VkCommandBufferBeginInfo beginInfo{};
    beginInfo.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    vkBeginCommandBuffer(commandBuffer, &beginInfo);

    VkClearValue clear{};
    clear.depthStencil = {1.0f, 0};
    VkRenderPassBeginInfo passInfo{};
    passInfo.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
    passInfo.renderPass = shadow.renderPass;
    passInfo.framebuffer = shadow.framebuffer;
    passInfo.renderArea = {{0, 0}, {kShadowMapSize, kShadowMapSize}};
    passInfo.clearValueCount = 1;
    passInfo.pClearValues = &clear;
    vkCmdBeginRenderPass(commandBuffer, &passInfo, VK_SUBPASS_CONTENTS_INLINE);

    // Without a shadow pipeline the pass still clears the map, so everything reads as sunlit.
    if (shadow.pipeline != VK_NULL_HANDLE && shadow.descriptorSet != VK_NULL_HANDLE) {
        vkCmdBindPipeline(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, shadow.pipeline);
        vkCmdBindDescriptorSets(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, shadow.pipelineLayout, 0, 1,
                                &shadow.descriptorSet, 0, nullptr);
        const VkViewport viewport{0.0f, 0.0f, float(kShadowMapSize), float(kShadowMapSize), 0.0f, 1.0f};
        vkCmdSetViewport(commandBuffer, 0, 1, &viewport);
        const VkRect2D scissor{{0, 0}, {kShadowMapSize, kShadowMapSize}};
        vkCmdSetScissor(commandBuffer, 0, 1, &scissor);
        vkCmdSetDepthBias(commandBuffer, 0.25f, 0.0f, 0.75f);

        // Only the farm casts shadows, and it stands at the origin: its raw positions are what the
        // light-space matrix was fitted to.
        for (const ModelInstance& instance : staticInstances) {
            if (objectKind(instance.name).animal) continue;
            for (const MeshRecord& mesh : instance.meshes) {
                if (mesh.buffers.positionsBuffer == VK_NULL_HANDLE || mesh.buffers.indicesBuffer == VK_NULL_HANDLE)
                    continue;
                const VkDeviceSize offset = 0;
                vkCmdBindVertexBuffers(commandBuffer, 0, 1, &mesh.buffers.positionsBuffer, &offset);
                vkCmdBindIndexBuffer(commandBuffer, mesh.buffers.indicesBuffer, 0, VK_INDEX_TYPE_UINT32);
                vkCmdDrawIndexed(commandBuffer, static_cast<uint32_t>(mesh.buffers.indexCount), 1, 0, 0, 0);
            }
        }
    }
    vkCmdEndRenderPass(commandBuffer);
    vkEndCommandBuffer(commandBuffer);
    // A new recording may draw something else: the map waits for its next submission.
    scene.shadow.state = ShadowMapResources::State::Stale;
}

CopyGroup& groupFor(std::vector<CopyGroup>& groups, VkDescriptorSet set, const GeometryBuffers& buffers, bool outlined)
{
    for (CopyGroup& group : groups)
        if (group.set == set && group.buffers.positionsBuffer == buffers.positionsBuffer) return group;
    groups.push_back(CopyGroup{set, buffers, outlined, {}});
    return groups.back();
}

void appendNearestFirst(std::vector<CopyGroup>& groups, std::vector<CopyRecord>& copies,
                        std::vector<CopyBatch>& batches)
{
    for (CopyGroup& group : groups) {
        if (group.copies.empty()) continue;
        std::stable_sort(group.copies.begin(), group.copies.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        CopyBatch batch{group.set, group.buffers, static_cast<uint32_t>(copies.size()),
                        static_cast<uint32_t>(group.copies.size()), group.outlined};
        for (const auto& [distance, record] : group.copies) copies.push_back(record);
        batches.push_back(batch);
    }
}

void fillFrameUniforms(float dt, float t, const SceneRenderResources& scene, const CustomCamera& camera,
                       const RenderToggles& toggles, PhysicsEngine& physics,
                       std::vector<ModelInstance>& staticInstances, std::vector<ModelInstance>& animatedInstances,
                       ModelData& animatedModel, FrameDraws& draws)
{
    const FrameUniforms uniforms = makeFrameUniforms(camera, toggles, scene.lightSpaceMatrix, scene.extent);
    const ViewVolume volume = viewVolumeOf(uniforms.viewProjection);
    const glm::vec3 eye = camera.position;
    draws.walking.clear();
    draws.animals.clear();
    draws.farm.clear();
    draws.copies.clear();
    draws.joints.clear();
    draws.animalsDrawn = 0;
    draws.animalsPlaced = 0;

    // One skeleton serves every animated chicken: its clip advances once per frame, seen or not,
    // and each chicken in view then gets joints posed with its own model matrix.
    const bool animated = animatedModel.skeleton && animatedModel.animations;
    const bool anyAnimatedMesh = std::any_of(animatedInstances.begin(), animatedInstances.end(),
                                             [](const ModelInstance& instance) { return !instance.meshes.empty(); });
    if (animated && anyAnimatedMesh) {
        float step = dt;
        animatedModel.animations->Update(step, *animatedModel.skeleton, animationFrameCounter(t));
    }

    // Every pose is synced, seen or not (a sync also brings back an animal that left the play
    // area); only the copies that may be seen get a record, and a walking chicken its joints.
    std::vector<CopyGroup> walking;
    for (ModelInstance& instance : animatedInstances) {
        ++draws.animalsPlaced;
        bool seen = false;
        glm::mat4 posedWith(0.0f);
        uint32_t firstJoint = 0;
        for (size_t i = 0; i < instance.meshes.size(); ++i) {
            const glm::mat4 pose = physics.syncMeshTransform(instance.meshes[i].actor);
            if (i < instance.meshBounds.size() && !mayBeVisible(volume, pose, instance.meshBounds[i])) continue;
            const glm::mat4 model = animatedChickenModelMatrix(pose);
            // The meshes of one chicken share its body, so one set of joints serves them all.
            if (!seen || model != posedWith) {
                if (animated) animatedModel.skeleton->Update(model);
                firstJoint =
                    appendSkeleton(draws.joints, animatedModel.skeleton ? animatedModel.skeleton->finalJointMatrices
                                                                        : std::vector<glm::mat4>{});
                posedWith = model;
            }
            seen = true;
            groupFor(walking, setOf(instance, i), instance.meshes[i].buffers, false)
                .copies.emplace_back(squaredDistance(eye, model), copyRecordOf(model, firstJoint));
        }
        if (seen) ++draws.animalsDrawn;
    }
    appendNearestFirst(walking, draws.copies, draws.walking);

    std::vector<CopyGroup> animals;
    const ModelInstance* farm = nullptr;
    for (ModelInstance& instance : staticInstances) {
        if (!objectKind(instance.name).animal) {
            farm = &instance;  // drawn below, in its own order
            continue;
        }
        ++draws.animalsPlaced;
        const bool outlined = drawsOutline(instance.name);
        bool seen = false;
        for (size_t i = 0; i < instance.meshes.size(); ++i) {
            const glm::mat4 model = physics.syncMeshTransform(instance.meshes[i].actor);
            const float margin = outlined ? outlineMargin(eye, model) : 0.0f;
            if (i < instance.meshBounds.size() && !mayBeVisible(volume, model, instance.meshBounds[i], margin))
                continue;
            seen = true;
            groupFor(animals, setOf(instance, i), instance.meshes[i].buffers, outlined)
                .copies.emplace_back(squaredDistance(eye, model), copyRecordOf(model, 0));
        }
        if (seen) ++draws.animalsDrawn;
    }
    appendNearestFirst(animals, draws.copies, draws.animals);

    // A software rasteriser tests depth before it shades, so what is drawn first hides what is
    // drawn behind it later at no cost, but not the other way round. The animals stand on the
    // farm and the farm's buildings, fences and trees on its ground: drawn in that order, most of
    // the ground they cover is never shaded. Each group keeps the model's own order, so layers
    // that touch (a path on the grass) still settle which is seen as before. Wireframe draws
    // only edges, which hide little, and where a post's edge meets the grass's the first drawn
    // wins: that view keeps the model's order.
    if (farm != nullptr) {
        std::vector<size_t> order;
        if (toggles.wireframeMode == 0) {
            order = groundLastOrder(farm->meshHeights, kGroundHuggingHeight);
        } else {
            for (size_t i = 0; i < farm->meshes.size(); ++i) order.push_back(i);
        }
        for (const size_t i : order) {
            if (i >= farm->meshes.size()) continue;
            const glm::mat4 model = physics.syncMeshTransform(farm->meshes[i].actor);
            if (i < farm->meshBounds.size() && !mayBeVisible(volume, model, farm->meshBounds[i])) continue;
            draws.farm.push_back(CopyBatch{setOf(*farm, i), farm->meshes[i].buffers,
                                           static_cast<uint32_t>(draws.copies.size()), 1, false});
            draws.copies.push_back(copyRecordOf(model, 0));
        }
    }

    // The buffers hold every placed mesh once and every walking chicken's joints once, so all of
    // a frame fits; should it not, the batches that would read past the end are not drawn.
    if (!writeCopyBuffers(scene.copies, uniforms, draws.copies, draws.joints)) {
        const uint32_t capacity = scene.copies.copyCapacity;
        for (auto* batches : {&draws.walking, &draws.animals, &draws.farm})
            batches->erase(std::remove_if(batches->begin(), batches->end(),
                                          [&](const CopyBatch& b) { return b.firstCopy + b.count > capacity; }),
                           batches->end());
    }
}

bool startShadowPass(SceneRenderResources& scene, VkQueue queue)
{
    // The farm and the sun never move, so a map once drawn holds until the pass is recorded anew.
    // Redrawing it every frame cost a software rasteriser most of a frame (a 4096 x 4096 clear).
    if (scene.shadow.state != ShadowMapResources::State::Stale) return false;
    VkSubmitInfo submitInfo{};
    submitInfo.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    submitInfo.commandBufferCount = 1;
    submitInfo.pCommandBuffers = &scene.shadowCommandBuffer;
    // A failed submission leaves the map stale, so the next frame tries again; meanwhile the map
    // holds what it held.
    if (vkQueueSubmit(queue, 1, &submitInfo, VK_NULL_HANDLE) != VK_SUCCESS) return false;
    scene.shadow.state = ShadowMapResources::State::Drawing;
    return true;
}

bool finishShadowPass(SceneRenderResources& scene, VkQueue queue)
{
    const bool submitted = startShadowPass(scene, queue);
    if (scene.shadow.state != ShadowMapResources::State::Drawing) return submitted;
    // The main pass recorded next samples the map: it must be finished before that is submitted.
    vkQueueWaitIdle(queue);
    scene.shadow.state = ShadowMapResources::State::Ready;
    return true;
}

MainPassCounts recordMainPass(const SceneRenderResources& scene, const RenderToggles& toggles, const FrameDraws& draws)
{
    MainPassCounts counts;
    counts.animalsDrawn = draws.animalsDrawn;
    counts.animals = draws.animalsPlaced;
    // The toggles only ever hold 0/1 and 0..2; clamping keeps a stray value from indexing past
    // the variant tables.
    const int variant =
        pipelineVariantIndex(std::clamp(toggles.wireframeMode, 0, 1), std::clamp(toggles.cullingMode, 0, 2));

    // Every pipeline reads the copy stream at the same binding, which no pipeline change unbinds.
    const VkDeviceSize start = 0;
    vkCmdBindVertexBuffers(tvrActiveCommandBuffer(), kCopyStreamBinding, 1, &scene.copies.copies, &start);

    // The animals first, their outlines after all of them (each outline sits behind its own
    // animal, which the depth test then keeps in front), the farm last (see the fill).
    // Every animal mesh is closed, so with depth tested its far side never shows through its near
    // side: filled and unculled, the animals are drawn with their far sides culled, which spares
    // the rasteriser a good part of their triangles and changes no pixel. (Our projection mirrors
    // the winding on screen, so culling front faces is what drops the far sides.) Wireframe and
    // the culling views are drawn as they are asked for.
    const int animalVariant = (variant == pipelineVariantIndex(0, 0) && toggles.closedMeshesHideTheirInsides)
                                  ? pipelineVariantIndex(0, 2)
                                  : variant;
    for (const CopyBatch& batch : draws.walking) {
        drawSkinnedGeometry(scene.skinnedPipelines[animalVariant], batch.buffers, batch.set, batch.count,
                            batch.firstCopy);
        ++counts.draws;
    }
    for (const CopyBatch& batch : draws.animals) {
        drawStaticGeometry(scene.staticPipelines[animalVariant], batch.buffers, batch.set, batch.count,
                           batch.firstCopy);
        ++counts.draws;
    }
    for (const CopyBatch& batch : draws.animals) {
        if (!batch.outlined) continue;
        drawStaticGeometry(scene.outlinePipeline, batch.buffers, batch.set, batch.count, batch.firstCopy);
        ++counts.draws;
    }
    for (const CopyBatch& batch : draws.farm) {
        drawStaticGeometry(scene.staticPipelines[variant], batch.buffers, batch.set, batch.count, batch.firstCopy);
        ++counts.draws;
    }
    return counts;
}
