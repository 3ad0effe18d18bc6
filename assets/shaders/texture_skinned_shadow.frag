#version 450
// Lit, textured and shadowed skinned surface (the animated chickens): base colour × texture ×
// vertex colour under the sun (directional, casting the farm's shadows) and the point light.

layout(location = 0) in vec3 inWorldPosition;
layout(location = 1) in vec3 inNormal;
layout(location = 2) in vec2 inTexCoord;
layout(location = 3) in vec3 inColor;
layout(location = 4) in vec4 inLightSpacePosition;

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
} ub_material;

layout(set = 0, binding = 6) uniform sampler2D shadowMap;

layout(location = 0) out vec4 outColor;

// 1 where the sun reaches the point, 0 in full shadow; a 3 x 3 neighbourhood softens the edge.
float sunVisibility(float nDotL)
{
    vec3 ndc = inLightSpacePosition.xyz / inLightSpacePosition.w;
    vec2 uv = ndc.xy * 0.5 + 0.5;
    if (uv.x < 0.0 || uv.x > 1.0 || uv.y < 0.0 || uv.y > 1.0 || ndc.z < 0.0 || ndc.z > 1.0) {
        return 1.0;  // outside what the shadow pass saw
    }
    // A fixed part (about 0.04 world units of the light's 59-unit depth range) stops acne on flat
    // ground; the slope part covers the neighbouring texels read below on tilted roofs. Both stay
    // far below the height of anything that casts a shadow, so nothing floats off its shadow.
    float slope = sqrt(max(1.0 - nDotL * nDotL, 0.0)) / max(nDotL, 0.05);
    float bias = 0.0007 + min(0.0015 * slope, 0.01);
    ivec2 size = textureSize(shadowMap, 0);
    ivec2 centre = ivec2(uv * vec2(size));
    float lit = 0.0;
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            ivec2 texel = clamp(centre + ivec2(dx, dy), ivec2(0), size - 1);
            lit += (ndc.z - bias <= texelFetch(shadowMap, texel, 0).r) ? 1.0 : 0.0;
        }
    }
    return lit / 9.0;
}

void main()
{
    // No branch here depends on a uniform: lavapipe specialises a shader for the values of the
    // uniforms it branches on and compiles it again for every mesh's buffers (hundreds of
    // milliseconds and tens of megabytes a frame). The texture switch and the debug views select
    // their colour arithmetically instead.
    vec3 normal = normalize(inNormal);
    float textured = float(ub_material.useTexture != 0);
    vec4 base = ub_material.baseColorFactor * vec4(inColor, 1.0)
              * mix(vec4(1.0), texture(meshTexture, inTexCoord), textured);

    float ambient = ub_model.lightingFactors.x;
    float diffuse = ub_model.lightingFactors.y;
    float specular = ub_model.lightingFactors.z;
    float shininess = max(ub_model.lightingFactors.w, 1.0) * 16.0;
    vec3 toEye = normalize(ub_model.cameraPosition.xyz - inWorldPosition);

    // The sun.
    vec3 toSun = normalize(-ub_dirlight.direction.xyz);
    float nDotL = dot(normal, toSun);
    float sun = nDotL > 0.0 ? sunVisibility(nDotL) : 0.0;
    vec3 sunColor = ub_dirlight.color.rgb;
    vec3 lightSum = ambient * sunColor + diffuse * max(nDotL, 0.0) * sun * sunColor;
    vec3 highlight = specular * pow(max(dot(normal, normalize(toSun + toEye)), 0.0), shininess) * sun * sunColor;

    // The point light.
    vec3 toLamp = ub_pointlight.position.xyz - inWorldPosition;
    float distance = length(toLamp);
    toLamp /= max(distance, 1e-4);
    vec3 k = ub_pointlight.attenuation.xyz;
    float falloff = 1.0 / max(k.x + k.y * distance + k.z * distance * distance, 1e-4);
    float nDotP = max(dot(normal, toLamp), 0.0);
    vec3 lampColor = ub_pointlight.color.rgb * falloff;
    lightSum += diffuse * nDotP * lampColor;
    if (nDotP > 0.0) {
        highlight += specular * pow(max(dot(normal, normalize(toLamp + toEye)), 0.0), shininess) * lampColor;
    }

    vec4 shaded = ub_model.tint * vec4(base.rgb * lightSum + highlight, base.a);
    // The debug views: normals win over texture coordinates when both are on.
    float showNormals = float(ub_model.showNormals != 0);
    float showTexCoords = float(ub_model.showTexCoords != 0);
    vec4 debugView = mix(vec4(inTexCoord, 0.0, 1.0), vec4(normal * 0.5 + 0.5, 1.0), showNormals);
    outColor = mix(shaded, debugView, max(showNormals, showTexCoords));
}
