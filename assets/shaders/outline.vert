#version 450
#extension GL_GOOGLE_include_directive : require
// Outline of a pickable animal: the mesh again, a little bigger, drawn after the animals
// themselves (every copy of a mesh in one instanced draw, each placed by its own record).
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

#include "include/frame_block.glsl"
#include "include/copy_inputs.glsl"

// In the mesh's own space, which for squirrels and (already scaled) static chickens is world
// scale: a clear rim around a half-unit animal that does not swallow its shape.
const float kOutlineWidth = 0.03;

// The animals are flat shaded: their faces share no vertices, so pushing each face along its own
// normal would tear the hull apart at every edge into a spray of yellow shards. A push that
// depends on the position alone keeps the hull closed, so it goes straight away from a point
// inside the animal: both stand about half a unit tall with their feet at the model origin.
const vec3 kAnimalCentre = vec3(0.0, 0.25, 0.0);

// Every part of an animal (wing, head, leg) is its own mesh with its own hull, so a wing's rim
// would also show where the wing lies over the body. Sliding the hull back along the line of
// sight leaves it exactly where it was on screen, but behind any surface less than this far
// behind it: the rims between parts disappear, the one against the distant background stays.
const float kDepthPush = 0.12;

// Far away the rim above would shrink below a pixel and the animal with it to a few dark dots.
// On screen the hull therefore reaches at least this far beyond the mesh, in pixels of an
// 800-pixel-high window (scaled with the window's height); close up its own width is larger
// and this changes nothing.
const float kMinimumWidthPixels = 2.0;
const float kReferenceHeight = 800.0;

vec2 pixelsOf(vec4 clip, vec2 halfViewport)
{
    return clip.xy / clip.w * halfViewport;
}

void main()
{
    mat4 model = inCopyModel;
    vec3 away = inPosition - kAnimalCentre;
    vec3 direction = dot(away, away) > 1e-10 ? normalize(away) : normalize(inNormal);
    vec4 world = model * vec4(inPosition + direction * kOutlineWidth, 1.0);
    vec3 lineOfSight = world.xyz - ub_frame.cameraPosition.xyz;
    if (dot(lineOfSight, lineOfSight) > 1e-10) {
        world.xyz += normalize(lineOfSight) * kDepthPush;
    }
    vec4 clip = ub_frame.viewProjection * world;

    // Outward on screen is away from where the animal's centre lands. Where the hull's own push
    // falls short of the minimum there, the vertex moves out by the rest; the depth stays.
    // (Arithmetic instead of branches on the viewport: see texture_shadow.frag on lavapipe.)
    vec4 meshClip = ub_frame.viewProjection * (model * vec4(inPosition, 1.0));
    vec4 centreClip = ub_frame.viewProjection * (model * vec4(kAnimalCentre, 1.0));
    vec2 halfViewport = max(ub_frame.viewportSize * 0.5, vec2(1.0));
    float inFront = float(clip.w > 1e-4 && meshClip.w > 1e-4 && centreClip.w > 1e-4);
    vec2 meshPixels = pixelsOf(meshClip, halfViewport) * inFront;
    vec2 outward = meshPixels - pixelsOf(centreClip, halfViewport) * inFront;
    vec2 outwardUnit = outward * inversesqrt(max(dot(outward, outward), 1e-6));
    float minimum = kMinimumWidthPixels * ub_frame.viewportSize.y / kReferenceHeight;
    float reached = dot(pixelsOf(clip, halfViewport) * inFront - meshPixels, outwardUnit);
    float shortfall = max(minimum - reached, 0.0) * inFront;
    clip.xy += outwardUnit * shortfall / halfViewport * clip.w;
    gl_Position = clip;
}
