#version 450
#extension GL_GOOGLE_include_directive : require
// Static meshes: the farm, squirrels and static chickens. One vertex buffer per attribute.

layout(location = 0) in vec3 inPosition;
layout(location = 1) in vec3 inNormal;
layout(location = 2) in vec2 inTexCoord;
layout(location = 3) in vec3 inColor;

#include "include/model_block.glsl"

#define SHADOW_MATRIX_BINDING 5
#include "include/farm_light_space.glsl"

layout(location = 0) out vec3 outWorldPosition;
layout(location = 1) out vec3 outNormal;
layout(location = 2) out vec2 outTexCoord;
layout(location = 3) out vec3 outColor;
layout(location = 4) out vec4 outLightSpacePosition;

void main()
{
    vec4 world = ub_model.model * vec4(inPosition, 1.0);
    outWorldPosition = world.xyz;
    outNormal = mat3(ub_model.normalMatrix) * inNormal;
    outTexCoord = inTexCoord;
    outColor = inColor;
    outLightSpacePosition = lightSpacePosition(world.xyz);
    gl_Position = ub_model.viewProjection * world;
}
