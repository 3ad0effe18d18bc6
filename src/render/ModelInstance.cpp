/*
 * Places models in the scene: the physics engine makes a record per mesh, and each mesh is given
 * its height, its bounding sphere and a descriptor set. Static and skinned models take the same
 * path through createModelInstance and differ in layout, bindings, bounds and texture. Sets and
 * material buffers live in the context's MeshSetShare, so only the first copy of a model writes
 * them. The handles bound there are written once, so the copy buffers, lights, shadow map, pool
 * and layouts must exist before the first model is placed. Teardown mirrors this: instances give
 * back their actors, and destroyMeshSets frees the material buffers.
 */
#include "render/ModelInstance.h"

#include <algorithm>
#include <cstring>
#include <iostream>

#include <tavrin/FrameworkFunctions.h>
#include <tavrin/Tavrin.h>

#include "render/RenderSetup.h"

namespace {

// A walking chicken stands about half a unit tall: four times that holds her in every pose.
constexpr float kSkinnedAnimalRadius = 2.0f;

constexpr VkBufferUsageFlags kUniformUsage = VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT;

// The buffer is host-coherent, so it can be filled by a plain copy without a staging step; the
// caller writes its contents and owns it.
VkBuffer createNamedUniformBuffer(VkDevice device, VkDeviceSize size, const char* word, size_t meshIndex,
                                  const char* name)
{
    VkBuffer buffer = tvrCreateHostCoherentBufferWithBackingMemory(size, kUniformUsage);
    setBufferDebugName(device, buffer, bufferDebugName(word, meshIndex, name).c_str());
    return buffer;
}

// Keeps the pointer to `info`, not its contents: the caller's info must stay alive until
// vkUpdateDescriptorSets has run.
VkWriteDescriptorSet bufferWrite(VkDescriptorSet set, uint32_t binding, const VkDescriptorBufferInfo* info)
{
    VkWriteDescriptorSet write{};
    write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
    write.dstSet = set;
    write.dstBinding = binding;
    write.descriptorCount = 1;
    write.descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
    write.pBufferInfo = info;
    return write;
}

// Same lifetime rule as bufferWrite, for a view and sampler bound together.
VkWriteDescriptorSet imageWrite(VkDescriptorSet set, uint32_t binding, const VkDescriptorImageInfo* info)
{
    VkWriteDescriptorSet write{};
    write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
    write.dstSet = set;
    write.dstBinding = binding;
    write.descriptorCount = 1;
    write.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
    write.pImageInfo = info;
    return write;
}

struct LightBuffers {
    VkBuffer dirLight;
    VkBuffer pointLight;
    VkBuffer shadowMatrix;
};

// A uniform write with its type changed. The type must agree with the layout's, which is a storage
// buffer for the joints.
VkWriteDescriptorSet storageWrite(VkDescriptorSet set, uint32_t binding, const VkDescriptorBufferInfo* info)
{
    VkWriteDescriptorSet write = bufferWrite(set, binding, info);
    write.descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
    return write;
}

// Fills one set completely for its layout. The infos are locals that the writes point to, so every
// update happens before this returns. The set must not be in use by the device meanwhile;
// sharedMeshSet ensures that by calling this only for a set it has just allocated.
void writeDescriptorSet(const InstanceContext& context, VkDescriptorSet set, bool skinned, VkBuffer material,
                        const LightBuffers& lights, const GpuTexture* texture)
{
    const VkDevice device = context.device;
    const VkDescriptorBufferInfo frameInfo{context.copies.frame, 0, VK_WHOLE_SIZE};
    const VkDescriptorBufferInfo dirInfo{lights.dirLight, 0, VK_WHOLE_SIZE};
    const VkDescriptorBufferInfo pointInfo{lights.pointLight, 0, VK_WHOLE_SIZE};
    const VkDescriptorBufferInfo materialInfo{material, 0, sizeof(MaterialUniforms)};
    const VkDescriptorBufferInfo matrixInfo{lights.shadowMatrix, 0, sizeof(ShadowMatrixUniforms)};
    const VkDescriptorBufferInfo jointsInfo{context.copies.joints, 0, VK_WHOLE_SIZE};
    std::vector<VkWriteDescriptorSet> buffers = {
        bufferWrite(set, kBindingFrame, &frameInfo),
        bufferWrite(set, kBindingDirLight, &dirInfo),
        bufferWrite(set, kBindingPointLight, &pointInfo),
        bufferWrite(set, kBindingMaterial, &materialInfo),
    };
    // The two layouts part here: skinned sets add the joints and have the shadow matrix at a
    // binding of its own, static sets have just the matrix. The choice must match the layout the
    // set was allocated with.
    if (skinned) {
        buffers.push_back(storageWrite(set, kBindingJoints, &jointsInfo));
        buffers.push_back(bufferWrite(set, kBindingSkinnedShadowMatrix, &matrixInfo));
    } else {
        buffers.push_back(bufferWrite(set, kBindingStaticShadowMatrix, &matrixInfo));
    }
    vkUpdateDescriptorSets(device, static_cast<uint32_t>(buffers.size()), buffers.data(), 0, nullptr);

    // The layout named here is the one the shadow image must be in when the scene samples it.
    const VkDescriptorImageInfo shadowInfo{context.shadowSampler, context.shadowView,
                                           VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL};
    const VkWriteDescriptorSet shadowWrite = imageWrite(set, kBindingShadowMap, &shadowInfo);
    vkUpdateDescriptorSets(device, 1, &shadowWrite, 0, nullptr);

    // Without a texture the binding stays unwritten; chooseMeshTexture returns null only when not
    // even the default is usable.
    if (texture != nullptr) {
        const VkDescriptorImageInfo textureInfo{texture->sampler, texture->view,
                                                VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
        const VkWriteDescriptorSet textureWrite = imageWrite(set, kBindingTexture, &textureInfo);
        vkUpdateDescriptorSets(device, 1, &textureWrite, 0, nullptr);
    }
}

// Mesh i's set for a model called `name`: made (with its material buffer) for the model's first
// copy, the same one for every copy after it.
VkDescriptorSet sharedMeshSet(const InstanceContext& context, const char* name, const std::vector<GeometryData>& meshes,
                              size_t i, bool skinned, bool textured, const LightBuffers& lights)
{
    // Name and mesh index are the whole key. Lights, `skinned` and `textured` are not in it, so a
    // later copy with the same name gets the first copy's choices; models that differ in these
    // need different names. The fallback is there because a std::string cannot be built from a
    // null pointer.
    const std::pair<std::string, size_t> key{name != nullptr ? name : "", i};
    const auto found = context.sets->byMesh.find(key);
    if (found != context.sets->byMesh.end()) return found->second.set;
    SharedMeshSet shared;
    shared.material = createNamedUniformBuffer(context.device, sizeof(MaterialUniforms), "materialBuffer", i, name);
    // Skinned meshes get the texture flag too, although chooseMeshTexture below is told they are
    // untextured and so hands them the default texture.
    const MaterialUniforms material = makeMaterialUniforms(meshes[i], skinned || textured);
    tvrCopyDataIntoHostCoherentBuffer(shared.material, &material, sizeof(material));
    shared.set = allocateDescriptorSet(context.device, context.descriptorPool,
                                       skinned ? context.skinnedLayout : context.staticLayout);
    const std::vector<GpuTexture> noTextures;
    const std::vector<GpuTexture>& textures =
        context.staticModel != nullptr ? context.staticModel->textures : noTextures;
    // The list is the static model's for every mesh, and it is empty when the context has no
    // static model.
    const GpuTexture* texture = chooseMeshTexture(textures, textured && !skinned, meshes[i].textureIndex, i);
    writeDescriptorSet(context, shared.set, skinned, shared.material, lights, texture);
    context.sets->byMesh.emplace(key, shared);
    return shared.set;
}

// Builds the parallel lists of an instance: entry i of heights, bounds and sets belongs to mesh i
// of `meshes`, so each list gets exactly one push per turn of the loop.
ModelInstance createModelInstance(const InstanceContext& context, const char* name,
                                  const std::vector<GeometryData>& meshes, const glm::vec3& position, bool dynamic,
                                  bool merge, bool skinned, bool textured, float density, const LightBuffers& lights)
{
    ModelInstance instance;
    instance.name = name;
    instance.meshes = context.physics->createModelActors(meshes, merge, dynamic, density, position, name);

    for (size_t i = 0; i < meshes.size(); ++i) {
        float lowest = 0.0f, highest = 0.0f;
        // The first vertex seeds both ends instead of zero: a mesh from y = 2 to y = 5 is 3 high,
        // not 5. A mesh without vertices gets height 0.
        for (size_t v = 0; v < meshes[i].positions.size(); ++v) {
            const float y = meshes[i].positions[v].y;
            lowest = v == 0 ? y : std::min(lowest, y);
            highest = v == 0 ? y : std::max(highest, y);
        }
        instance.meshHeights.push_back(highest - lowest);
        // A walking chicken is posed by its joints, which carry its own scale and turn: its sphere
        // is a generous one around the body's origin rather than one worked out from the file.
        instance.meshBounds.push_back(skinned ? MeshBounds{glm::vec3(0.0f), kSkinnedAnimalRadius}
                                              : boundsOf(meshes[i].positions));
        instance.descriptorSets.push_back(sharedMeshSet(context, name, meshes, i, skinned, textured, lights));
    }
    return instance;
}

// Both handles are needed for a combined image sampler, so a half-made texture counts as none.
bool usable(const GpuTexture& texture) { return texture.view != VK_NULL_HANDLE && texture.sampler != VK_NULL_HANDLE; }

}  // namespace

// Takes the scene's handles as they are now, so anything the scene makes afterwards is not seen by
// this context. The model, the physics engine and the share are kept by address and must outlive
// it.
InstanceContext makeInstanceContext(const SceneRenderResources& scene, const ModelData& staticModel,
                                    PhysicsEngine& physics, MeshSetShare& sets)
{
    InstanceContext context;
    context.device = scene.device;
    context.descriptorPool = scene.descriptorPool;
    context.staticLayout = scene.staticLayout;
    context.skinnedLayout = scene.skinnedLayout;
    context.shadowView = scene.shadow.view;
    context.shadowSampler = scene.shadow.sampler;
    context.copies = scene.copies;
    context.staticModel = &staticModel;
    context.physics = &physics;
    context.sets = &sets;
    return context;
}

// Unskinned: the bounds come from the mesh's own vertices and `textured` decides the texture.
ModelInstance createStaticModelInstance(const InstanceContext& context, const char* name,
                                        const std::vector<GeometryData>& meshes, const glm::vec3& position,
                                        bool dynamic, bool merge, bool textured, float density, VkBuffer dirLight,
                                        VkBuffer pointLight, VkBuffer shadowMatrix)
{
    return createModelInstance(context, name, meshes, position, dynamic, merge, false, textured, density,
                               LightBuffers{dirLight, pointLight, shadowMatrix});
}

// Skinned models have no `textured` choice, so their texture index is not looked at and no
// bad-index message is printed for them.
ModelInstance createSkinnedModelInstance(const InstanceContext& context, const char* name,
                                         const std::vector<GeometryData>& meshes, const glm::vec3& position,
                                         bool dynamic, bool merge, float density, VkBuffer dirLight,
                                         VkBuffer pointLight, VkBuffer shadowMatrix)
{
    return createModelInstance(context, name, meshes, position, dynamic, merge, true, false, density,
                               LightBuffers{dirLight, pointLight, shadowMatrix});
}

// Leaves the material buffers alone, since other copies may still be drawn with them. Clearing the
// list means a second call releases nothing twice.
void destroyModelInstance(ModelInstance& instance, PhysicsEngine& physics)
{
    for (MeshRecord& mesh : instance.meshes) {
        physics.releaseMeshActor(mesh);
    }
    instance.meshes.clear();
    instance.descriptorSets.clear();  // shared; they go with the pool
}

// Call once no instance is drawn any more: sets still held by instances would point at destroyed
// buffers. With the map empty, the next placement of a model starts with a new set.
void destroyMeshSets(MeshSetShare& share)
{
    for (auto& [key, shared] : share.byMesh) {
        if (shared.material != VK_NULL_HANDLE) tvrDestroyHostCoherentBufferAndItsBackingMemory(shared.material);
        shared.material = VK_NULL_HANDLE;
    }
    share.byMesh.clear();
}

std::string bufferDebugName(const char* word, size_t meshIndex, const char* name)
{
    return std::string(word) + " " + std::to_string(meshIndex) + " " + (name != nullptr ? name : "");
}

// Starts from zeroed members, so whatever is not set here reaches the buffer as zero.
MaterialUniforms makeMaterialUniforms(const GeometryData& mesh, bool useTexture)
{
    MaterialUniforms material{};
    material.baseColorFactor = mesh.baseColorFactor;
    material.useTexture = useTexture ? 1 : 0;
    return material;
}

// The returned pointer reaches into `textures` and holds only while that vector is unchanged.
const GpuTexture* chooseMeshTexture(const std::vector<GpuTexture>& textures, bool textured, int32_t textureIndex,
                                    size_t meshIndex)
{
    if (textured) {
        // Negative indices are caught before the cast, which would turn -1 into a huge number.
        // With three textures, index 3 prints the range message and falls through to entry 2, the
        // default; an entry in range that is not usable falls through without a message.
        if (textureIndex < 0) {
            std::cerr << "ERROR: Invalid texture index " << textureIndex << " for geometry " << meshIndex << std::endl;
        } else if (static_cast<size_t>(textureIndex) >= textures.size()) {
            std::cerr << "ERROR: Texture index " << textureIndex << " out of range for geometry " << meshIndex
                      << std::endl;
        } else if (usable(textures[textureIndex])) {
            return &textures[textureIndex];
        }
    }
    // The set is drawn whatever happened above, so binding 3 must hold a live view and sampler:
    // the default white texture, uploaded last.
    if (!textures.empty() && usable(textures.back())) {
        return &textures.back();
    }
    return nullptr;
}
