#include "render/RenderSetup.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <string>

#include <glm/gtc/matrix_transform.hpp>

#include <tavrin/FrameworkFunctions.h>
#include <tavrin/Report.h>
#include <tavrin/Tavrin.h>
#include <tavrin/Transfers.h>

#include "render/ShaderInterface.h"
#include "settings/PathUtils.h"

namespace {

constexpr VkShaderStageFlags kVertexAndFragment = VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT;

constexpr VkPolygonMode kPolygonModes[] = {VK_POLYGON_MODE_FILL, VK_POLYGON_MODE_LINE};
constexpr VkCullModeFlags kCullModes[] = {VK_CULL_MODE_NONE, VK_CULL_MODE_BACK_BIT, VK_CULL_MODE_FRONT_BIT};

// The light's depth range is fixed rather than fitted: near 0.1, far 59 around an eye 30 units
// above the farm. Kept as bit patterns so the matrix is the same on every compiler.
const float kLightDepthScale = std::bit_cast<float>(0xBC8B154Cu);   // -1 / 58.9
const float kLightDepthOffset = std::bit_cast<float>(0xBADE887Au);  // -0.1 / 58.9
constexpr float kLightMargin = 11.0f;                               // room around the farm so its edge is never clipped

VkDescriptorSetLayoutBinding binding(uint32_t number, VkDescriptorType type, VkShaderStageFlags stages)
{
    return VkDescriptorSetLayoutBinding{number, type, 1, stages, nullptr};
}

std::vector<VkVertexInputBindingDescription> vertexBindings(uint32_t streamCount)
{
    static constexpr uint32_t kStrides[] = {12, 12, 8, 12, 16, 16};
    std::vector<VkVertexInputBindingDescription> bindings;
    for (uint32_t i = 0; i < streamCount; ++i) {
        bindings.push_back({i, kStrides[i], VK_VERTEX_INPUT_RATE_VERTEX});
    }
    return bindings;
}

std::vector<VkVertexInputAttributeDescription> vertexAttributes(uint32_t streamCount)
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

// `vertexShader` and `fragmentShader` hold the files' paths for as long as the description is used.
TvrPipelineDescription objectPipelineDescription(const std::string& vertexShader, const std::string& fragmentShader,
                                                 uint32_t streamCount, VkPolygonMode polygonMode,
                                                 VkCullModeFlags cullMode,
                                                 const std::vector<VkDescriptorSetLayoutBinding>& setLayoutBindings)
{
    TvrPipelineDescription description;
    description.vertexShader = vertexShader.c_str();
    description.fragmentShader = fragmentShader.c_str();
    description.vertexBindings = vertexBindings(streamCount);
    description.vertexAttributes = vertexAttributes(streamCount);
    // Every copy drawn by one instanced draw takes its own record from the copy stream.
    description.vertexBindings.push_back(copyStreamBinding());
    for (const VkVertexInputAttributeDescription& attribute :
         copyStreamAttributes(streamCount == kSkinnedVertexStreams))
        description.vertexAttributes.push_back(attribute);
    description.rasterPolygonMode = polygonMode;
    description.rasterCullMode = cullMode;
    description.setLayoutBindings = setLayoutBindings;
    description.alphaBlending = false;
    return description;
}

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

VkBuffer createLightBuffer(VkDevice device, const char* name, const void* data, VkDeviceSize size)
{
    VkBuffer buffer = tvrCreateHostCoherentBufferWithBackingMemory(size, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT |
                                                                             VK_BUFFER_USAGE_TRANSFER_DST_BIT);
    setBufferDebugName(device, buffer, name);
    tvrCopyDataIntoHostCoherentBuffer(buffer, data, size);
    return buffer;
}

void createShadowImage(ShadowMapResources& shadow, VkDevice device, VkPhysicalDevice physicalDevice)
{
    VkImageCreateInfo imageInfo{};
    imageInfo.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
    imageInfo.imageType = VK_IMAGE_TYPE_2D;
    imageInfo.format = VK_FORMAT_D16_UNORM;
    imageInfo.extent = {kShadowMapSize, kShadowMapSize, 1};
    imageInfo.mipLevels = 1;
    imageInfo.arrayLayers = 1;
    imageInfo.samples = VK_SAMPLE_COUNT_1_BIT;
    imageInfo.tiling = VK_IMAGE_TILING_OPTIMAL;
    imageInfo.usage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT;
    imageInfo.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    imageInfo.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    tvrCheckReport(vkCreateImage(device, &imageInfo, nullptr, &shadow.image));

    VkMemoryRequirements requirements{};
    vkGetImageMemoryRequirements(device, shadow.image, &requirements);
    VkPhysicalDeviceMemoryProperties properties{};
    vkGetPhysicalDeviceMemoryProperties(physicalDevice, &properties);
    const int32_t typeIndex = tvrFindMemoryTypeWithAllProperties(properties, requirements.memoryTypeBits,
                                                                 VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
    // Without a place for the shadow map nothing below can be built or drawn.
    if (typeIndex < 0) tvrFatalExit("No device-local memory type can hold the shadow map.");
    VkMemoryAllocateInfo allocateInfo{};
    allocateInfo.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    allocateInfo.allocationSize = requirements.size;
    allocateInfo.memoryTypeIndex = static_cast<uint32_t>(typeIndex);
    tvrCheckReport(vkAllocateMemory(device, &allocateInfo, nullptr, &shadow.memory));
    tvrCheckReport(vkBindImageMemory(device, shadow.image, shadow.memory, 0));

    VkImageViewCreateInfo viewInfo{};

    viewInfo.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
    viewInfo.image = shadow.image;
    viewInfo.viewType = VK_IMAGE_VIEW_TYPE_2D;
    viewInfo.format = VK_FORMAT_D16_UNORM;
    viewInfo.components = {VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_IDENTITY,
                           VK_COMPONENT_SWIZZLE_IDENTITY};
    viewInfo.subresourceRange = {VK_IMAGE_ASPECT_DEPTH_BIT, 0, 1, 0, 1};
    if (vkCreateImageView(device, &viewInfo, nullptr, &shadow.view) != VK_SUCCESS) {
        std::cerr << "Failed to create image view!" << std::endl;
        shadow.view = VK_NULL_HANDLE;
    }

    VkSamplerCreateInfo samplerInfo{};

    samplerInfo.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
    // Linear filtering of a depth format is optional (lavapipe has none for D16), and sampling with
    // a filter the format lacks is invalid. The shaders fetch single texels and filter by hand, so
    // nearest loses nothing there.
    VkFormatProperties formatProperties{};
    vkGetPhysicalDeviceFormatProperties(physicalDevice, VK_FORMAT_D16_UNORM, &formatProperties);
    const bool linear = formatProperties.optimalTilingFeatures & VK_FORMAT_FEATURE_SAMPLED_IMAGE_FILTER_LINEAR_BIT;
    samplerInfo.magFilter = linear ? VK_FILTER_LINEAR : VK_FILTER_NEAREST;
    samplerInfo.minFilter = linear ? VK_FILTER_LINEAR : VK_FILTER_NEAREST;
    samplerInfo.mipmapMode = linear ? VK_SAMPLER_MIPMAP_MODE_LINEAR : VK_SAMPLER_MIPMAP_MODE_NEAREST;
    samplerInfo.addressModeU = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    samplerInfo.addressModeV = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    samplerInfo.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    samplerInfo.mipLodBias = 0.0f;
    samplerInfo.anisotropyEnable = VK_FALSE;
    samplerInfo.maxAnisotropy = 1.0f;
    samplerInfo.compareEnable = VK_FALSE;
    samplerInfo.compareOp = VK_COMPARE_OP_NEVER;
    samplerInfo.minLod = 0.0f;
    samplerInfo.maxLod = 1.0f;
    samplerInfo.borderColor = VK_BORDER_COLOR_FLOAT_OPAQUE_WHITE;
    samplerInfo.unnormalizedCoordinates = VK_FALSE;
    tvrCheckReport(vkCreateSampler(device, &samplerInfo, nullptr, &shadow.sampler));
}

void createShadowRenderPassAndFramebuffer(ShadowMapResources& shadow, VkDevice device)
{
    VkAttachmentDescription depth{};
    depth.format = VK_FORMAT_D16_UNORM;
    depth.samples = VK_SAMPLE_COUNT_1_BIT;
    depth.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
    depth.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    depth.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    depth.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    depth.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    depth.finalLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL;

    VkAttachmentReference depthReference{0, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL};
    VkSubpassDescription subpass{};
    subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    subpass.pDepthStencilAttachment = &depthReference;

    // Last frame's main pass may still read the map when this frame's shadow pass clears it, and
    // this frame's main pass must wait for the new depth.
    VkSubpassDependency dependencies[2]{};
    dependencies[0].srcSubpass = VK_SUBPASS_EXTERNAL;
    dependencies[0].dstSubpass = 0;
    dependencies[0].srcStageMask = VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT;
    dependencies[0].dstStageMask = VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT;
    dependencies[0].srcAccessMask = VK_ACCESS_SHADER_READ_BIT;
    dependencies[0].dstAccessMask = VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
    dependencies[0].dependencyFlags = VK_DEPENDENCY_BY_REGION_BIT;
    dependencies[1].srcSubpass = 0;
    dependencies[1].dstSubpass = VK_SUBPASS_EXTERNAL;
    dependencies[1].srcStageMask = VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT;
    dependencies[1].dstStageMask = VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT;
    dependencies[1].srcAccessMask = VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
    dependencies[1].dstAccessMask = VK_ACCESS_SHADER_READ_BIT;
    dependencies[1].dependencyFlags = VK_DEPENDENCY_BY_REGION_BIT;

    VkRenderPassCreateInfo passInfo{};

    passInfo.sType = VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO;
    passInfo.attachmentCount = 1;
    passInfo.pAttachments = &depth;
    passInfo.subpassCount = 1;
    passInfo.pSubpasses = &subpass;
    passInfo.dependencyCount = 2;
    passInfo.pDependencies = dependencies;
    tvrCheckReport(vkCreateRenderPass(device, &passInfo, nullptr, &shadow.renderPass));

    VkFramebufferCreateInfo framebufferInfo{};

    framebufferInfo.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO;
    framebufferInfo.renderPass = shadow.renderPass;
    framebufferInfo.attachmentCount = 1;
    framebufferInfo.pAttachments = &shadow.view;
    framebufferInfo.width = kShadowMapSize;
    framebufferInfo.height = kShadowMapSize;
    framebufferInfo.layers = 1;
    if (vkCreateFramebuffer(device, &framebufferInfo, nullptr, &shadow.framebuffer) != VK_SUCCESS) {
        std::cerr << "Failed to create offscreen framebuffer for shadow map!" << std::endl;
        shadow.framebuffer = VK_NULL_HANDLE;
    }
}

void createShadowDescriptors(ShadowMapResources& shadow, VkDevice device, VkDescriptorPool pool,
                             VkBuffer shadowMatrixBuffer)
{
    const std::vector<VkDescriptorSetLayoutBinding> bindings = shadowBindingList();
    VkDescriptorSetLayoutCreateInfo layoutInfo{};
    layoutInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
    layoutInfo.bindingCount = static_cast<uint32_t>(bindings.size());
    layoutInfo.pBindings = bindings.data();
    // unchecked: the game goes on (without a layout the shadow pass only clears the map).
    vkCreateDescriptorSetLayout(device, &layoutInfo, nullptr, &shadow.descriptorSetLayout);

    VkDescriptorSetAllocateInfo allocateInfo{};

    allocateInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
    allocateInfo.descriptorPool = pool;
    allocateInfo.descriptorSetCount = 1;
    allocateInfo.pSetLayouts = &shadow.descriptorSetLayout;
    if (vkAllocateDescriptorSets(device, &allocateInfo, &shadow.descriptorSet) != VK_SUCCESS) {
        std::cerr << "Failed to allocate offscreen descriptor set!" << std::endl;
        shadow.descriptorSet = VK_NULL_HANDLE;
    } else {
        VkDescriptorBufferInfo matrixInfo{shadowMatrixBuffer, 0, sizeof(ShadowMatrixUniforms)};
        VkDescriptorImageInfo mapInfo{shadow.sampler, shadow.view, VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL};
        VkWriteDescriptorSet writes[2]{};
        writes[0].sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
        writes[0].dstSet = shadow.descriptorSet;
        writes[0].dstBinding = kShadowBindingMatrix;
        writes[0].descriptorCount = 1;
        writes[0].descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
        writes[0].pBufferInfo = &matrixInfo;
        writes[1].sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
        writes[1].dstSet = shadow.descriptorSet;
        writes[1].dstBinding = kShadowBindingSampler;
        writes[1].descriptorCount = 1;
        writes[1].descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
        writes[1].pImageInfo = &mapInfo;
        vkUpdateDescriptorSets(device, 2, writes, 0, nullptr);
    }

    VkPipelineLayoutCreateInfo pipelineLayoutInfo{};

    pipelineLayoutInfo.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
    pipelineLayoutInfo.setLayoutCount = 1;
    pipelineLayoutInfo.pSetLayouts = &shadow.descriptorSetLayout;
    // unchecked: the game goes on.
    vkCreatePipelineLayout(device, &pipelineLayoutInfo, nullptr, &shadow.pipelineLayout);
}

void createShadowShaderModule(ShadowMapResources& shadow, VkDevice device)
{
    const std::string path = findShaderFile(kShadowVertexShaderSpirv);
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw std::runtime_error("Failed to open shader file!");
    }
    const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Drivers trust what they are given: a file that is not SPIR-V is never handed over.
    const std::vector<uint32_t> words = spirvWordsOf(bytes);
    if (words.empty()) {
        std::cout << "Failed to create shader module!" << std::endl;
        return;
    }
    VkShaderModuleCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
    info.codeSize = words.size() * sizeof(uint32_t);
    info.pCode = words.data();
    if (vkCreateShaderModule(device, &info, nullptr, &shadow.shaderModule) != VK_SUCCESS) {
        std::cout << "Failed to create shader module!" << std::endl;
        shadow.shaderModule = VK_NULL_HANDLE;
    }
}

void createShadowPipeline(ShadowMapResources& shadow, VkDevice device)
{
    // Without its module there is no pipeline; the shadow pass then only clears the map, which
    // leaves the whole scene in sunlight instead of crashing the driver.
    if (shadow.shaderModule == VK_NULL_HANDLE) {
        return;
    }
    VkPipelineShaderStageCreateInfo stage{};
    stage.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    stage.stage = VK_SHADER_STAGE_VERTEX_BIT;
    stage.module = shadow.shaderModule;
    stage.pName = "main";

    const std::vector<VkVertexInputBindingDescription> vertexBinding = vertexBindings(kShadowVertexStreams);
    const std::vector<VkVertexInputAttributeDescription> vertexAttribute = vertexAttributes(kShadowVertexStreams);
    VkPipelineVertexInputStateCreateInfo vertexInput{};
    vertexInput.sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO;
    vertexInput.vertexBindingDescriptionCount = static_cast<uint32_t>(vertexBinding.size());
    vertexInput.pVertexBindingDescriptions = vertexBinding.data();
    vertexInput.vertexAttributeDescriptionCount = static_cast<uint32_t>(vertexAttribute.size());
    vertexInput.pVertexAttributeDescriptions = vertexAttribute.data();

    VkPipelineInputAssemblyStateCreateInfo inputAssembly{};

    inputAssembly.sType = VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO;
    inputAssembly.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    inputAssembly.primitiveRestartEnable = VK_FALSE;

    VkPipelineViewportStateCreateInfo viewport{};

    viewport.sType = VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO;
    viewport.viewportCount = 1;
    viewport.scissorCount = 1;

    VkPipelineRasterizationStateCreateInfo raster{};

    raster.sType = VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO;
    raster.polygonMode = VK_POLYGON_MODE_FILL;
    raster.cullMode = VK_CULL_MODE_NONE;
    raster.frontFace = VK_FRONT_FACE_COUNTER_CLOCKWISE;
    raster.depthBiasEnable = VK_TRUE;
    raster.depthBiasConstantFactor = 0.25f;
    raster.depthBiasClamp = 0.0f;
    raster.depthBiasSlopeFactor = 0.75f;
    raster.lineWidth = 1.0f;

    VkPipelineMultisampleStateCreateInfo multisample{};

    multisample.sType = VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO;
    multisample.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;

    VkPipelineDepthStencilStateCreateInfo depthStencil{};

    depthStencil.sType = VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO;
    depthStencil.depthTestEnable = VK_TRUE;
    depthStencil.depthWriteEnable = VK_TRUE;
    depthStencil.depthCompareOp = VK_COMPARE_OP_LESS_OR_EQUAL;

    const VkDynamicState dynamicStates[] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR,
                                            VK_DYNAMIC_STATE_DEPTH_BIAS};
    VkPipelineDynamicStateCreateInfo dynamic{};
    dynamic.sType = VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO;
    dynamic.dynamicStateCount = 3;
    dynamic.pDynamicStates = dynamicStates;

