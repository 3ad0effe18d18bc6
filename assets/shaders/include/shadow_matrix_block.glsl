// The sun's light-space matrix, the one the shadow pass draws with. Each pipeline keeps it at a
// binding of its own, so the including shader names that binding first:
//     #define SHADOW_MATRIX_BINDING 5
#ifndef SHADOW_MATRIX_BINDING
#error "define SHADOW_MATRIX_BINDING before including shadow_matrix_block.glsl"
#endif

layout(std140, set = 0, binding = SHADOW_MATRIX_BINDING) uniform ShadowMatrixBlock {
    mat4 lightSpace;
} ub_shadowMatrix;
