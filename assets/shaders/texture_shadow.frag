#version 450
#extension GL_GOOGLE_include_directive : require
// Lit, textured and shadowed surface of every static and skinned mesh: base colour × texture ×
// vertex colour under the sun (directional, casting the farm's shadows) and one attenuated point
// light.

layout(location = 0) in vec3 inWorldPosition;
layout(location = 1) in vec3 inNormal;
layout(location = 2) in vec2 inTexCoord;
layout(location = 3) in vec3 inColor;
layout(location = 4) in vec4 inLightSpacePosition;
layout(location = 5) flat in vec4 inTint;  // the copy's

#include "include/frame_block.glsl"

layout(std140, set = 0, binding = 1) uniform DirLightBlock {
    vec4 color;
    vec4 direction;  // the way the light travels: (0, 1, 0) is straight down in our y-down world
} ub_dirlight;

layout(std140, set = 0, binding = 2) uniform PointLightBlock {
    vec4 color;
    vec4 position;
    vec4 attenuation;  // constant, linear, quadratic
} ub_pointlight;

layout(set = 0, binding = 3) uniform sampler2D meshTexture;

layout(std140, set = 0, binding = 4) uniform MaterialBlock {
    vec4 baseColorFactor;
    int useTexture;
    int reserved0;
    int reserved1;
    int reserved2;
} ub_material;

layout(set = 0, binding = 6) uniform sampler2D shadowMap;

layout(location = 0) out vec4 outColor;

#include "include/shadow_floor.glsl"

// 1 where the sun reaches the point, 0 in full shadow; bilinear over the 2 x 2 nearest texels
// softens the edge at the price of one gather.
float sunVisibility(float nDotL)
{
    vec3 ndc = inLightSpacePosition.xyz / inLightSpacePosition.w;
    vec2 uv = ndc.xy * 0.5 + 0.5;
    if (uv.x < 0.0 || uv.x > 1.0 || uv.y < 0.0 || uv.y > 1.0 || ndc.z < 0.0) {
        return 1.0;  // outside what the shadow pass saw
    }
    // A fixed part (about 0.04 world units of the light's 59-unit depth range) stops acne on flat
    // surfaces; the slope part covers the neighbouring texels read below on tilted roofs. Both stay
    // far below the height of anything that casts a shadow, so nothing floats off its shadow.
    float slope = sqrt(max(1.0 - nDotL * nDotL, 0.0)) / max(nDotL, 0.05);
    float bias = 0.0007 + min(0.0015 * slope, 0.01);
    // The shadow pass stored depth divided by the depth of its floor just above the ground.
    // Points at or below the floor compare against the cleared 1.0 and stay sunlit unless
    // something above them was drawn.
    float depth = (ndc.z - bias) / shadowFloorDepth(ub_frame.lightSpace);

    vec2 size = vec2(textureSize(shadowMap, 0));
    vec2 texel = uv * size - 0.5;
    vec2 corner = floor(texel);
    vec2 f = texel - corner;
    // Components: (x0, y1), (x1, y1), (x1, y0), (x0, y0) around the point between the four texels.
    vec4 lit = vec4(greaterThanEqual(textureGather(shadowMap, (corner + 1.0) / size, 0), vec4(depth)));
    return mix(mix(lit.w, lit.z, f.x), mix(lit.x, lit.y, f.x), f.y);
}

void main()
{
    // No branch here depends on a uniform: lavapipe specialises a shader for the values of the
    // uniforms it branches on and compiles it again for every mesh's buffers, every frame. The
    // texture switch and the debug views select
    // their colour arithmetically instead.
    vec3 normal = normalize(inNormal);
    float textured = float(ub_material.useTexture != 0);
    vec4 base = ub_material.baseColorFactor * vec4(inColor, 1.0)
              * mix(vec4(1.0), texture(meshTexture, inTexCoord), textured);

    float ambient = ub_frame.lightingFactors.x;
    float diffuse = ub_frame.lightingFactors.y;
    float specular = ub_frame.lightingFactors.z;
    float shininess = max(ub_frame.lightingFactors.w, 1.0) * 16.0;
    vec3 toEye = normalize(ub_frame.cameraPosition.xyz - inWorldPosition);

    // The sun.
    vec3 toSun = normalize(-ub_dirlight.direction.xyz);
    float nDotL = dot(normal, toSun);
    float sun = nDotL > 0.0 ? sunVisibility(nDotL) : 0.0;
    vec3 sunColor = ub_dirlight.color.rgb;
    vec3 lightSum = ambient * sunColor + diffuse * max(nDotL, 0.0) * sun * sunColor;
    // Highlights fade in over the first few degrees of a light's height above the surface. A hard
    // cut at zero turns rounding noise into speckles where a light grazes a surface: the lamp
    // stands in the ground's plane, and the sun shines straight down along every wall.
    float sunFacing = clamp(nDotL * 8.0, 0.0, 1.0);
    vec3 highlight = specular * pow(max(dot(normal, normalize(toSun + toEye)), 0.0), shininess) * sun * sunFacing * sunColor;

    // The point light.
    vec3 toLamp = ub_pointlight.position.xyz - inWorldPosition;
    float distance = length(toLamp);
    toLamp /= max(distance, 1e-4);
    vec3 k = ub_pointlight.attenuation.xyz;
    float falloff = 1.0 / max(k.x + k.y * distance + k.z * distance * distance, 1e-4);
    float nDotP = max(dot(normal, toLamp), 0.0);
    vec3 lampColor = ub_pointlight.color.rgb * falloff;
    lightSum += diffuse * nDotP * lampColor;
    float lampFacing = clamp(nDotP * 8.0, 0.0, 1.0);
    highlight += specular * pow(max(dot(normal, normalize(toLamp + toEye)), 0.0), shininess) * lampFacing * lampColor;

    vec4 shaded = inTint * vec4(base.rgb * lightSum + highlight, base.a);
    // The debug views: normals win over texture coordinates when both are on.
    float showNormals = float(ub_frame.showNormals != 0);
    float showTexCoords = float(ub_frame.showTexCoords != 0);
    vec4 debugView = mix(vec4(inTexCoord, 0.0, 1.0), vec4(normal * 0.5 + 0.5, 1.0), showNormals);
    outColor = mix(shaded, debugView, max(showNormals, showTexCoords));
}
