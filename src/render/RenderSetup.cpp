/*
 * Builds and tears down what the scene's draws share: pipelines, set layouts and their pool, light
 * buffers, the shadow map and command pools, all kept in SceneRenderResources. Pipelines are
 * started as one batch and collected later, and the order of that batch is the only link between a
 * description and its slot. The binding lists feed both the pipelines and the set layouts, so the
 * two agree. The shadow map needs the descriptor pool and the shadow matrix buffer, so it comes
 * after both. Teardown sets handles to null as it goes. The pure pieces touch no device and can be
 * called on their own.
 */
#include "render/RenderSetup.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include <glm/gtc/matrix_transform.hpp>

#include <tavrin/FrameworkFunctions.h>
#include <tavrin/Report.h>
#include <tavrin/Tavrin.h>

#include "render/ShaderInterface.h"
#include "settings/PathUtils.h"

namespace {

// Declared for both stages, so either shader may read the buffer without a change of layout.
constexpr VkShaderStageFlags kVertexAndFragment = VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT;

// The positions in these two tables are the mode numbers that pipelineVariantIndex combines;
// reordering them changes which pipeline a mode selects.
constexpr VkPolygonMode kPolygonModes[] = {VK_POLYGON_MODE_FILL, VK_POLYGON_MODE_LINE};
constexpr VkCullModeFlags kCullModes[] = {VK_CULL_MODE_NONE, VK_CULL_MODE_BACK_BIT, VK_CULL_MODE_FRONT_BIT};

// The light's depth range is fixed rather than fitted: near 0.1, far 59 around an eye 30 units
// above the farm. Kept as bit patterns so the matrix is the same on every compiler.
const float kLightDepthScale = std::bit_cast<float>(0xBC8B154Cu);   // -1 / 58.9
// With the scale above, depth is 0 at distance 0.1 and 1 at distance 59. The ground, 30 below the
// eye, lands at 29.9 / 58.9, about 0.51.
const float kLightDepthOffset = std::bit_cast<float>(0xBADE887Au);  // -0.1 / 58.9
constexpr float kLightMargin = 11.0f;                               // room around the farm so its edge is never clipped

// One descriptor per binding and no immutable samplers, so the sampler comes with each written
// set.
VkDescriptorSetLayoutBinding binding(uint32_t number, VkDescriptorType type, VkShaderStageFlags stages)
{
    return VkDescriptorSetLayoutBinding{number, type, 1, stages, nullptr};
}

// `vertexShader` and `fragmentShader` hold the files' paths for as long as the description is used.
TvrPipelineDescription objectPipelineDescription(const std::string& vertexShader, const std::string& fragmentShader,
                                                 uint32_t streamCount, VkPolygonMode polygonMode,
                                                 VkCullModeFlags cullMode,
                                                 const std::vector<VkDescriptorSetLayoutBinding>& setLayoutBindings)
{
    // The description stores bare character pointers, which is why the path strings belong to the
    // caller.
    TvrPipelineDescription description;
    description.vertexShader = vertexShader.c_str();
    description.fragmentShader = fragmentShader.c_str();
    description.vertexBindings = vertexBindingList(streamCount);
    description.vertexAttributes = vertexAttributeList(streamCount);
    // Every copy drawn by one instanced draw takes its own record from the copy stream.
    description.vertexBindings.push_back(copyStreamBinding());
    // The stream count doubles as the skinned flag: only a pipeline with the skinned count takes
    // the first-joint attribute.
    for (const VkVertexInputAttributeDescription& attribute :
         copyStreamAttributes(streamCount == kSkinnedVertexStreams))
        description.vertexAttributes.push_back(attribute);
    description.rasterPolygonMode = polygonMode;
    description.rasterCullMode = cullMode;
    description.setLayoutBindings = setLayoutBindings;
    description.alphaBlending = false;
    return description;
}

// Holds for any list; the caller owns the layout. The order of the list does not matter, since
// each entry carries its binding number.
VkDescriptorSetLayout createSetLayout(VkDevice device, const std::vector<VkDescriptorSetLayoutBinding>& bindings)
{
    VkDescriptorSetLayoutCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
    info.bindingCount = static_cast<uint32_t>(bindings.size());
    info.pBindings = bindings.data();
    VkDescriptorSetLayout layout = VK_NULL_HANDLE;
    tvrCheckReport(vkCreateDescriptorSetLayout(device, &info, nullptr, &layout));
    return layout;
}

// Makes, names and fills a uniform buffer in one go. `data` is read before this returns, so
// callers can pass the address of a local.
VkBuffer createLightBuffer(VkDevice device, const char* name, const void* data, VkDeviceSize size)
{
    VkBuffer buffer = tvrCreateHostCoherentBufferWithBackingMemory(size, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT |
                                                                             VK_BUFFER_USAGE_TRANSFER_DST_BIT);
    setBufferDebugName(device, buffer, name);
    tvrCopyDataIntoHostCoherentBuffer(buffer, data, size);
    return buffer;
}

}  // namespace