    VkGraphicsPipelineCreateInfo info{};

    info.sType = VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO;
    info.stageCount = 1;
    info.pStages = &stage;
    info.pVertexInputState = &vertexInput;
    info.pInputAssemblyState = &inputAssembly;
    info.pViewportState = &viewport;
    info.pRasterizationState = &raster;
    info.pMultisampleState = &multisample;
    info.pDepthStencilState = &depthStencil;
    info.pColorBlendState = nullptr;  // depth only
    info.pDynamicState = &dynamic;
    info.layout = shadow.pipelineLayout;
    info.renderPass = shadow.renderPass;
    info.subpass = 0;
    // unchecked: the game goes on; without the pipeline the shadow pass only clears the map.
    vkCreateGraphicsPipelines(device, tvrPipelineCache(), 1, &info, nullptr, &shadow.pipeline);
}

}  // namespace

// ---- Pure pieces ---------------------------------------------------------------------------------

int pipelineVariantIndex(int wireframeMode, int cullingMode) { return wireframeMode * 3 + cullingMode; }

VkPolygonMode polygonModeForIndex(int wireframeMode) { return kPolygonModes[wireframeMode]; }

VkCullModeFlags cullModeForIndex(int cullingMode) { return kCullModes[cullingMode]; }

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

std::vector<VkDescriptorSetLayoutBinding> shadowBindingList()
{
    return {
        binding(kShadowBindingMatrix, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, VK_SHADER_STAGE_VERTEX_BIT),
        binding(kShadowBindingSampler, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, VK_SHADER_STAGE_FRAGMENT_BIT),
    };
}

