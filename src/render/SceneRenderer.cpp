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

void writeModelUniforms(ModelUniforms& uniforms, const glm::mat4& model, VkBuffer buffer)
{
    uniforms.model = model;
    uniforms.normalMatrix = glm::transpose(glm::inverse(model));
    tvrCopyDataIntoHostCoherentBuffer(buffer, &uniforms, sizeof(uniforms));
}

bool inView(const ModelInstance& instance, size_t meshIndex)
{
    return meshIndex >= instance.meshInView.size() || instance.meshInView[meshIndex] != 0;
}

}  // namespace

float outlineMargin(const glm::vec3& eye, const glm::mat4& model)
{
    // The hull reaches 0.03 beyond the mesh, and far away at least two pixels of an 800-pixel
    // window: a hundredth of the distance covers that for any field of view up to 120 degrees.
    return 0.05f + 0.01f * glm::length(glm::vec3(model[3]) - eye);
}

ModelUniforms makeFrameUniforms(const CustomCamera& camera, const RenderToggles& toggles, const glm::mat4& lightSpace,
                                VkExtent2D viewport)
{
    ModelUniforms uniforms;
    std::memset(&uniforms, 0, sizeof(uniforms));
    uniforms.tint = glm::vec4(1.0f);
    uniforms.model = glm::mat4(1.0f);
    uniforms.normalMatrix = glm::mat4(1.0f);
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

void fillFrameUniforms(float dt, float t, const SceneRenderResources& scene, const CustomCamera& camera,
                       const RenderToggles& toggles, PhysicsEngine& physics,
                       std::vector<ModelInstance>& staticInstances, std::vector<ModelInstance>& animatedInstances,
                       ModelData& animatedModel)
{
    ModelUniforms uniforms = makeFrameUniforms(camera, toggles, scene.lightSpaceMatrix, scene.extent);
    const ViewVolume volume = viewVolumeOf(uniforms.viewProjection);
    const glm::vec3 eye = camera.position;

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
    // area); only the meshes that may be seen get their uniforms and joints.
    for (ModelInstance& instance : animatedInstances) {
        for (size_t i = 0; i < instance.meshes.size(); ++i) {
            const glm::mat4 pose = physics.syncMeshTransform(instance.meshes[i].actor);
            const bool inView = i >= instance.meshBounds.size() || mayBeVisible(volume, pose, instance.meshBounds[i]);
            if (i < instance.meshInView.size()) instance.meshInView[i] = inView ? 1 : 0;
            if (!inView) continue;
            const glm::mat4 model = animatedChickenModelMatrix(pose);
            writeModelUniforms(uniforms, model, instance.modelUniformBuffers[i]);
            if (animated) {
                animatedModel.skeleton->Update(model);
                const std::vector<glm::mat4>& joints = animatedModel.skeleton->finalJointMatrices;
                const size_t count = std::min<size_t>(joints.size(), kMaxSkeletonJoints);
                if (count > 0 && i < instance.skeletonBuffers.size()) {
                    tvrCopyDataIntoHostCoherentBuffer(instance.skeletonBuffers[i], joints.data(),
                                                      count * sizeof(glm::mat4));
                }
            }
        }
    }

    for (ModelInstance& instance : staticInstances) {
        const bool outlined = drawsOutline(instance.name);
        for (size_t i = 0; i < instance.meshes.size(); ++i) {
            const glm::mat4 model = physics.syncMeshTransform(instance.meshes[i].actor);
            const float margin = outlined ? outlineMargin(eye, model) : 0.0f;
            const bool inView =
                i >= instance.meshBounds.size() || mayBeVisible(volume, model, instance.meshBounds[i], margin);
            if (i < instance.meshInView.size()) instance.meshInView[i] = inView ? 1 : 0;
            if (inView) writeModelUniforms(uniforms, model, instance.modelUniformBuffers[i]);
        }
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

MainPassCounts recordMainPass(const SceneRenderResources& scene, const RenderToggles& toggles,
                              const std::vector<ModelInstance>& staticInstances,
                              const std::vector<ModelInstance>& animatedInstances)
{
    MainPassCounts counts;
    // The toggles only ever hold 0/1 and 0..2; clamping keeps a stray value from indexing past
    // the variant tables.
    const int variant =
        pipelineVariantIndex(std::clamp(toggles.wireframeMode, 0, 1), std::clamp(toggles.cullingMode, 0, 2));

    for (const ModelInstance& instance : animatedInstances) {
        bool seen = false;
        for (size_t i = 0; i < instance.meshes.size(); ++i) {
            if (!inView(instance, i)) continue;
            drawSkinnedGeometry(scene.skinnedPipelines[variant], instance.meshes[i].buffers, instance.descriptorSets[i],
                                1);
            ++counts.draws;
            seen = true;
        }
        ++counts.animals;
        if (seen) ++counts.animalsDrawn;
    }
    // A software rasteriser tests depth before it shades, so what is drawn first hides what is
    // drawn behind it later at no cost, but not the other way round. The animals stand on the
    // farm and the farm's buildings, fences and trees on its ground: drawn in that order, most of
    // the ground they cover is never shaded. Each
    // model keeps its own order within those groups, so layers that touch (a path on the grass)
    // still settle which is seen as before. Wireframe draws only edges, which hide little, and
    // where a post's edge meets the grass's the first drawn wins: that view keeps the models'
    // order.
    const bool groundLast = toggles.wireframeMode == 0;
    const auto drawStatic = [&](const ModelInstance& instance, size_t i) {
        if (!inView(instance, i)) return false;
        drawStaticGeometry(scene.staticPipelines[variant], instance.meshes[i].buffers, instance.descriptorSets[i], 1);
        ++counts.draws;
        if (drawsOutline(instance.name)) {
            drawStaticGeometry(scene.outlinePipeline, instance.meshes[i].buffers, instance.descriptorSets[i], 1);
            ++counts.draws;
        }
        return true;
    };
    for (const ModelInstance& instance : staticInstances) {
        const bool farm = !objectKind(instance.name).animal;
        if (!farm) ++counts.animals;
        if (groundLast && farm) continue;
        bool seen = false;
        for (size_t i = 0; i < instance.meshes.size(); ++i) seen = drawStatic(instance, i) || seen;
        if (seen && !farm) ++counts.animalsDrawn;
    }
    if (!groundLast) return counts;
    for (const ModelInstance& instance : staticInstances) {
        if (objectKind(instance.name).animal) continue;
        for (const size_t i : groundLastOrder(instance.meshHeights, kGroundHuggingHeight))
            if (i < instance.meshes.size()) drawStatic(instance, i);
    }
    return counts;
}