// ---- Pure pieces ---------------------------------------------------------------------------------

int pipelineVariantIndex(int wireframeMode, int cullingMode) { return wireframeMode * 3 + cullingMode; }

// No range check: the mode must be 0 or 1.
VkPolygonMode polygonModeForIndex(int wireframeMode) { return kPolygonModes[wireframeMode]; }

// No range check: the mode must be 0, 1 or 2.
VkCullModeFlags cullModeForIndex(int cullingMode) { return kCullModes[cullingMode]; }

// Each vertex attribute has a buffer of its own, so binding i is stream i. A static mesh uses the
// first streams and a skinned one goes on further down the same table, at most six.
std::vector<VkVertexInputBindingDescription> vertexBindingList(uint32_t streamCount)
{
    // Bytes per vertex, matching kFormats in vertexAttributeList: three floats are 12, two are 8,
    // four 32-bit values are 16. A change in one table needs the same change in the other.
    static constexpr uint32_t kStrides[] = {12, 12, 8, 12, 16, 16};
    std::vector<VkVertexInputBindingDescription> bindings;
    for (uint32_t i = 0; i < streamCount; ++i) {
        bindings.push_back({i, kStrides[i], VK_VERTEX_INPUT_RATE_VERTEX});
    }
    return bindings;
}

// Location and binding are both i, and the offset is 0 because no stream interleaves several
// attributes. The shaders' input locations must follow this order.
std::vector<VkVertexInputAttributeDescription> vertexAttributeList(uint32_t streamCount)
{
    static constexpr VkFormat kFormats[] = {VK_FORMAT_R32G32B32_SFLOAT,  VK_FORMAT_R32G32B32_SFLOAT,
                                            VK_FORMAT_R32G32_SFLOAT,     VK_FORMAT_R32G32B32_SFLOAT,
                                            VK_FORMAT_R32G32B32A32_SINT, VK_FORMAT_R32G32B32A32_SFLOAT};
    std::vector<VkVertexInputAttributeDescription> attributes;
    for (uint32_t i = 0; i < streamCount; ++i) {
        attributes.push_back({i, i, kFormats[i], 0});
    }
    return attributes;
}

// What a static mesh's set holds. writeDescriptorSet must fill these same bindings with these same
// types, so a binding added here needs a write there.
std::vector<VkDescriptorSetLayoutBinding> objectBindingList()
{
    return {
        binding(kBindingFrame, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, kVertexAndFragment),
        binding(kBindingDirLight, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, kVertexAndFragment),
        binding(kBindingPointLight, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, kVertexAndFragment),
        binding(kBindingMaterial, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, kVertexAndFragment),
        binding(kBindingStaticShadowMatrix, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, kVertexAndFragment),
        binding(kBindingShadowMap, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, VK_SHADER_STAGE_FRAGMENT_BIT),
        binding(kBindingTexture, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, VK_SHADER_STAGE_FRAGMENT_BIT),
    };
}

// The static list plus the joints, with the shadow matrix at the skinned binding. The joints are
// visible to the vertex stage only, where the posing is done.
std::vector<VkDescriptorSetLayoutBinding> skinnedBindingList()
{
    return {
        binding(kBindingFrame, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, kVertexAndFragment),
        binding(kBindingDirLight, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, kVertexAndFragment),
        binding(kBindingPointLight, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, kVertexAndFragment),
        binding(kBindingMaterial, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, kVertexAndFragment),
        binding(kBindingJoints, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, VK_SHADER_STAGE_VERTEX_BIT),
        binding(kBindingSkinnedShadowMatrix, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, kVertexAndFragment),
        binding(kBindingShadowMap, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, VK_SHADER_STAGE_FRAGMENT_BIT),
        binding(kBindingTexture, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, VK_SHADER_STAGE_FRAGMENT_BIT),
    };
}

