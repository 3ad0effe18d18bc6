// The optimiser the framework runs over every stage it compiles: valid, smaller SPIR-V for a
// shader as glslang writes it, and a module it refuses handed on unchanged.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>
#include <spirv-tools/libspirv.hpp>

#include "tavrin/SpirvOptimizer.h"

namespace {

// A helper function, locals and a branch: what glslang writes as memory and calls.
constexpr const char* kFragmentShader = R"(#version 450
layout(location = 0) in vec3 inNormal;
layout(location = 0) out vec4 outColor;
float lit(vec3 normal, vec3 toLight)
{
    float d = dot(normalize(normal), toLight);
    if (d < 0.0) d = 0.0;
    return d;
}
void main()
{
    vec3 toLight = normalize(vec3(0.0, 1.0, 0.0));
    float sum = 0.1;
    sum += lit(inNormal, toLight);
    outColor = vec4(vec3(sum), 1.0);
}
)";

std::vector<uint32_t> compileFragment(const char* source)
{
    glslang::InitializeProcess();
    std::vector<uint32_t> spirv;
    {
        glslang::TShader shader(EShLangFragment);
        shader.setStrings(&source, 1);
        shader.setEnvInput(glslang::EShSourceGlsl, EShLangFragment, glslang::EShClientVulkan, 100);
        shader.setEnvClient(glslang::EShClientVulkan, glslang::EShTargetVulkan_1_1);
        shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_3);
        const auto rules = static_cast<EShMessages>(EShMsgSpvRules | EShMsgVulkanRules);
        if (shader.parse(GetDefaultResources(), 100, false, rules)) {
            glslang::TProgram program;
            program.addShader(&shader);
            if (program.link(rules)) glslang::GlslangToSpv(*program.getIntermediate(EShLangFragment), spirv);
        }
    }
    glslang::FinalizeProcess();
    return spirv;
}

}  // namespace

TEST(SpirvOptimizer, GlslangsOutputBecomesSmallerValidSpirv)
{
    const std::vector<uint32_t> written = compileFragment(kFragmentShader);
    ASSERT_FALSE(written.empty());
    const std::vector<uint32_t> optimized = tvrOptimizeSpirv(written);
    EXPECT_LT(optimized.size(), written.size());
    spvtools::SpirvTools tools(SPV_ENV_VULKAN_1_1);
    EXPECT_TRUE(tools.Validate(optimized));
}

TEST(SpirvOptimizer, WhatItRefusesPassesUnchanged)
{
    const std::vector<std::vector<uint32_t>> refused{
        {},
        {0x07230203u, 0x00010300u, 0u, 8u, 0u, 0xFFFFFFFFu},  // a header, then no valid instruction
        {1u, 2u, 3u},                                         // not SPIR-V at all
    };
    for (const std::vector<uint32_t>& module : refused) EXPECT_EQ(tvrOptimizeSpirv(module), module);
}
