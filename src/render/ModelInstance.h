#pragma once
// A placed model: per mesh, its GPU buffers and physics actor, and the descriptor set tying the
// mesh's material to the lights, the shadow map, a texture and the frame's copy buffers. Copies
// of one model share those sets: the copy buffer tells them apart.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <glm/glm.hpp>
#include <vulkan/vulkan_core.h>

#include <tavrin/Geometry.h>

#include "model/ModelData.h"
#include "physics/PhysicsEngine.h"
#include "render/CopyBuffers.h"
#include "render/ShaderInterface.h"
#include "render/ViewVolume.h"

struct SceneRenderResources;

struct ModelInstance {
    std::vector<MeshRecord> meshes;               // one per mesh, in the model's mesh order
    std::vector<VkDescriptorSet> descriptorSets;  // set of mesh i, shared with every copy (MeshSetShare)
    std::vector<float> meshHeights;               // mesh i's highest minus its lowest y, in the model
    std::vector<MeshBounds> meshBounds;           // mesh i's sphere, in the space its pose maps to the world
    const char* name = nullptr;                   // shared name literal (kNameFarm, ...)
};

// The sets of every model placed so far, by its name and mesh index: the first copy of a model
// makes a set (and the material buffer it binds) per mesh, every later copy takes the same.
struct SharedMeshSet {
    VkDescriptorSet set = VK_NULL_HANDLE;  // freed with the pool
    VkBuffer material = VK_NULL_HANDLE;    // MaterialUniforms, 32 bytes, written once
};
struct MeshSetShare {
    std::map<std::pair<std::string, size_t>, SharedMeshSet> byMesh;
};
// The material buffers; the sets go with the pool.
void destroyMeshSets(MeshSetShare& share);

// What every instance binds besides its own buffers. The static model's last texture is the
// default (1 x 1 white) texture; the copy buffers come from the scene.
struct InstanceContext {
    VkDevice device = VK_NULL_HANDLE;
    VkDescriptorPool descriptorPool = VK_NULL_HANDLE;
    VkDescriptorSetLayout staticLayout = VK_NULL_HANDLE;
    VkDescriptorSetLayout skinnedLayout = VK_NULL_HANDLE;
    VkImageView shadowView = VK_NULL_HANDLE;
    VkSampler shadowSampler = VK_NULL_HANDLE;
    CopyBuffers copies;
    const ModelData* staticModel = nullptr;
    PhysicsEngine* physics = nullptr;
    MeshSetShare* sets = nullptr;  // required: where the copies find their sets
};

InstanceContext makeInstanceContext(const SceneRenderResources& scene, const ModelData& staticModel,
                                    PhysicsEngine& physics, MeshSetShare& sets);

ModelInstance createStaticModelInstance(const InstanceContext& context, const char* name,
                                        const std::vector<GeometryData>& meshes, const glm::vec3& position,
                                        bool dynamic, bool merge, bool textured, float density, VkBuffer dirLight,
                                        VkBuffer pointLight, VkBuffer shadowMatrix);
ModelInstance createSkinnedModelInstance(const InstanceContext& context, const char* name,
                                         const std::vector<GeometryData>& meshes, const glm::vec3& position,
                                         bool dynamic, bool merge, float density, VkBuffer dirLight,
                                         VkBuffer pointLight, VkBuffer shadowMatrix);
// The actors, which take the mesh buffers with them; the shared sets stay (destroyMeshSets).
void destroyModelInstance(ModelInstance& instance, PhysicsEngine& physics);

// ---- Pure pieces ----
// "ub_model 0 farm": the fixed word, the mesh index and the instance's name.
std::string bufferDebugName(const char* word, size_t meshIndex, const char* name);
MaterialUniforms makeMaterialUniforms(const GeometryData& mesh, bool useTexture);
// The texture a mesh binds: entry textureIndex of `textures` for a textured mesh, else (and when
// that entry is invalid or failed to upload) the default texture, the last entry. Prints the
// bad-index messages on standard error. Null only when `textures` holds nothing usable.
const GpuTexture* chooseMeshTexture(const std::vector<GpuTexture>& textures, bool textured, int32_t textureIndex,
                                    size_t meshIndex);
