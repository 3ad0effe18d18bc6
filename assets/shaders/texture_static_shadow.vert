#version 450
#extension GL_GOOGLE_include_directive : require
// Static meshes: the farm, squirrels and static chickens. One vertex buffer per attribute; every
// copy of a mesh in one instanced draw, each placed by its own record from the copy stream.

layout(location = 0) in vec3 inPosition;
layout(location = 1) in vec3 inNormal;
layout(location = 2) in vec2 inTexCoord;
layout(location = 3) in vec3 inColor;

#include "include/frame_block.glsl"
#include "include/copy_inputs.glsl"

#define SHADOW_MATRIX_BINDING 5
#include "include/farm_light_space.glsl"

layout(location = 0) out vec3 outWorldPosition;
layout(location = 1) out vec3 outNormal;
layout(location = 2) out vec2 outTexCoord;
layout(location = 3) out vec3 outColor;
layout(location = 4) out vec4 outLightSpacePosition;
layout(location = 5) flat out vec4 outTint;

void main()
{
    vec4 world = inCopyModel * vec4(inPosition, 1.0);
    outWorldPosition = world.xyz;
    outNormal = inCopyNormalMatrix * inNormal;
    outTexCoord = inTexCoord;
    outColor = inColor;
    outLightSpacePosition = lightSpacePosition(world.xyz);
    outTint = inCopyTint;
    gl_Position = ub_frame.viewProjection * world;
}