// The shadow pass has a small layout of its own: the matrix to place vertices, and a texture for
// its fragment stage.
std::vector<VkDescriptorSetLayoutBinding> shadowBindingList()
{
    return {
        binding(kShadowBindingMatrix, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, VK_SHADER_STAGE_VERTEX_BIT),
        binding(kShadowBindingSampler, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, VK_SHADER_STAGE_FRAGMENT_BIT),
    };
}

// Counts drawn meshes, not models: a farm of 4, chickens of 2 with 3 static and 5 animated, and
// squirrels of 3 with 2 placed give 4 + 16 + 6 = 26.
uint32_t countSceneMeshes(const SceneMeshCounts& counts)
{
    // Negative counts become 0 before the cast; -1 as a size_t would be enormous.
    const size_t chickens = static_cast<size_t>(std::max(counts.staticChickens, 0)) +
                            static_cast<size_t>(std::max(counts.animatedChickens, 0));
    const size_t total = counts.farmMeshes + counts.chickenMeshes * chickens +
                         counts.squirrelMeshes * static_cast<size_t>(std::max(counts.squirrels, 0));
    return static_cast<uint32_t>(total);
}

// Maps the world to the light's clip space in two steps: a view from above the origin, then an
// orthographic box fitted sideways to the farm. Only the farm is measured, so other models cast
// shadows as far as they stay inside its box and margin.
glm::mat4 computeLightSpaceMatrix(const std::vector<GeometryData>& farmMeshes)
{
    const glm::vec3 eye(0.0f, 30.0f, 0.0f);
    const glm::vec3 centre(0.0f, 0.0f, 0.0f);
    glm::vec3 up(0.0f, 1.0f, 0.0f);
    // The sun looks straight down, along the usual up vector, which would leave look-at without
    // a sideways axis.
    if (std::abs(glm::dot(glm::normalize(centre - eye), up)) > 0.99f) {
        // Here the dot product is -1, so the branch is taken and x serves as up.
        up = glm::vec3(1.0f, 0.0f, 0.0f);
    }
    const glm::mat4 view = glm::lookAtRH(eye, centre, up);

    // Starts inverted, low above high, so the first vertex sets both ends, and an untouched pair
    // is recognisable afterwards.
    glm::vec3 low(std::numeric_limits<float>::max());
    glm::vec3 high(-std::numeric_limits<float>::max());
    for (const GeometryData& mesh : farmMeshes) {
        for (const glm::vec3& p : mesh.positions) {
            low = glm::min(low, p);
            high = glm::max(high, p);
        }
    }
    // No farm vertices: frame the margin around the origin instead of the whole float range,
    // which would squash every depth texel into one.
    if (low.x > high.x) {
        // The margin alone then gives a box from -11 to 11, 22 units across.
        low = high = glm::vec3(0.0f);
    }

    glm::vec2 viewLow(std::numeric_limits<float>::max());
    glm::vec2 viewHigh(-std::numeric_limits<float>::max());
    // Each bit of `corner` picks low or high on one axis: 5, binary 101, is high x, low y, high z.
    // A box's eight corners bound everything inside it after the view transform, so the vertices
    // need no second pass.
    for (int corner = 0; corner < 8; ++corner) {
        const glm::vec4 p((corner & 1) ? high.x : low.x, (corner & 2) ? high.y : low.y, (corner & 4) ? high.z : low.z,
                          1.0f);
        const glm::vec4 q = view * p;
        // Only x and y are fitted; the depth range is fixed by the constants above.
        viewLow = glm::min(viewLow, glm::vec2(q));
        viewHigh = glm::max(viewHigh, glm::vec2(q));
    }
    // The margin also keeps the width and height at 22 or more, so the divisions below never meet
    // zero, even for a farm that is a single point.
    const float left = viewLow.x - kLightMargin;
    const float right = viewHigh.x + kLightMargin;
    const float bottom = viewLow.y - kLightMargin;
    const float top = viewHigh.y + kLightMargin;

    // glm indexes by column, then row, so [3] is the translation. With view x from -20 to 30 the
    // edges are -31 and 41: scale 2 / 72, offset -10 / 72, which puts -31 at -1 and 41 at 1.
    glm::mat4 orthographic(0.0f);
    orthographic[0][0] = 2.0f / (right - left);
    orthographic[1][1] = 2.0f / (top - bottom);
    orthographic[2][2] = kLightDepthScale;
    orthographic[3][0] = -(right + left) / (right - left);
    orthographic[3][1] = -(top + bottom) / (top - bottom);
    orthographic[3][2] = kLightDepthOffset;
    orthographic[3][3] = 1.0f;
    // Applied right to left: world to light view first, then to clip space.
    return orthographic * view;
}