uint32_t countSceneMeshes(const SceneMeshCounts& counts)
{
    const size_t chickens = static_cast<size_t>(std::max(counts.staticChickens, 0)) +
                            static_cast<size_t>(std::max(counts.animatedChickens, 0));
    const size_t total = counts.farmMeshes + counts.chickenMeshes * chickens +
                         counts.squirrelMeshes * static_cast<size_t>(std::max(counts.squirrels, 0));
    return static_cast<uint32_t>(total);
}

glm::mat4 computeLightSpaceMatrix(const std::vector<GeometryData>& farmMeshes)
{
    const glm::vec3 eye(0.0f, 30.0f, 0.0f);
    const glm::vec3 centre(0.0f, 0.0f, 0.0f);
    glm::vec3 up(0.0f, 1.0f, 0.0f);
    // The sun looks straight down, along the usual up vector, which would leave look-at without
    // a sideways axis.
    if (std::abs(glm::dot(glm::normalize(centre - eye), up)) > 0.99f) {
        up = glm::vec3(1.0f, 0.0f, 0.0f);
    }
    const glm::mat4 view = glm::lookAtRH(eye, centre, up);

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
        low = high = glm::vec3(0.0f);
    }

    glm::vec2 viewLow(std::numeric_limits<float>::max());
    glm::vec2 viewHigh(-std::numeric_limits<float>::max());
    for (int corner = 0; corner < 8; ++corner) {
        const glm::vec4 p((corner & 1) ? high.x : low.x, (corner & 2) ? high.y : low.y, (corner & 4) ? high.z : low.z,
                          1.0f);
        const glm::vec4 q = view * p;
        viewLow = glm::min(viewLow, glm::vec2(q));
        viewHigh = glm::max(viewHigh, glm::vec2(q));
    }
    const float left = viewLow.x - kLightMargin;
    const float right = viewHigh.x + kLightMargin;
    const float bottom = viewLow.y - kLightMargin;
    const float top = viewHigh.y + kLightMargin;

    glm::mat4 orthographic(0.0f);
    orthographic[0][0] = 2.0f / (right - left);
    orthographic[1][1] = 2.0f / (top - bottom);
    orthographic[2][2] = kLightDepthScale;
    orthographic[3][0] = -(right + left) / (right - left);
    orthographic[3][1] = -(top + bottom) / (top - bottom);
    orthographic[3][2] = kLightDepthOffset;
    orthographic[3][3] = 1.0f;
    return orthographic * view;
}

