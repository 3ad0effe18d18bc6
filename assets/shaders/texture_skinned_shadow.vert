#version 450
#extension GL_GOOGLE_include_directive : require
// Skinned meshes: the animated chickens, every copy of a mesh in one instanced draw. The joint
// matrices already carry the copy's model matrix (final = model × joint global × inverse bind),
// so the model matrix is not applied again. Each copy's joints sit in the joint buffer from its
// inCopyFirstJoint on.

layout(location = 0) in vec3 inPosition;
layout(location = 1) in vec3 inNormal;
layout(location = 2) in vec2 inTexCoord;
layout(location = 3) in vec3 inColor;
layout(location = 4) in ivec4 inJointIndices;
layout(location = 5) in vec4 inJointWeights;

const int kMaxJoints = 58;

#include "include/frame_block.glsl"
#include "include/copy_inputs.glsl"
layout(location = 14) in uint inCopyFirstJoint;  // where this copy's joints start

layout(std430, set = 0, binding = 5) readonly buffer JointBlock {
    mat4 jointMatrix[];
} sb_joints;

#define SHADOW_MATRIX_BINDING 7
#include "include/farm_light_space.glsl"

layout(location = 0) out vec3 outWorldPosition;
layout(location = 1) out vec3 outNormal;
layout(location = 2) out vec2 outTexCoord;
layout(location = 3) out vec3 outColor;
layout(location = 4) out vec4 outLightSpacePosition;
layout(location = 5) flat out vec4 outTint;

mat4 jointMatrix(uint firstJoint, int index)
{
    // A file may name joints the copy's share of the buffer does not hold; never read past it.
    return sb_joints.jointMatrix[firstJoint + uint(clamp(index, 0, kMaxJoints - 1))];
}

void main()
{
    uint first = inCopyFirstJoint;
    mat4 skin = inJointWeights.x * jointMatrix(first, inJointIndices.x)
              + inJointWeights.y * jointMatrix(first, inJointIndices.y)
              + inJointWeights.z * jointMatrix(first, inJointIndices.z)
              + inJointWeights.w * jointMatrix(first, inJointIndices.w);
    mat3 normalSkin = transpose(inverse(mat3(skin)));
    // A vertex no joint influences would collapse to the origin: keep it rigid instead.
    if (abs(inJointWeights.x) + abs(inJointWeights.y) + abs(inJointWeights.z) + abs(inJointWeights.w) < 1e-6) {
        skin = inCopyModel;
        normalSkin = inCopyNormalMatrix;
    }

    vec4 world = skin * vec4(inPosition, 1.0);
    outWorldPosition = world.xyz;
    outNormal = normalSkin * inNormal;
    outTexCoord = inTexCoord;
    outColor = inColor;
    outLightSpacePosition = lightSpacePosition(world.xyz);
    outTint = inCopyTint;
    gl_Position = ub_frame.viewProjection * world;
}
