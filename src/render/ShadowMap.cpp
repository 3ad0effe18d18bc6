/*
 * Creates and destroys the Vulkan objects of the shadow pass: a depth image to draw into and
 * sample, the render pass and framebuffer around it, the descriptors for the light's matrix, and a
 * depth-only pipeline. All of them live in one ShadowMapResources, and the creation steps run in a
 * fixed order because later steps read handles that earlier ones stored. A shader file that cannot
 * be opened throws, while one with unusable contents leaves the module null and the pipeline
 * unbuilt. Destruction is split into four functions that null each handle they destroy, and the
 * one that destroys the image also marks the map stale.
 */
#include "render/ShadowMap.h"

#include <fstream>
#include <iostream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include <tavrin/Report.h>
#include <tavrin/Tavrin.h>
#include <tavrin/Transfers.h>

#include "render/RenderSetup.h"
#include "render/ShaderInterface.h"
#include "settings/PathUtils.h"

namespace {

// Makes the image, its memory, its view and its sampler, in that order: the memory needs are asked
// of an existing image, and a view needs an image that is already bound to memory.
void createShadowImage(ShadowMapResources& shadow, VkDevice device, VkPhysicalDevice physicalDevice)
{
    VkImageCreateInfo imageInfo{};
    imageInfo.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
    imageInfo.imageType = VK_IMAGE_TYPE_2D;
    // The same format is named for the view, the filter query and the render pass attachment, so
    // all four change together. Vulkan requires D16 to work both as a depth attachment and as a
    // sampled image, so those two uses need no query.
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
    // Bit i of memoryTypeBits says whether memory type i can hold this image, so the search has to
    // satisfy both that mask and the device-local flag. A negative index means that no type does.
    const int32_t typeIndex =
        tvrFindMemoryTypeIndex(properties, requirements.memoryTypeBits, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
    // Without a place for the shadow map nothing below can be built or drawn.
    if (typeIndex < 0) tvrFatalExit("No device-local memory type can hold the shadow map.");
    VkMemoryAllocateInfo allocateInfo{};
    allocateInfo.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    allocateInfo.allocationSize = requirements.size;
    allocateInfo.memoryTypeIndex = static_cast<uint32_t>(typeIndex);
    tvrCheckReport(vkAllocateMemory(device, &allocateInfo, nullptr, &shadow.memory));
    tvrCheckReport(vkBindImageMemory(device, shadow.image, shadow.memory, 0));

    // One view serves both uses, as the framebuffer's attachment and as the image the shaders
    // read. Depth is the only aspect D16 has.
    if (tvrCreateImageView2D(device, shadow.image, VK_FORMAT_D16_UNORM, VK_IMAGE_ASPECT_DEPTH_BIT, &shadow.view) !=
        VK_SUCCESS)
        std::cerr << "Failed to create image view!" << std::endl;

    // Linear filtering of a depth format is optional (lavapipe has none for D16), and sampling with
    // a filter the format lacks is invalid. The shaders fetch single texels and filter by hand, so
    // nearest loses nothing there.
    VkFormatProperties formatProperties{};
    vkGetPhysicalDeviceFormatProperties(physicalDevice, VK_FORMAT_D16_UNORM, &formatProperties);
    // The features for optimal tiling are the ones that count, because the image is created with
    // that tiling.
    const bool linear = formatProperties.optimalTilingFeatures & VK_FORMAT_FEATURE_SAMPLED_IMAGE_FILTER_LINEAR_BIT;
    TvrSamplerDescription sampler;
    sampler.filter = linear ? VK_FILTER_LINEAR : VK_FILTER_NEAREST;
    sampler.mipmapMode = linear ? VK_SAMPLER_MIPMAP_MODE_LINEAR : VK_SAMPLER_MIPMAP_MODE_NEAREST;
    // For a filtered lookup outside the map, this repeats the edge texel instead of wrapping round
    // to the opposite side.
    sampler.addressMode = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    sampler.maxLod = 1.0f;
    tvrCheckReport(tvrCreateSampler(device, sampler, &shadow.sampler));
}

// The render pass comes first, as the framebuffer names it here and the pipeline names it later.
void createShadowRenderPassAndFramebuffer(ShadowMapResources& shadow, VkDevice device)
{
    VkAttachmentDescription depth{};
    depth.format = VK_FORMAT_D16_UNORM;
    depth.samples = VK_SAMPLE_COUNT_1_BIT;
    // The old depth is cleared at the start and the new depth is kept at the end. Without the
    // store, the main pass could not count on finding it, and one map may serve many frames, since
    // it is drawn again only when stale.
    depth.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
    depth.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    depth.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    depth.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    // Undefined lets the driver drop the old contents, which the clear replaces anyway. It also
    // suits both cases: the first use, and a redraw when the image was left in the read-only
    // layout.
    depth.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    // The pass itself moves the image to the layout in which it is sampled, so no separate barrier
    // is needed for that. It must stay the same as the layout written into the descriptor below.
    depth.finalLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL;

    VkAttachmentReference depthReference{0, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL};
    VkSubpassDescription subpass{};
    subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    subpass.pDepthStencilAttachment = &depthReference;

    // Last frame's main pass may still read the map when this frame's shadow pass clears it, and
    // this frame's main pass must wait for the new depth.
    VkSubpassDependency dependencies[2]{};
    // The clear of a depth attachment happens in the early fragment tests, so that is the stage
    // held back until earlier fragment shaders have finished reading.
    dependencies[0].srcSubpass = VK_SUBPASS_EXTERNAL;
    dependencies[0].dstSubpass = 0;
    dependencies[0].srcStageMask = VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT;
    dependencies[0].dstStageMask = VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT;
    dependencies[0].srcAccessMask = VK_ACCESS_SHADER_READ_BIT;
    dependencies[0].dstAccessMask = VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
    dependencies[0].dependencyFlags = VK_DEPENDENCY_BY_REGION_BIT;
    // Depth is stored in the late fragment tests, so later fragment shaders wait for that stage
    // and then see the written values.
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
    // Width and height use the same constant as the image, since a framebuffer may not be larger
    // than its attachment.
    framebufferInfo.width = kShadowMapSize;
    framebufferInfo.height = kShadowMapSize;
    framebufferInfo.layers = 1;
    if (vkCreateFramebuffer(device, &framebufferInfo, nullptr, &shadow.framebuffer) != VK_SUCCESS) {
        std::cerr << "Failed to create offscreen framebuffer for shadow map!" << std::endl;
        // Nulled by hand, so that a failed framebuffer can be told from a real one and destroying
        // it later does nothing.
        shadow.framebuffer = VK_NULL_HANDLE;
    }
}

// Builds the set layout, one set from the caller's pool, and the pipeline layout. The pool needs
// room for one set with one uniform buffer and one combined image sampler. The set is written
// once: it refers to the buffer and the image, so new matrix values or a redrawn map need no new
// write.
void createShadowDescriptors(ShadowMapResources& shadow, VkDevice device, VkDescriptorPool pool,
                             VkBuffer shadowMatrixBuffer)
{
    // Kept in a named vector because layoutInfo only points at its elements, which must live until
    // the layout is created.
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
        // Covers one 64-byte matrix from the start of the buffer, so the buffer must be at least
        // that large and allow use as a uniform buffer.
        VkDescriptorBufferInfo matrixInfo{shadowMatrixBuffer, 0, sizeof(ShadowMatrixUniforms)};
        // While the shadow pass draws, this same image is its attachment, so its shader must not
        // sample through this binding.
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
    // Set 0 is the whole interface besides the vertex stream. There are no push constants, so a
    // new light matrix reaches the shader through the buffer.
    pipelineLayoutInfo.setLayoutCount = 1;
    pipelineLayoutInfo.pSetLayouts = &shadow.descriptorSetLayout;
    // unchecked: the game goes on.
    vkCreatePipelineLayout(device, &pipelineLayoutInfo, nullptr, &shadow.pipelineLayout);
}

// Turns the compiled shader file into a module. A missing file is treated as fatal and throws;
// contents that are not SPIR-V, or that the driver refuses, are only logged, and the game runs
// without a shadow pipeline.
void createShadowShaderModule(ShadowMapResources& shadow, VkDevice device)
{
    const std::string path = findShaderFile(kShadowVertexShaderSpirv);
    // Binary mode keeps the bytes as they are; text mode on Windows would turn CR LF pairs into LF
    // and so shift the words.
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw std::runtime_error("Failed to open shader file!");
    }
    // The extra parentheses round the first iterator matter: without them the line would declare a
    // function named bytes instead of reading the file.
    const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Drivers trust what they are given: a file that is not SPIR-V is never handed over.
    const std::vector<uint32_t> words = spirvWordsOf(bytes);
    // This return leaves shaderModule as it was, so it must be null on entry for
    // createShadowPipeline() to notice that there is no module.
    if (words.empty()) {
        std::cout << "Failed to create shader module!" << std::endl;
        return;
    }
    VkShaderModuleCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
    // The size is given in bytes although the code is passed as words: 300 words give 1200.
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
    // The vertex stage is the only one. The rasteriser supplies the depth of each fragment, so a
    // pass that writes nothing else needs no fragment shader.
    VkPipelineShaderStageCreateInfo stage{};
    stage.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    stage.stage = VK_SHADER_STAGE_VERTEX_BIT;
    stage.module = shadow.shaderModule;
    stage.pName = "main";

    // One stream, the positions, is all this pass reads. Both lists must live until the pipeline
    // is created, because vertexInput only points into them.
    const std::vector<VkVertexInputBindingDescription> vertexBinding = vertexBindingList(kShadowVertexStreams);
    const std::vector<VkVertexInputAttributeDescription> vertexAttribute = vertexAttributeList(kShadowVertexStreams);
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
    // Only the counts are set here; the viewport and scissor themselves are dynamic and come from
    // the command buffer.
    viewport.viewportCount = 1;
    viewport.scissorCount = 1;

    VkPipelineRasterizationStateCreateInfo raster{};

    raster.sType = VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO;
    raster.polygonMode = VK_POLYGON_MODE_FILL;
    // With no culling, both sides of a triangle write depth, so thin or open meshes cast a shadow
    // whichever way they face the light.
    raster.cullMode = VK_CULL_MODE_NONE;
    raster.frontFace = VK_FRONT_FACE_COUNTER_CLOCKWISE;
    // The bias moves the stored depth slightly away from the light, so that a lit surface does not
    // shadow itself through rounding. The slope factor adds more where a triangle is steep as seen
    // from the light.
    raster.depthBiasEnable = VK_TRUE;
    raster.depthBiasConstantFactor = 0.25f;
    raster.depthBiasClamp = 0.0f;
    raster.depthBiasSlopeFactor = 0.75f;
    raster.lineWidth = 1.0f;

    VkPipelineMultisampleStateCreateInfo multisample{};

    multisample.sType = VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO;
    // Must equal the sample count of the render pass's depth attachment.
    multisample.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;

    VkPipelineDepthStencilStateCreateInfo depthStencil{};

    depthStencil.sType = VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO;
    depthStencil.depthTestEnable = VK_TRUE;
    depthStencil.depthWriteEnable = VK_TRUE;
    // Keeps the depth nearest to the light. If a texel holds 0.7, a fragment at 0.4 replaces it
    // and a later one at 0.5 is rejected, so 0.4 remains.
    depthStencil.depthCompareOp = VK_COMPARE_OP_LESS_OR_EQUAL;

    // State listed here is taken from the command buffer and not from the structs above. Whoever
    // records the pass must set the viewport, the scissor and the depth bias before the first
    // draw, and the bias values that take effect are the ones set there.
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
    // The pipeline is tied to this layout and to render passes compatible with this one, so both
    // must exist by now.
    info.layout = shadow.pipelineLayout;
    info.renderPass = shadow.renderPass;
    info.subpass = 0;
    // unchecked: the game goes on; without the pipeline the shadow pass only clears the map.
    vkCreateGraphicsPipelines(device, tvrPipelineCache(), 1, &info, nullptr, &shadow.pipeline);
}

}  // namespace

