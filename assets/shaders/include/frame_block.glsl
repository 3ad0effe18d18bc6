// What every copy of every mesh sees alike in a frame, at binding 0. The C++ side fills it from
// FrameUniforms (src/render/ShaderInterface.h); a test holds the two layouts against each other,
// so change both together.
layout(std140, set = 0, binding = 0) uniform FrameBlock {
    layout(offset = 0) mat4 viewProjection;
    layout(offset = 64) vec4 cameraPosition;
    layout(offset = 80) vec4 lightingFactors;
    layout(offset = 96) int showNormals;
    layout(offset = 100) int showTexCoords;
    layout(offset = 104) vec2 viewportSize;  // pixels
    layout(offset = 112) mat4 lightSpace;
} ub_frame;
