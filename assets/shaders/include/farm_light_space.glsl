// World positions into the shadow map's space, for the object vertex shaders.
#include "shadow_matrix_block.glsl"

// The shadow map was drawn from the farm's raw model-space positions, and the farm stands at the
// origin with a half turn about (1, 0, 1). That turn is its own inverse, so world (x, y, z) is
// farm-model (z, -y, x) and the same light-space matrix applies.
vec4 lightSpacePosition(vec3 world)
{
    return ub_shadowMatrix.lightSpace * vec4(world.z, -world.y, world.x, 1.0);
}
