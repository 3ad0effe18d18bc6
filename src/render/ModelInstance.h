#pragma once
// A placed model: per mesh, its GPU buffers and physics actor, its uniform buffers and one
// descriptor set tying them to the lights, the shadow map and a texture.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <vulkan/vulkan_core.h>

#include <tavrin/Geometry.h>

#include "model/ModelData.h"
#include "physics/PhysicsEngine.h"
#include "render/ShaderInterface.h"
#include "render/ViewVolume.h"

struct SceneRenderResources;

struct ModelInstance {
    std::vector<MeshRecord> meshes;               // one per mesh, in the model's mesh order
    std::vector<VkBuffer> modelUniformBuffers;    // ub_model of mesh i, 384 bytes, rewritten per frame
    std::vector<VkDescriptorSet> descriptorSets;  // set of mesh i; freed with the pool
    std::vector<VkBuffer> materialBuffers;        // mesh i's material, 32 bytes, written once
    std::vector<VkBuffer> skeletonBuffers;        // mesh i's joints, 3712 bytes; empty when static
    std::vector<float> meshHeights;               // mesh i's highest minus its lowest y, in the model
    std::vector<MeshBounds> meshBounds;           // mesh i's sphere, in the space its pose maps to the world
    std::vector<uint8_t> meshInView;              // 1: mesh i may be seen this frame (set by the uniform fill)
    const char* name = nullptr;                   // shared name literal (kNameFarm, ...)
};

// What every instance binds besides its own buffers. The static model's last texture is the
// default (1 x 1 white) texture; the animated model provides the skeleton.
struct InstanceContext {
    VkDevice device = VK_NULL_HANDLE;
    VkDescriptorPool descriptorPool = VK_NULL_HANDLE;
    VkDescriptorSetLayout staticLayout = VK_NULL_HANDLE;
    VkDescriptorSetLayout skinnedLayout = VK_NULL_HANDLE;
    VkImageView shadowView = VK_NULL_HANDLE;
    VkSampler shadowSampler = VK_NULL_HANDLE;
    const ModelData* staticModel = nullptr;
    const ModelData* animatedModel = nullptr;
    PhysicsEngine* physics = nullptr;
};

InstanceContext makeInstanceContext(const SceneRenderResources& scene, const ModelData& staticModel,
                                    const ModelData& animatedModel, PhysicsEngine& physics);

ModelInstance createStaticModelInstance(const InstanceContext& context, const char* name,
                                        const std::vector<GeometryData>& meshes, const glm::vec3& position,
                                        bool dynamic, bool merge, bool textured, float density, VkBuffer dirLight,
                                        VkBuffer pointLight, VkBuffer shadowMatrix);
ModelInstance createSkinnedModelInstance(const InstanceContext& context, const char* name,
                                         const std::vector<GeometryData>& meshes, const glm::vec3& position,
                                         bool dynamic, bool merge, float density, VkBuffer dirLight,
                                         VkBuffer pointLight, VkBuffer shadowMatrix);
// Material, model and skeleton buffers, then the actors (which take the mesh buffers with them).
void destroyModelInstance(ModelInstance& instance, PhysicsEngine& physics);

// ---- Pure pieces ----
// "ub_model 0 farm": the fixed word, the mesh index and the instance's name.
std::string bufferDebugName(const char* word, size_t meshIndex, const char* name);
MaterialUniforms makeMaterialUniforms(const GeometryData& mesh, bool useTexture);
// The first min(58, count) matrices, zeros after them.
SkeletonUniforms makeSkeletonUniforms(const std::vector<glm::mat4>& finalJointMatrices);
// The texture a mesh binds: entry textureIndex of `textures` for a textured mesh, else (and when
// that entry is invalid or failed to upload) the default texture, the last entry. Prints the
// bad-index messages on standard error. Null only when `textures` holds nothing usable.
const GpuTexture* chooseMeshTexture(const std::vector<GpuTexture>& textures, bool textured, int32_t textureIndex,
                                    size_t meshIndex);
