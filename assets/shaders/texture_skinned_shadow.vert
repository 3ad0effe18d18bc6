#version 450
#extension GL_GOOGLE_include_directive : require
// Skinned meshes: the animated chickens. The joint matrices already carry the mesh's model
// matrix (final = model × joint global × inverse bind), so the model matrix is not applied again.

layout(location = 0) in vec3 inPosition;
layout(location = 1) in vec3 inNormal;
layout(location = 2) in vec2 inTexCoord;
layout(location = 3) in vec3 inColor;
layout(location = 4) in ivec4 inJointIndices;
layout(location = 5) in vec4 inJointWeights;

const int kMaxJoints = 58;

#include "include/model_block.glsl"

layout(std140, set = 0, binding = 5) uniform SkeletonBlock {
    mat4 finalJointMatrices[kMaxJoints];
} ub_skeleton;

#define SHADOW_MATRIX_BINDING 7
#include "include/farm_light_space.glsl"

layout(location = 0) out vec3 outWorldPosition;
layout(location = 1) out vec3 outNormal;
layout(location = 2) out vec2 outTexCoord;
layout(location = 3) out vec3 outColor;
layout(location = 4) out vec4 outLightSpacePosition;

mat4 jointMatrix(int index)
{
    // A file may name joints the buffer does not hold; never read past it.
    return ub_skeleton.finalJointMatrices[clamp(index, 0, kMaxJoints - 1)];
}

void main()
{
    mat4 skin = inJointWeights.x * jointMatrix(inJointIndices.x)
              + inJointWeights.y * jointMatrix(inJointIndices.y)
              + inJointWeights.z * jointMatrix(inJointIndices.z)
              + inJointWeights.w * jointMatrix(inJointIndices.w);
    mat3 normalSkin = transpose(inverse(mat3(skin)));
    // A vertex no joint influences would collapse to the origin: keep it rigid instead.
    if (abs(inJointWeights.x) + abs(inJointWeights.y) + abs(inJointWeights.z) + abs(inJointWeights.w) < 1e-6) {
        skin = ub_model.model;
        normalSkin = mat3(ub_model.normalMatrix);
    }

    vec4 world = skin * vec4(inPosition, 1.0);
    outWorldPosition = world.xyz;
    outNormal = normalSkin * inNormal;
    outTexCoord = inTexCoord;
    outColor = inColor;
    outLightSpacePosition = lightSpacePosition(world.xyz);
    gl_Position = ub_model.viewProjection * world;
}
