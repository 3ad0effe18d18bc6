#version 450
// Depth-only pass from the sun: the farm's raw model-space positions, no model matrix. The main
// pass maps world positions back into this space before it looks the depth up.

layout(location = 0) in vec3 inPosition;

layout(std140, set = 0, binding = 0) uniform ShadowMatrixBlock {
    mat4 lightSpace;
} ub_shadowMatrix;

void main()
{
    gl_Position = ub_shadowMatrix.lightSpace * vec4(inPosition, 1.0);
}