// Returns an empty list for anything that cannot be SPIR-V, so callers have a single thing to
// test.
std::vector<uint32_t> spirvWordsOf(const std::vector<char>& bytes)
{
    // SPIR-V is a list of 32-bit words in the machine's byte order, led by the magic number.
    constexpr uint32_t kSpirvMagic = 0x07230203;
    // A file cut short, say at 10 bytes, is refused here rather than losing its last two bytes.
    // The empty test also keeps words.front() below valid.
    if (bytes.empty() || bytes.size() % sizeof(uint32_t) != 0) return {};
    std::vector<uint32_t> words(bytes.size() / sizeof(uint32_t));
    // Copied rather than cast, since reading chars through a uint32_t pointer would break the
    // aliasing rules.
    std::memcpy(words.data(), bytes.data(), bytes.size());
    // A module stored in the other byte order fails this test as well, its magic number being
    // reversed.
    if (words.front() != kSpirvMagic) return {};
    return words;
}

// ---- Assembly steps ------------------------------------------------------------------------------

TvrPipelineBatch startScenePipelines(SceneRenderResources& scene, VkExtent2D extent)
{
    // The extent and both binding lists are stored before the descriptions are built, which read
    // the lists from the scene.
    scene.extent = extent;
    scene.objectBindings = objectBindingList();
    scene.skinnedBindings = skinnedBindingList();

    // Named strings rather than temporaries: the descriptions below hold only pointers into them.
    const std::string outlineVertex = findShaderFile(kOutlineVertexShader);
    const std::string outlineFragment = findShaderFile(kOutlineFragmentShader);
    const std::string staticVertex = findShaderFile(kStaticVertexShader);
    const std::string skinnedVertex = findShaderFile(kSkinnedVertexShader);
    const std::string objectFragment = findShaderFile(kObjectFragmentShader);
    // The order finishScenePipelines hands them out in: the outline, the static variants, the
    // skinned variants.
    std::vector<TvrPipelineDescription> descriptions{
        objectPipelineDescription(outlineVertex, outlineFragment, kStaticVertexStreams, VK_POLYGON_MODE_FILL,
                                  VK_CULL_MODE_BACK_BIT, scene.objectBindings)};
    // Polygon mode outside, culling inside, the same order as pipelineVariantIndex. With the
    // outline at place 0, the static variants are at 1 to 6 and the skinned ones at 7 to 12.
    for (int polygon = 0; polygon < 2; ++polygon)
        for (int cull = 0; cull < 3; ++cull)
            descriptions.push_back(objectPipelineDescription(staticVertex, objectFragment, kStaticVertexStreams,
                                                             polygonModeForIndex(polygon), cullModeForIndex(cull),
                                                             scene.objectBindings));
    // Same modes and fragment shader, but with the longer vertex streams and the bindings that
    // include the joints.
    for (int polygon = 0; polygon < 2; ++polygon)
        for (int cull = 0; cull < 3; ++cull)
            descriptions.push_back(objectPipelineDescription(skinnedVertex, objectFragment, kSkinnedVertexStreams,
                                                             polygonModeForIndex(polygon), cullModeForIndex(cull),
                                                             scene.skinnedBindings));
    return tvrStartGraphicsPipelines(descriptions);
}

// Takes the pipelines in exactly the order startScenePipelines listed them. Wireframe with
// back-face culling is variant 1 * 3 + 1 = 4, so the static one is at place 5 and the skinned one
// at 11. Both functions must change together.
void finishScenePipelines(SceneRenderResources& scene, TvrPipelineBatch& batch)
{
    const std::vector<VkPipeline> pipelines = tvrFinishGraphicsPipelines(batch);
    size_t next = 0;
    // at() throws if the batch gave fewer pipelines than expected, instead of reading past its
    // end.
    scene.outlinePipeline = pipelines.at(next++);
    for (int polygon = 0; polygon < 2; ++polygon)
        for (int cull = 0; cull < 3; ++cull)
            scene.staticPipelines[pipelineVariantIndex(polygon, cull)] = pipelines.at(next++);
    for (int polygon = 0; polygon < 2; ++polygon)
        for (int cull = 0; cull < 3; ++cull)
            scene.skinnedPipelines[pipelineVariantIndex(polygon, cull)] = pipelines.at(next++);
}

