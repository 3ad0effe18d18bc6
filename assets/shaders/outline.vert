#version 450
// Outline of a pickable animal: the mesh again, pushed out along its normals, drawn right after
// the mesh itself.
//
// Why it shows as a rim: the pipeline culls BACK faces with counter-clockwise fronts, but our
// projection has no y flip while Vulkan's clip space has +y down, so every triangle's winding
// is mirrored on screen. The faces the culling keeps are therefore the hull's far side, the ones
// facing away from the camera. Those lie behind the animal, so the depth test hides them where
// the animal covers them and only the band around its silhouette stays visible: the classic
// inverted hull, without touching the pipeline's fixed state.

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

// In the mesh's own space, which for squirrels and (already scaled) static chickens is world
// scale: a clear rim around a half-unit animal that does not swallow its shape.
const float kOutlineWidth = 0.03;

void main()
{
    vec3 pushed = inPosition + normalize(inNormal) * kOutlineWidth;
    gl_Position = ub_model.viewProjection * ub_model.model * vec4(pushed, 1.0);
}