std::vector<uint32_t> spirvWordsOf(const std::vector<char>& bytes)
{
    // SPIR-V is a list of 32-bit words in the machine's byte order, led by the magic number.
    constexpr uint32_t kSpirvMagic = 0x07230203;
    if (bytes.empty() || bytes.size() % sizeof(uint32_t) != 0) return {};
    std::vector<uint32_t> words(bytes.size() / sizeof(uint32_t));
    std::memcpy(words.data(), bytes.data(), bytes.size());
    if (words.front() != kSpirvMagic) return {};
    return words;
}

// ---- Assembly steps ------------------------------------------------------------------------------

TvrPipelineBatch startScenePipelines(SceneRenderResources& scene, VkExtent2D extent)
{
    scene.extent = extent;
    scene.objectBindings = objectBindingList();
    scene.skinnedBindings = skinnedBindingList();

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
    for (int polygon = 0; polygon < 2; ++polygon)
        for (int cull = 0; cull < 3; ++cull)
            descriptions.push_back(objectPipelineDescription(staticVertex, objectFragment, kStaticVertexStreams,
                                                             polygonModeForIndex(polygon), cullModeForIndex(cull),
                                                             scene.objectBindings));
    for (int polygon = 0; polygon < 2; ++polygon)
        for (int cull = 0; cull < 3; ++cull)
            descriptions.push_back(objectPipelineDescription(skinnedVertex, objectFragment, kSkinnedVertexStreams,
                                                             polygonModeForIndex(polygon), cullModeForIndex(cull),
                                                             scene.skinnedBindings));
    return tvrStartGraphicsPipelines(descriptions);
}

