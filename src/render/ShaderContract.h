#pragma once
// What each pipeline's shaders must declare, in the C++ side's own terms: the uniform and storage records of
// ShaderInterface.h (sizes and offsets taken with sizeof and offsetof, member names spelled by the
// record's own fields), the descriptor binding lists the renderer builds its set layouts from, and
// the vertex streams it feeds. The shader-contract test compiles every shader and holds its
// reflection against these tables, so a block edited on one side only fails a test by name.
#include <cstdint>
#include <string>
#include <vector>

#include <vulkan/vulkan_core.h>

struct UniformMemberContract {
    std::string name;     // the field's name, the same in GLSL and C++
    uint32_t offset = 0;  // bytes from the start of the block
};

// A uniform block, or a storage block holding one array: then its size is one element's and its
// members are named as GLSL's reflection names them, without "[0]" ("array" or "array.field").
struct UniformBlockContract {
    std::string name;      // the block's name in GLSL, e.g. "FrameBlock"
    uint32_t binding = 0;  // in descriptor set 0
    uint32_t size = 0;     // sizeof the C++ record
    std::vector<UniformMemberContract> members;
    VkDescriptorType type = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;  // or VK_DESCRIPTOR_TYPE_STORAGE_BUFFER
};

// A sampler's binding or a vertex input's location, by the variable's name in GLSL.
struct NamedSlot {
    std::string name;
    uint32_t number = 0;
};

struct PipelineContract {
    std::string name;                                    // "static", "skinned", "outline", "shadow"
    std::vector<std::string> shaderFiles;                // relative to the repository root
    std::vector<VkDescriptorSetLayoutBinding> bindings;  // the set layout the renderer builds
    uint32_t vertexStreams = 0;                          // locations 0 .. vertexStreams - 1 are fed
    std::vector<UniformBlockContract> blocks;            // the blocks its shaders declare, all of them
    std::vector<NamedSlot> samplers;                     // the samplers its shaders declare, all of them
    std::vector<NamedSlot> vertexInputs;                 // every input a vertex shader may declare
    std::vector<uint32_t> copyLocations;                 // fed per instance from the copy stream
};

// The outline, static, skinned and shadow pipelines.
std::vector<PipelineContract> shaderContracts();