// The render pass step needs the view, the descriptors need the view and sampler, and the pipeline
// needs the module, the pipeline layout and the render pass. The pool and the matrix buffer stay
// the caller's. Calling this again without destroying first would overwrite the old handles and
// leak them.
void createShadowMapResources(ShadowMapResources& shadow, VkDevice device, VkPhysicalDevice physicalDevice,
                              VkDescriptorPool pool, VkBuffer matrixBuffer)
{
    createShadowImage(shadow, device, physicalDevice);
    createShadowRenderPassAndFramebuffer(shadow, device);
    createShadowDescriptors(shadow, device, pool, matrixBuffer);
    createShadowShaderModule(shadow, device);
    createShadowPipeline(shadow, device);
}

// As with the other destroy functions here, a null handle is ignored by Vulkan, so this also works
// after a failed creation or a second time.
void destroyShadowSetLayout(ShadowMapResources& shadow, VkDevice device)
{
    vkDestroyDescriptorSetLayout(device, shadow.descriptorSetLayout, nullptr);
    shadow.descriptorSetLayout = VK_NULL_HANDLE;
    shadow.descriptorSet = VK_NULL_HANDLE;  // went with the pool
}

// A pipeline does not need its module once it has been created, so this may run before
// destroyShadowPipeline().
void destroyShadowModule(ShadowMapResources& shadow, VkDevice device)
{
    vkDestroyShaderModule(device, shadow.shaderModule, nullptr);
    shadow.shaderModule = VK_NULL_HANDLE;
}

