/*
 * Builds the tables that say what the outline, static, skinned and shadow shaders must declare.
 * One small builder per block takes the size and member offsets from the C++ record with sizeof
 * and offsetof, and shaderContracts() joins the blocks with each pipeline's shader files, set
 * layout, stream count, samplers and inputs. Changed offsets and location constants carry over by
 * themselves, but a member added to a record has to be listed in its builder by hand. Nothing is
 * kept between calls, as each one returns a fresh vector.
 */
#include "render/ShaderContract.h"

#include <cstddef>

#include "render/CopyBuffers.h"
#include "render/RenderSetup.h"
#include "render/ShaderInterface.h"

namespace {

// The member's name comes from the field itself, so a rename on the C++ side shows up as well.
#define CONTRACT_MEMBER(Record, field)                                                                                 \
    UniformMemberContract { #field, static_cast < uint32_t>(offsetof(Record, field)) }

// Shared by the outline, static and skinned entries. The offsets follow the record's own layout:
// the two ints sit at 96 and 100, so viewportSize comes out at 104 and lightSpace at 112, in a
// block of 176 bytes.
UniformBlockContract frameBlock()
{
    return {"FrameBlock",
            kBindingFrame,
            sizeof(FrameUniforms),
            {CONTRACT_MEMBER(FrameUniforms, viewProjection), CONTRACT_MEMBER(FrameUniforms, cameraPosition),
             CONTRACT_MEMBER(FrameUniforms, lightingFactors), CONTRACT_MEMBER(FrameUniforms, showNormals),
             CONTRACT_MEMBER(FrameUniforms, showTexCoords), CONTRACT_MEMBER(FrameUniforms, viewportSize),
             CONTRACT_MEMBER(FrameUniforms, lightSpace)}};
}

// An array of bare matrices: GLSL names the array itself, at the element's offset 0.
UniformBlockContract jointBlock()
{
    // The last value replaces the struct's default type; the other builders leave it out and so
    // stay uniform blocks. The size is one matrix, 64 bytes, however many joints the buffer holds.
    return {"JointBlock",
            kBindingJoints,
            sizeof(JointRecord),
            {{"jointMatrix", static_cast<uint32_t>(offsetof(JointRecord, jointMatrix))}},
            VK_DESCRIPTOR_TYPE_STORAGE_BUFFER};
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

// The reserved ints are listed as well, at 20, 24 and 28, because the shader's block has to
// declare them too to fill its 32 bytes.
UniformBlockContract materialBlock()
{
    return {"MaterialBlock",
            kBindingMaterial,
            sizeof(MaterialUniforms),
            {CONTRACT_MEMBER(MaterialUniforms, baseColorFactor), CONTRACT_MEMBER(MaterialUniforms, useTexture),
             CONTRACT_MEMBER(MaterialUniforms, reserved0), CONTRACT_MEMBER(MaterialUniforms, reserved1),
             CONTRACT_MEMBER(MaterialUniforms, reserved2)}};
}

// The binding is a parameter because the same 64-byte record sits at a different number in each
// layout: 5 for static meshes, 7 for skinned ones, where 5 is taken by the joints, and 0 in the
// shadow pass.
UniformBlockContract shadowMatrixBlock(uint32_t binding)
{
    return {"ShadowMatrixBlock",
            binding,
            sizeof(ShadowMatrixUniforms),
            {CONTRACT_MEMBER(ShadowMatrixUniforms, lightSpace)}};
}

#undef CONTRACT_MEMBER

const std::vector<NamedSlot> kObjectSamplers = {{"meshTexture", kBindingTexture}, {"shadowMap", kBindingShadowMap}};

// One list serves all the pipelines, since it holds what a vertex shader may declare, not what it
// must. A matrix is listed once, by its first location: inCopyModel at 6 stands for 6 to 9.
const std::vector<NamedSlot> kVertexInputs = {
    {"inPosition", kLocationPosition},         {"inNormal", kLocationNormal},
    {"inTexCoord", kLocationTexCoord},         {"inColor", kLocationColor},
    {"inJointIndices", kLocationJointIndices}, {"inJointWeights", kLocationJointWeights},
    {"inCopyModel", kLocationCopyModel},       {"inCopyNormalMatrix", kLocationCopyNormalMatrix},
    {"inCopyTint", kLocationCopyTint},         {"inCopyFirstJoint", kLocationCopyFirstJoint},
};

// The copy stream's locations each pipeline feeds, from its own attribute list.
std::vector<uint32_t> copyLocations(bool skinned)
{
    std::vector<uint32_t> locations;
    for (const VkVertexInputAttributeDescription& attribute : copyStreamAttributes(skinned))
        locations.push_back(attribute.location);
    return locations;
}

}  // namespace

// Reads the two namespace-scope vectors above, which are filled during static initialisation, so
// it must not be called from another file's static initialiser.
std::vector<PipelineContract> shaderContracts()
{
    const std::vector<UniformBlockContract> staticBlocks = {frameBlock(), dirLightBlock(), pointLightBlock(),
                                                            materialBlock(),
                                                            shadowMatrixBlock(kBindingStaticShadowMatrix)};
    // The values follow the field order of PipelineContract. Samplers and vertex inputs have the
    // same type, so swapping those two lists would still compile. An empty list means that the
    // shaders declare no samplers, or that no copy stream is fed.
    return {
        // Shares the static pipelines' set layout but reads only the frame block.
        {"outline",
         {kOutlineVertexShader, kOutlineFragmentShader},
         objectBindingList(),
         kStaticVertexStreams,
         {frameBlock()},
         {},
         kVertexInputs,
         copyLocations(false)},
        {"static",
         {kStaticVertexShader, kObjectFragmentShader},
         objectBindingList(),
         kStaticVertexStreams,
         staticBlocks,
         kObjectSamplers,
         kVertexInputs,
         copyLocations(false)},
        {"skinned",
         {kSkinnedVertexShader, kObjectFragmentShader},
         skinnedBindingList(),
         kSkinnedVertexStreams,
         {frameBlock(), dirLightBlock(), pointLightBlock(), materialBlock(), jointBlock(),
          shadowMatrixBlock(kBindingSkinnedShadowMatrix)},
         kObjectSamplers,
         kVertexInputs,
         copyLocations(true)},
        // The game loads the committed SPIR-V; another test keeps it equal to this source.
        {"shadow",
         {kShadowVertexShaderSource},
         shadowBindingList(),
         kShadowVertexStreams,
         {shadowMatrixBlock(kShadowBindingMatrix)},
         {},
         kVertexInputs,
         {}},
    };
}
