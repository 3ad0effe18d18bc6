#include "render/ShaderContract.h"

#include <cstddef>

#include "render/RenderSetup.h"
#include "render/ShaderInterface.h"

namespace {

// The member's name comes from the field itself, so a rename on the C++ side shows up as well.
#define CONTRACT_MEMBER(Record, field)                                                                                 \
    UniformMemberContract { #field, static_cast < uint32_t>(offsetof(Record, field)) }

UniformBlockContract modelBlock()
{
    return {"ModelBlock",
            kBindingModel,
            sizeof(ModelUniforms),
            {CONTRACT_MEMBER(ModelUniforms, tint), CONTRACT_MEMBER(ModelUniforms, model),
             CONTRACT_MEMBER(ModelUniforms, normalMatrix), CONTRACT_MEMBER(ModelUniforms, viewProjection),
             CONTRACT_MEMBER(ModelUniforms, cameraPosition), CONTRACT_MEMBER(ModelUniforms, lightingFactors),
             CONTRACT_MEMBER(ModelUniforms, showNormals), CONTRACT_MEMBER(ModelUniforms, showTexCoords),
             CONTRACT_MEMBER(ModelUniforms, viewportSize), CONTRACT_MEMBER(ModelUniforms, lightSpace),
             CONTRACT_MEMBER(ModelUniforms, reserved1)}};
}

UniformBlockContract dirLightBlock()
{
    return {"DirLightBlock",
            kBindingDirLight,
            sizeof(DirLightUniforms),
            {CONTRACT_MEMBER(DirLightUniforms, color), CONTRACT_MEMBER(DirLightUniforms, direction)}};
}

UniformBlockContract pointLightBlock()
{
    return {"PointLightBlock",
            kBindingPointLight,
            sizeof(PointLightUniforms),
            {CONTRACT_MEMBER(PointLightUniforms, color), CONTRACT_MEMBER(PointLightUniforms, position),
             CONTRACT_MEMBER(PointLightUniforms, attenuation)}};
}

UniformBlockContract materialBlock()
{
    return {"MaterialBlock",
            kBindingMaterial,
            sizeof(MaterialUniforms),
            {CONTRACT_MEMBER(MaterialUniforms, baseColorFactor), CONTRACT_MEMBER(MaterialUniforms, useTexture),
             CONTRACT_MEMBER(MaterialUniforms, reserved0), CONTRACT_MEMBER(MaterialUniforms, reserved1),
             CONTRACT_MEMBER(MaterialUniforms, reserved2)}};
}

UniformBlockContract skeletonBlock()
{
    return {"SkeletonBlock",
            kBindingSkeleton,
            sizeof(SkeletonUniforms),
            {CONTRACT_MEMBER(SkeletonUniforms, finalJointMatrices)}};
}

UniformBlockContract shadowMatrixBlock(uint32_t binding)
{
    return {"ShadowMatrixBlock",
            binding,
            sizeof(ShadowMatrixUniforms),
            {CONTRACT_MEMBER(ShadowMatrixUniforms, lightSpace)}};
}

#undef CONTRACT_MEMBER

const std::vector<NamedSlot> kObjectSamplers = {{"meshTexture", kBindingTexture}, {"shadowMap", kBindingShadowMap}};

const std::vector<NamedSlot> kVertexInputs = {
    {"inPosition", kLocationPosition},         {"inNormal", kLocationNormal},
    {"inTexCoord", kLocationTexCoord},         {"inColor", kLocationColor},
    {"inJointIndices", kLocationJointIndices}, {"inJointWeights", kLocationJointWeights},
};

}  // namespace

std::vector<PipelineContract> shaderContracts()
{
    const std::vector<UniformBlockContract> staticBlocks = {modelBlock(), dirLightBlock(), pointLightBlock(),
                                                            materialBlock(),
                                                            shadowMatrixBlock(kBindingStaticShadowMatrix)};
    return {
        // Shares the static pipelines' set layout but reads only the model block.
        {"outline",
         {kOutlineVertexShader, kOutlineFragmentShader},
         objectBindingList(),
         kStaticVertexStreams,
         {modelBlock()},
         {},
         kVertexInputs},
        {"static",
         {kStaticVertexShader, kObjectFragmentShader},
         objectBindingList(),
         kStaticVertexStreams,
         staticBlocks,
         kObjectSamplers,
         kVertexInputs},
        {"skinned",
         {kSkinnedVertexShader, kObjectFragmentShader},
         skinnedBindingList(),
         kSkinnedVertexStreams,
         {modelBlock(), dirLightBlock(), pointLightBlock(), materialBlock(), skeletonBlock(),
          shadowMatrixBlock(kBindingSkinnedShadowMatrix)},
         kObjectSamplers,
         kVertexInputs},
        // The game loads the committed SPIR-V; another test keeps it equal to this source.
        {"shadow",
         {kShadowVertexShaderSource},
         shadowBindingList(),
         kShadowVertexStreams,
         {shadowMatrixBlock(kShadowBindingMatrix)},
         {},
         kVertexInputs},
    };
}
