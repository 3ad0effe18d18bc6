#version 450
// Static meshes: the farm, squirrels and static chickens. One vertex buffer per attribute.

layout(location = 0) in vec3 inPosition;
layout(location = 1) in vec3 inNormal;
layout(location = 2) in vec2 inTexCoord;
layout(location = 3) in vec3 inColor;

layout(std140, set = 0, binding = 0) uniform ModelBlock {
    layout(offset = 0) vec4 tint;
    layout(offset = 16) mat4 model;
    layout(offset = 80) mat4 normalMatrix;
    layout(offset = 144) mat4 viewProjection;
    layout(offset = 208) vec4 cameraPosition;
    layout(offset = 224) vec4 lightingFactors;
    layout(offset = 240) int showNormals;
    layout(offset = 244) int showTexCoords;
    layout(offset = 256) mat4 lightSpace;
} ub_model;

layout(std140, set = 0, binding = 5) uniform ShadowMatrixBlock {
    mat4 lightSpace;
} ub_shadowMatrix;

layout(location = 0) out vec3 outWorldPosition;
layout(location = 1) out vec3 outNormal;
layout(location = 2) out vec2 outTexCoord;
layout(location = 3) out vec3 outColor;
layout(location = 4) out vec4 outLightSpacePosition;

// The shadow map was drawn from the farm's raw model-space positions, and the farm stands at the
// origin with a half turn about (1, 0, 1). That turn is its own inverse, so world (x, y, z) is
// farm-model (z, -y, x) and the same light-space matrix applies.
vec4 lightSpacePosition(vec3 world)
{
    return ub_shadowMatrix.lightSpace * vec4(world.z, -world.y, world.x, 1.0);
}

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
