#pragma once
// What a compiled shader declares, read back from glslangValidator: its uniform blocks and
// samplers from the reflection dump (-q), its vertex inputs' locations from the SPIR-V itself
// (the dump does not give locations). Then the comparison with the C++ side's contract.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <vulkan/vulkan_core.h>

#include "render/ShaderContract.h"

struct ReflectedBlock {
    int binding = -1;
    int size = -1;
    std::map<std::string, int> memberOffsets;
};

struct ShaderReflection {
    std::map<std::string, ReflectedBlock> blocks;
    std::map<std::string, int> samplerBindings;
    std::map<std::string, uint32_t> inputLocations;  // vertex shaders only
};

// Reads glslangValidator's reflection dump into `reflection`. Strict: any line that is not the
// file's name, a known section header or a "name: key value, ..." entry is an error, returned
// with the offending line.
std::optional<std::string> parseReflectionDump(const std::string& dump, ShaderReflection& reflection);

// Adds the Location of every Input variable in a SPIR-V module to `reflection`; built-ins are
// skipped. Returns an error for a module that is not SPIR-V or is cut short.
std::optional<std::string> readInputLocations(const std::vector<uint32_t>& words, ShaderReflection& reflection);

// Compiles `path` for Vulkan 1.1 (SPIR-V into `spirvPath`) and reads both sources above.
std::optional<std::string> reflectShader(const std::string& glslangValidator, const std::string& path,
                                         const std::string& spirvPath, VkShaderStageFlagBits stage,
                                         ShaderReflection& reflection);

// Every disagreement between the shader and the pipeline's contract, one line each, starting
// with `shaderName`; empty when they agree.
std::vector<std::string> compareWithContract(const std::string& shaderName, VkShaderStageFlagBits stage,
                                             const ShaderReflection& reflection, const PipelineContract& contract);