void finishScenePipelines(SceneRenderResources& scene, TvrPipelineBatch& batch)
{
    const std::vector<VkPipeline> pipelines = tvrFinishGraphicsPipelines(batch);
    size_t next = 0;
    scene.outlinePipeline = pipelines.at(next++);
    for (int polygon = 0; polygon < 2; ++polygon)
        for (int cull = 0; cull < 3; ++cull)
            scene.staticPipelines[pipelineVariantIndex(polygon, cull)] = pipelines.at(next++);
    for (int polygon = 0; polygon < 2; ++polygon)
        for (int cull = 0; cull < 3; ++cull)
            scene.skinnedPipelines[pipelineVariantIndex(polygon, cull)] = pipelines.at(next++);
}

void createScenePipelines(SceneRenderResources& scene, VkExtent2D extent)
{
    TvrPipelineBatch batch = startScenePipelines(scene, extent);
    finishScenePipelines(scene, batch);
}

void createDescriptorPoolAndLayouts(SceneRenderResources& scene, VkDevice device, uint32_t meshTotal)
{
    scene.device = device;
    // Ten sets per mesh is plenty of room; the two spare uniform buffers leave space for the shadow
    // pass's set. A scene with no meshes at all still gets a pool the shadow set fits in.
    const uint32_t total = std::max(meshTotal, 1u);
    const VkDescriptorPoolSize sizes[] = {
        {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 10 * total + 2},
        {VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 10 * total},
        {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 10 * total},
    };
    VkDescriptorPoolCreateInfo poolInfo{};
    poolInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
    poolInfo.maxSets = 10 * total;
    poolInfo.poolSizeCount = 3;
    poolInfo.pPoolSizes = sizes;
    tvrCheckReport(vkCreateDescriptorPool(device, &poolInfo, nullptr, &scene.descriptorPool));

    if (scene.objectBindings.empty()) {
        scene.objectBindings = objectBindingList();
        scene.skinnedBindings = skinnedBindingList();
    }
    scene.staticLayout = createSetLayout(device, scene.objectBindings);
    scene.skinnedLayout = createSetLayout(device, scene.skinnedBindings);
}