// For callers with nothing to do between starting and finishing the batch.
void createScenePipelines(SceneRenderResources& scene, VkExtent2D extent)
{
    TvrPipelineBatch batch = startScenePipelines(scene, extent);
    finishScenePipelines(scene, batch);
}

void createDescriptorPoolAndLayouts(SceneRenderResources& scene, VkDevice device, uint32_t meshTotal)
{
    // Each setup step stores the device again, so the teardown steps have it whichever setup steps
    // ran.
    scene.device = device;
    // Ten sets per mesh is plenty of room; the two spare uniform buffers leave space for the shadow
    // pass's set. A scene with no meshes at all still gets a pool the shadow set fits in.
    const uint32_t total = std::max(meshTotal, 1u);
    // Five meshes give room for 52 uniform buffers, 50 images and 50 storage buffers. A mesh's set
    // takes five uniform buffers, two images and, if skinned, one storage buffer.
    const VkDescriptorPoolSize sizes[] = {
        {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 10 * total + 2},
        {VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 10 * total},
        {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 10 * total},
    };
    VkDescriptorPoolCreateInfo poolInfo{};
    poolInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
    poolInfo.maxSets = 10 * total;
    // Must equal the number of entries in `sizes`.
    poolInfo.poolSizeCount = 3;
    poolInfo.pPoolSizes = sizes;
    tvrCheckReport(vkCreateDescriptorPool(device, &poolInfo, nullptr, &scene.descriptorPool));

    // Empty when the pipelines have not been started yet. Testing one list is enough, since both
    // are always filled together.
    if (scene.objectBindings.empty()) {
        scene.objectBindings = objectBindingList();
        scene.skinnedBindings = skinnedBindingList();
    }
    scene.staticLayout = createSetLayout(device, scene.objectBindings);
    scene.skinnedLayout = createSetLayout(device, scene.skinnedBindings);
}

// Writes the lights once, at setup. createShadowMap and the models' descriptor sets bind these
// buffers, so this runs before them.
void createLightBuffers(SceneRenderResources& scene, VkDevice device, const std::vector<GeometryData>& farmMeshes)
{
    scene.device = device;
    // The sun lies on the y axis, as does the eye in computeLightSpaceMatrix; moving one without
    // the other would make the shadows disagree with the shading.
    const DirLightUniforms sun{glm::vec4(0.85f, 0.85f, 0.85f, 0.0f), glm::normalize(glm::vec4(0.0f, 1.0f, 0.0f, 0.0f))};
    scene.dirLightBuffer = createLightBuffer(device, "ub_dirlight", &sun, sizeof(sun));
    const PointLightUniforms lamp{glm::vec4(1.0f, 1.0f, 1.0f, 0.0f), glm::vec4(0.0f, 0.0f, 0.0f, 1.0f),
                                  glm::vec4(1.0f, 0.4f, 0.1f, 0.0f)};
    scene.pointLightBuffer = createLightBuffer(device, "ub_pointlight", &lamp, sizeof(lamp));
    // Kept in the scene as well as in the buffer, so the host can use it without reading the
    // buffer back.
    scene.lightSpaceMatrix = computeLightSpaceMatrix(farmMeshes);
    const ShadowMatrixUniforms matrix{scene.lightSpaceMatrix};
    scene.shadowMatrixBuffer = createLightBuffer(device, "ub_shadowMatrix", &matrix, sizeof(matrix));
}

// Runs after createDescriptorPoolAndLayouts and createLightBuffers: it passes on the pool and the
// matrix buffer they made.
void createShadowMap(SceneRenderResources& scene, VkDevice device, VkPhysicalDevice physicalDevice)
{
    scene.device = device;
    scene.physicalDevice = physicalDevice;
    createShadowMapResources(scene.shadow, device, physicalDevice, scene.descriptorPool, scene.shadowMatrixBuffer);
}

