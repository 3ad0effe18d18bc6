#pragma once
// What the C++ side and the shaders in assets/shaders agree on: the shader files of each
// pipeline, binding numbers, vertex stream locations, the uniform blocks and the storage arrays.
// Every record here mirrors a std140 uniform block, one element of a std430 storage array or the
// copy stream's per-instance record; the
// static_asserts keep each record's own layout fixed, and the shader-contract test (tests/render)
// compiles the shaders and holds what they declare against ShaderContract.h, which is built from
// this file. Change a block here and in the shaders together.
#include <cstddef>
#include <cstdint>

#include <glm/glm.hpp>

// ---- Shader files (found through the asset search) ----------------------------------------------
inline constexpr const char* kOutlineVertexShader = "assets/shaders/outline.vert";
inline constexpr const char* kOutlineFragmentShader = "assets/shaders/outline.frag";
inline constexpr const char* kStaticVertexShader = "assets/shaders/texture_static_shadow.vert";
inline constexpr const char* kSkinnedVertexShader = "assets/shaders/texture_skinned_shadow.vert";
inline constexpr const char* kObjectFragmentShader = "assets/shaders/texture_shadow.frag";  // static and skinned
inline constexpr const char* kShadowVertexShaderSource = "assets/shaders/shadow.vert";
inline constexpr const char* kShadowVertexShaderSpirv = "assets/shaders/shadow.vert.spv";  // what the game loads

// ---- Vertex streams: one buffer per attribute, binding number = location ----------------------
inline constexpr uint32_t kLocationPosition = 0;      // vec3
inline constexpr uint32_t kLocationNormal = 1;        // vec3
inline constexpr uint32_t kLocationTexCoord = 2;      // vec2
inline constexpr uint32_t kLocationColor = 3;         // vec3
inline constexpr uint32_t kLocationJointIndices = 4;  // ivec4, skinned only
inline constexpr uint32_t kLocationJointWeights = 5;  // vec4, skinned only

// The copy stream: one CopyRecord per instance (input rate instance) from the copy buffer, so an
// instanced draw places every copy by its own record. Locations past the vertex streams'.
inline constexpr uint32_t kCopyStreamBinding = 6;
inline constexpr uint32_t kLocationCopyModel = 6;          // mat4, locations 6 to 9
inline constexpr uint32_t kLocationCopyNormalMatrix = 10;  // mat3 (xyz of normalMatrix's columns), 10 to 12
inline constexpr uint32_t kLocationCopyTint = 13;          // vec4
inline constexpr uint32_t kLocationCopyFirstJoint = 14;    // uint, skinned only

inline constexpr uint32_t kStaticVertexStreams = 4;   // static meshes and outlines: position .. colour
inline constexpr uint32_t kSkinnedVertexStreams = 6;  // skinned meshes: all of the above
inline constexpr uint32_t kShadowVertexStreams = 1;   // the shadow pass: position only

// ---- Descriptor set 0 of the object pipelines ------------------------------------------------
// One set per mesh of a model, shared by all its copies: what differs from copy to copy comes in
// through the copy stream.
inline constexpr uint32_t kBindingFrame = 0;                // FrameUniforms
inline constexpr uint32_t kBindingDirLight = 1;             // DirLightUniforms
inline constexpr uint32_t kBindingPointLight = 2;           // PointLightUniforms
inline constexpr uint32_t kBindingTexture = 3;              // the mesh's texture
inline constexpr uint32_t kBindingMaterial = 4;             // MaterialUniforms
inline constexpr uint32_t kBindingStaticShadowMatrix = 5;   // mat4, static and outline pipelines
inline constexpr uint32_t kBindingJoints = 5;               // storage: JointRecord[], skinned pipelines
inline constexpr uint32_t kBindingShadowMap = 6;            // depth of the shadow pass
inline constexpr uint32_t kBindingSkinnedShadowMatrix = 7;  // mat4, skinned pipelines

// ---- Descriptor set 0 of the shadow pipeline -------------------------------------------------
inline constexpr uint32_t kShadowBindingMatrix = 0;   // mat4, vertex stage
inline constexpr uint32_t kShadowBindingSampler = 1;  // not read by the depth-only pass

// Each walking chicken's joints take this many matrices of the joint buffer; joints beyond it are
// not drawn.
inline constexpr uint32_t kMaxSkeletonJoints = 58;

// ---- Uniform blocks and storage elements -------------------------------------------------------