void createLightBuffers(SceneRenderResources& scene, VkDevice device, const std::vector<GeometryData>& farmMeshes)
{
    scene.device = device;
    const DirLightUniforms sun{glm::vec4(0.85f, 0.85f, 0.85f, 0.0f), glm::normalize(glm::vec4(0.0f, 1.0f, 0.0f, 0.0f))};
    scene.dirLightBuffer = createLightBuffer(device, "ub_dirlight", &sun, sizeof(sun));
    const PointLightUniforms lamp{glm::vec4(1.0f, 1.0f, 1.0f, 0.0f), glm::vec4(0.0f, 0.0f, 0.0f, 1.0f),
                                  glm::vec4(1.0f, 0.4f, 0.1f, 0.0f)};
    scene.pointLightBuffer = createLightBuffer(device, "ub_pointlight", &lamp, sizeof(lamp));
    scene.lightSpaceMatrix = computeLightSpaceMatrix(farmMeshes);
    const ShadowMatrixUniforms matrix{scene.lightSpaceMatrix};
    scene.shadowMatrixBuffer = createLightBuffer(device, "ub_shadowMatrix", &matrix, sizeof(matrix));
}

void createShadowMap(SceneRenderResources& scene, VkDevice device, VkPhysicalDevice physicalDevice)
{
    scene.device = device;
    scene.physicalDevice = physicalDevice;
    createShadowImage(scene.shadow, device, physicalDevice);
    createShadowRenderPassAndFramebuffer(scene.shadow, device);
    createShadowDescriptors(scene.shadow, device, scene.descriptorPool, scene.shadowMatrixBuffer);
    createShadowShaderModule(scene.shadow, device);
    createShadowPipeline(scene.shadow, device);
}