// The GPU must have finished every submitted command buffer that binds the pipeline.
void destroyShadowPipeline(ShadowMapResources& shadow, VkDevice device)
{
    vkDestroyPipeline(device, shadow.pipeline, nullptr);
    shadow.pipeline = VK_NULL_HANDLE;
}

// Call it when the GPU no longer draws or samples the map. The view goes before its image, and the
// image before the memory it is bound to. The pipeline layout goes here too, although it was made
// together with the descriptors.
void destroyShadowImageAndPass(ShadowMapResources& shadow, VkDevice device)
{
    vkDestroySampler(device, shadow.sampler, nullptr);
    shadow.sampler = VK_NULL_HANDLE;
    vkDestroyImageView(device, shadow.view, nullptr);
    shadow.view = VK_NULL_HANDLE;
    vkDestroyImage(device, shadow.image, nullptr);
    shadow.image = VK_NULL_HANDLE;
    vkFreeMemory(device, shadow.memory, nullptr);
    shadow.memory = VK_NULL_HANDLE;
    vkDestroyFramebuffer(device, shadow.framebuffer, nullptr);
    shadow.framebuffer = VK_NULL_HANDLE;
    vkDestroyRenderPass(device, shadow.renderPass, nullptr);
    shadow.renderPass = VK_NULL_HANDLE;
    vkDestroyPipelineLayout(device, shadow.pipelineLayout, nullptr);
    shadow.pipelineLayout = VK_NULL_HANDLE;
    shadow.state = ShadowMapResources::State::Stale;  // a map made again starts with no contents
}