// What every copy of every mesh sees alike in a frame (a uniform block).
struct FrameUniforms {
    glm::mat4 viewProjection;   // camera projection × view
    glm::vec4 cameraPosition;   // (x, y, z, 1)
    glm::vec4 lightingFactors;  // x ambient, y diffuse, z specular, w shininess
    int32_t showNormals;        // 1: colour the mesh by its normal
    int32_t showTexCoords;      // 1: colour the mesh by (u, v, 0)
    glm::vec2 viewportSize;     // pixels of the framebuffer drawn into; the outline keeps its width on screen
    glm::mat4 lightSpace;       // the same light-space matrix as the shadow pass
};
static_assert(sizeof(FrameUniforms) == 176);
static_assert(offsetof(FrameUniforms, viewProjection) == 0);
static_assert(offsetof(FrameUniforms, cameraPosition) == 64);
static_assert(offsetof(FrameUniforms, lightingFactors) == 80);
static_assert(offsetof(FrameUniforms, showNormals) == 96);
static_assert(offsetof(FrameUniforms, showTexCoords) == 100);
static_assert(offsetof(FrameUniforms, viewportSize) == 104);
static_assert(offsetof(FrameUniforms, lightSpace) == 112);

// One drawn copy of a mesh: instance i of a draw reads record firstInstance + i of the copy
// buffer through the copy stream (above).
struct CopyRecord {
    glm::mat4 model;         // mesh → world (already folded into the joints for skinned meshes)
    glm::mat4 normalMatrix;  // transpose(inverse(model))
    glm::vec4 tint;          // multiplies the final colour
    uint32_t firstJoint;     // skinned copies: where their kMaxSkeletonJoints matrices start
    uint32_t reserved0;      // zero; pads the record to a whole number of vec4s
    uint32_t reserved1;
    uint32_t reserved2;
};
static_assert(sizeof(CopyRecord) == 160);
static_assert(offsetof(CopyRecord, model) == 0);
static_assert(offsetof(CopyRecord, normalMatrix) == 64);
static_assert(offsetof(CopyRecord, tint) == 128);
static_assert(offsetof(CopyRecord, firstJoint) == 144);
static_assert(offsetof(CopyRecord, reserved0) == 148);
static_assert(offsetof(CopyRecord, reserved1) == 152);
static_assert(offsetof(CopyRecord, reserved2) == 156);

// One joint matrix of the joint buffer (std430 storage); a walking chicken's start at its
// copies' firstJoint.
struct JointRecord {
    glm::mat4 jointMatrix;  // model × joint's global transform × inverse bind
};
static_assert(sizeof(JointRecord) == 64);
static_assert(offsetof(JointRecord, jointMatrix) == 0);

struct MaterialUniforms {
    glm::vec4 baseColorFactor;  // RGBA of the mesh's material
    int32_t useTexture;         // 1: multiply by the bound texture
    int32_t reserved0;          // zero; three ints, not an array, as std140 would pad each array
    int32_t reserved1;          // element to 16 bytes in the shader's copy of the block
    int32_t reserved2;
};
static_assert(sizeof(MaterialUniforms) == 32);
static_assert(offsetof(MaterialUniforms, baseColorFactor) == 0);
static_assert(offsetof(MaterialUniforms, useTexture) == 16);
static_assert(offsetof(MaterialUniforms, reserved0) == 20);
static_assert(offsetof(MaterialUniforms, reserved1) == 24);
static_assert(offsetof(MaterialUniforms, reserved2) == 28);

struct DirLightUniforms {
    glm::vec4 color;      // rgb, w unused
    glm::vec4 direction;  // the way the light travels; (0, 1, 0) is straight down in our y-down world
};
static_assert(sizeof(DirLightUniforms) == 32);
static_assert(offsetof(DirLightUniforms, color) == 0);
static_assert(offsetof(DirLightUniforms, direction) == 16);

struct PointLightUniforms {
    glm::vec4 color;        // rgb, w unused
    glm::vec4 position;     // world position, w = 1
    glm::vec4 attenuation;  // constant, linear, quadratic
};
static_assert(sizeof(PointLightUniforms) == 48);
static_assert(offsetof(PointLightUniforms, color) == 0);
static_assert(offsetof(PointLightUniforms, position) == 16);
static_assert(offsetof(PointLightUniforms, attenuation) == 32);

struct ShadowMatrixUniforms {
    glm::mat4 lightSpace;
};
static_assert(sizeof(ShadowMatrixUniforms) == 64);