void createCommandPools(SceneRenderResources& scene, VkDevice device, uint32_t queueFamilyIndex)
{
    scene.device = device;
    VkCommandPoolCreateInfo poolInfo{};
    poolInfo.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
    poolInfo.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
    poolInfo.queueFamilyIndex = queueFamilyIndex;
    tvrCheck(vkCreateCommandPool(device, &poolInfo, nullptr, &scene.uploadCommandPool));
    tvrCheck(vkCreateCommandPool(device, &poolInfo, nullptr, &scene.shadowCommandPool));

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
    vkDestroyDescriptorSetLayout(scene.device, scene.staticLayout, nullptr);
    scene.staticLayout = VK_NULL_HANDLE;
    vkDestroyDescriptorSetLayout(scene.device, scene.skinnedLayout, nullptr);
    scene.skinnedLayout = VK_NULL_HANDLE;
    vkDestroyDescriptorSetLayout(scene.device, scene.shadow.descriptorSetLayout, nullptr);
    scene.shadow.descriptorSetLayout = VK_NULL_HANDLE;
    vkDestroyDescriptorPool(scene.device, scene.descriptorPool, nullptr);
    scene.descriptorPool = VK_NULL_HANDLE;
    scene.shadow.descriptorSet = VK_NULL_HANDLE;  // went with the pool
}

