// The per-mesh uniforms every object shader reads, at binding 0. The C++ side fills them from
// ModelUniforms (src/render/ShaderInterface.h); a test holds the two layouts against each other,
// so change both together.
layout(std140, set = 0, binding = 0) uniform ModelBlock {
    layout(offset = 0) vec4 tint;
    layout(offset = 16) mat4 model;
    layout(offset = 80) mat4 normalMatrix;
    layout(offset = 144) mat4 viewProjection;
    layout(offset = 208) vec4 cameraPosition;
    layout(offset = 224) vec4 lightingFactors;
    layout(offset = 240) int showNormals;
    layout(offset = 244) int showTexCoords;
    layout(offset = 248) vec2 viewportSize;  // pixels
    layout(offset = 256) mat4 lightSpace;
    layout(offset = 320) mat4 reserved1;
} ub_model;
