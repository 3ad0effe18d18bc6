#version 450
#extension GL_GOOGLE_include_directive : require
// Depth-only pass from the sun: the farm's raw model-space positions, no model matrix. The main
// pass maps world positions back into this space before it looks the depth up.

layout(location = 0) in vec3 inPosition;

#define SHADOW_MATRIX_BINDING 0
#include "include/shadow_matrix_block.glsl"
#include "include/shadow_floor.glsl"

void main()
{
    vec4 position = ub_shadowMatrix.lightSpace * vec4(inPosition, 1.0);
    position.z /= shadowFloorDepth(ub_shadowMatrix.lightSpace);
    gl_Position = position;
}
