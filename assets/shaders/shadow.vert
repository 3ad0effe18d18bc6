#version 450
// Depth-only pass from the sun: the farm's raw model-space positions, no model matrix. The main
// pass maps world positions back into this space before it looks the depth up.
//
// The ground can shade nothing that shows (the sun shines straight down and nothing visible lies
// below it), yet it would cover most of the 4096 x 4096 map, which a software rasteriser pays for
// every frame. So the far plane is moved up to a floor just above the ground: depth is divided by
// the floor's depth, everything below the floor falls behind the far plane and is clipped, and a
// wall standing on the ground loses only the bottom centimetre of its shadow. The main pass
// divides its light-space depth the same way before comparing.

layout(location = 0) in vec3 inPosition;

layout(std140, set = 0, binding = 0) uniform ShadowMatrixBlock {
    mat4 lightSpace;
} ub_shadowMatrix;

const float kShadowFloor = 0.01;  // model-space height (+y up), the ground lies at 0

void main()
{
    vec4 position = ub_shadowMatrix.lightSpace * vec4(inPosition, 1.0);
    // The light's projection is orthographic (w = 1), so scaling z keeps every plane a plane.
    float floorDepth = (ub_shadowMatrix.lightSpace * vec4(0.0, kShadowFloor, 0.0, 1.0)).z;
    position.z /= floorDepth;
    gl_Position = position;
}