void destroyShadowShaderModule(SceneRenderResources& scene)
{
    vkDestroyShaderModule(scene.device, scene.shadow.shaderModule, nullptr);
    scene.shadow.shaderModule = VK_NULL_HANDLE;
}

void destroyLightBuffers(SceneRenderResources& scene)
{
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
    if (scene.shadowCommandBuffer != VK_NULL_HANDLE) {
        vkFreeCommandBuffers(scene.device, scene.shadowCommandPool, 1, &scene.shadowCommandBuffer);
        scene.shadowCommandBuffer = VK_NULL_HANDLE;
    }
    vkDestroyCommandPool(scene.device, scene.shadowCommandPool, nullptr);
    scene.shadowCommandPool = VK_NULL_HANDLE;
}

void destroyScenePipelines(SceneRenderResources& scene)
{
    if (scene.outlinePipeline != VK_NULL_HANDLE) {
        tvrDisposeGraphicsPipeline(scene.outlinePipeline);
        scene.outlinePipeline = VK_NULL_HANDLE;
    }
    for (auto* variants : {&scene.staticPipelines, &scene.skinnedPipelines}) {
        for (VkPipeline& pipeline : *variants) {
            if (pipeline != VK_NULL_HANDLE) {
                tvrDisposeGraphicsPipeline(pipeline);
                pipeline = VK_NULL_HANDLE;
            }
        }
    }
    vkDestroyPipeline(scene.device, scene.shadow.pipeline, nullptr);
    scene.shadow.pipeline = VK_NULL_HANDLE;
}

void destroyShadowMap(SceneRenderResources& scene)
{
    ShadowMapResources& shadow = scene.shadow;
    vkDestroySampler(scene.device, shadow.sampler, nullptr);
    shadow.sampler = VK_NULL_HANDLE;
    vkDestroyImageView(scene.device, shadow.view, nullptr);
    shadow.view = VK_NULL_HANDLE;
    vkDestroyImage(scene.device, shadow.image, nullptr);
    shadow.image = VK_NULL_HANDLE;
    vkFreeMemory(scene.device, shadow.memory, nullptr);
    shadow.memory = VK_NULL_HANDLE;
    vkDestroyFramebuffer(scene.device, shadow.framebuffer, nullptr);
    shadow.framebuffer = VK_NULL_HANDLE;
    vkDestroyRenderPass(scene.device, shadow.renderPass, nullptr);
    shadow.renderPass = VK_NULL_HANDLE;
    vkDestroyPipelineLayout(scene.device, shadow.pipelineLayout, nullptr);
    shadow.pipelineLayout = VK_NULL_HANDLE;
    shadow.state = ShadowMapResources::State::Stale;  // a map made again starts with no contents
}
