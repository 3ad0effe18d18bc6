#pragma once
// glTF models into the game's mesh, texture, skeleton and animation records.
//
// Model files are untrusted input: every accessor, index, image and external file a model names
// is checked before it is used. A problem inside a parsed file is reported in one line on
// standard error and the offending piece is skipped; loading goes on.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <tavrin/GeometryData.h>

#include "model/Animation.h"
#include "model/ModelData.h"
#include "model/Skeleton.h"

namespace tinygltf {
class Model;
}

// The texture a KHR_materials_pbrSpecularGlossiness material gets instead of its diffuse image.
inline constexpr const char* kSpecularGlossinessTextureAsset = "assets/models/squirrelImage_0.png";

struct ModelLoadOptions {
    // Path of the specular-glossiness diffuse texture on disk, asked for only when a material needs it;
    // no function (or an empty path) means the file is missing and the white fallback is used.
    std::function<std::string()> specularGlossinessTexturePath;
    // What one file may add in total. A mesh is read once per node that shows it and a texture is
    // decoded once per primitive that uses it, so a small hostile file could otherwise ask for
    // gigabytes. Primitives past the vertex limit and textures past the byte limit are skipped.
    size_t maxVertices = size_t(1) << 24;      // the farm has about 20 000
    size_t maxTextureBytes = size_t(1) << 30;  // RGBA8 bytes; 1 GiB is sixteen 4096 x 4096 textures
};

// Loads "assets/models/..." (found with findAsset): appends one GeometryData per primitive of
// every mesh-bearing node and every texture it decodes, and refills modelData's skeleton and
// animations. False only when the file is not ".gltf"/".glb", is not found or cannot be parsed.
//
// Every GeometryData appended can be drawn and given a body: at least 3 vertices, all finite,
// a whole number of triangles with every index in range, and one normal per vertex. A primitive
// without indices is a plain triangle list; one without normals gets flat ones; one left with
// no triangle is skipped with one report line.
bool loadModel(ModelData& modelData, const std::string& path, std::vector<GeometryData>& geometries,
               std::vector<TextureData>& textures);
// The same for a path that is already resolved on disk (tests, tools, the fuzzer).
bool loadModelFromFile(ModelData& modelData, const std::string& resolvedPath, std::vector<GeometryData>& geometries,
                       std::vector<TextureData>& textures, const ModelLoadOptions& options = {});

// An image file as RGBA8; empty pixels and size 0 when it cannot be read, is not a PNG or JPEG,
// or is larger than 8192 x 8192.
TextureData loadTextureFile(const std::string& path);
// The RGBA8 pixels behind glTF texture textureIndex; empty on failure.
std::vector<uint8_t> decodeGltfTexture(const tinygltf::Model& model, int textureIndex, int& width, int& height);

// Skin 0 into modelData.skeleton and every animation into modelData.animations (both left empty
// for a file without skins).
void loadSkinsAndAnimations(ModelData& modelData, const tinygltf::Model& model);
// The joint of nodeIndex and, depth first, every joint below it: pose from the node's
// translation/rotation/scale and the children list. Each joint is visited at most once.
void loadJoint(ModelData& modelData, const tinygltf::Model& model, int nodeIndex);
