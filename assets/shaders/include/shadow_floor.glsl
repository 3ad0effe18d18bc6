// The ground can shade nothing that shows (the sun shines straight down and nothing visible lies
// below it), yet it would cover most of the 4096 x 4096 shadow map, which a software rasteriser
// pays for every frame. So the shadow pass moves its far plane up to a floor just above the
// ground: depth is divided by the floor's depth, everything below the floor falls behind the far
// plane and is clipped, and a wall standing on the ground loses only the bottom centimetre of its
// shadow. The main pass divides its light-space depth the same way before comparing.

const float kShadowFloor = 0.01;  // model-space height (+y up), the ground lies at 0

// The floor's depth under the light. The light's projection is orthographic (w = 1), so scaling
// depth by it keeps every plane a plane.
float shadowFloorDepth(mat4 lightSpace)
{
    return (lightSpace * vec4(0.0, kShadowFloor, 0.0, 1.0)).z;
}