void createCommandPools(SceneRenderResources& scene, VkDevice device, uint32_t queueFamilyIndex)
{
    scene.device = device;
    VkCommandPoolCreateInfo poolInfo{};
    poolInfo.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
    // Lets a single command buffer be recorded anew without resetting its whole pool.
    poolInfo.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
    poolInfo.queueFamilyIndex = queueFamilyIndex;
    tvrCheck(vkCreateCommandPool(device, &poolInfo, nullptr, &scene.uploadCommandPool));
    tvrCheck(vkCreateCommandPool(device, &poolInfo, nullptr, &scene.shadowCommandPool));

    // The one shadow command buffer is allocated here and reused; the upload pool starts with
    // none.
    VkCommandBufferAllocateInfo allocateInfo{};

    allocateInfo.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
    allocateInfo.commandPool = scene.shadowCommandPool;
    allocateInfo.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    allocateInfo.commandBufferCount = 1;
    tvrCheck(vkAllocateCommandBuffers(device, &allocateInfo, &scene.shadowCommandBuffer));
}

// ---- Teardown steps ------------------------------------------------------------------------------

void destroyDescriptorPoolAndLayouts(SceneRenderResources& scene)
{
    // The destroy calls accept null handles, so a layout that was never made needs no test.
    vkDestroyDescriptorSetLayout(scene.device, scene.staticLayout, nullptr);
    scene.staticLayout = VK_NULL_HANDLE;
    vkDestroyDescriptorSetLayout(scene.device, scene.skinnedLayout, nullptr);
    scene.skinnedLayout = VK_NULL_HANDLE;
    destroyShadowSetLayout(scene.shadow, scene.device);
    // Frees every set allocated from the pool, the models' shared ones included, so nothing may be
    // drawn with them afterwards.
    vkDestroyDescriptorPool(scene.device, scene.descriptorPool, nullptr);
    scene.descriptorPool = VK_NULL_HANDLE;
}

// The shadow map comes down in separate steps: its set layout goes with the descriptor pool, its
// shader module here, its pipeline with the scene's, its image and pass last in this section.
void destroyShadowShaderModule(SceneRenderResources& scene) { destroyShadowModule(scene.shadow, scene.device); }

void destroyLightBuffers(SceneRenderResources& scene)
{
    // Loops over addresses, not handles, so that the scene's own fields are set to null and a
    // second call finds nothing to destroy.
    for (VkBuffer* buffer : {&scene.pointLightBuffer, &scene.dirLightBuffer, &scene.shadowMatrixBuffer}) {
        if (*buffer != VK_NULL_HANDLE) {
            tvrDestroyHostCoherentBufferAndItsBackingMemory(*buffer);
            *buffer = VK_NULL_HANDLE;
        }
    }
}

void destroyCommandPools(SceneRenderResources& scene)
{
    vkDestroyCommandPool(scene.device, scene.uploadCommandPool, nullptr);
    scene.uploadCommandPool = VK_NULL_HANDLE;
    // Freed while its pool still exists; afterwards the handle would already be invalid.
    if (scene.shadowCommandBuffer != VK_NULL_HANDLE) {
        vkFreeCommandBuffers(scene.device, scene.shadowCommandPool, 1, &scene.shadowCommandBuffer);
        scene.shadowCommandBuffer = VK_NULL_HANDLE;
    }
    vkDestroyCommandPool(scene.device, scene.shadowCommandPool, nullptr);
    scene.shadowCommandPool = VK_NULL_HANDLE;
}

// Each handle is tested, so a scene whose pipelines were only partly made can be torn down too.
// The device must have finished drawing with them.
void destroyScenePipelines(SceneRenderResources& scene)
{
    if (scene.outlinePipeline != VK_NULL_HANDLE) {
        tvrDisposeGraphicsPipeline(scene.outlinePipeline);
        scene.outlinePipeline = VK_NULL_HANDLE;
    }
    // Pointers again, so the nulls are written into the scene's two lists and not into copies.
    for (auto* variants : {&scene.staticPipelines, &scene.skinnedPipelines}) {
        for (VkPipeline& pipeline : *variants) {
            if (pipeline != VK_NULL_HANDLE) {
                tvrDisposeGraphicsPipeline(pipeline);
                pipeline = VK_NULL_HANDLE;
            }
        }
    }
    destroyShadowPipeline(scene.shadow, scene.device);
}

void destroyShadowMap(SceneRenderResources& scene) { destroyShadowImageAndPass(scene.shadow, scene.device); }
