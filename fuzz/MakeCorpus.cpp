// Writes the fuzzing seed corpus: a few small, valid glTF binary files covering the paths the
// loader has (plain mesh, interleaved attributes, skin with animation, embedded PNG, specular-glossiness
// material, external buffer). Run it again after changing it and commit fuzz/corpus/.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <stb_image_write.h>

#include "GlbBuilder.h"

using glbtest::GlbBuilder;
using glbtest::json;

namespace {

// Encodes a 2 × 2 RGBA image in memory, so the corpus needs no picture file on disk.
std::vector<uint8_t> tinyPng()
{
    const uint8_t rgba[2 * 2 * 4] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    std::vector<uint8_t> png;
    // The row stride is 2 pixels × 4 channels = 8 bytes. The writer takes a plain function
    // pointer, so the lambda captures nothing and reaches png through the context argument.
    stbi_write_png_to_func(
        [](void* context, void* data, int size) {
            auto& out = *static_cast<std::vector<uint8_t>*>(context);
            // Appending keeps the result whole even if the encoder delivers it in several pieces.
            out.insert(out.end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
        },
        &png, 2, 2, 4, rgba, 8);
    return png;
}

GlbBuilder plainQuad()
{
    GlbBuilder b;
    json primitive = glbtest::quadPrimitive(b);
    // Each attribute must hold one element per corner of the quad: 12 floats make 4 normals, 8
    // make 4 texture coordinates and 16 make 4 colours.
    primitive["attributes"]["NORMAL"] = b.addVec3({0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1});
    primitive["attributes"]["TEXCOORD_0"] = b.addVec2({0, 0, 1, 0, 1, 1, 0, 1});
    primitive["attributes"]["COLOR_0"] = b.addVec4({1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1, 1, 1, 1, 1});
    b.push("materials", {{"pbrMetallicRoughness", {{"baseColorFactor", {0.5, 0.5, 0.5, 1}}}}});
    primitive["material"] = 0;
    // The array takes a copy of the primitive, so attributes and material have to be set before
    // this.
    b.addMeshNode(json::array({primitive}));
    b.push("nodes", {{"mesh", 0}, {"translation", {2, 0, 0}}});
    return b;
}

// One triangle whose three attributes share a single buffer view and differ only in their byte
// offset.
GlbBuilder interleaved()
{
    GlbBuilder b;
    // Each vertex is 8 floats: position, normal, texture coordinate. The second one reads 1 0 0, 0
    // 0 1, 1 0.
    std::vector<float> packed = {0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 1, 0, 1};
    // 8 floats × 4 bytes give the stride of 32; the normal then starts at byte 12 and the texture
    // coordinate at 24.
    const int view = b.addView(b.addValues(packed), packed.size() * 4, 32);
    const int indices = b.addData(std::vector<uint8_t>{0, 1, 2}, glbtest::kByte, 3, "SCALAR");
    b.addMeshNode(json::array({{{"attributes",
                                 {{"POSITION", b.addAccessor(view, glbtest::kFloat, 3, "VEC3")},
                                  {"NORMAL", b.addAccessor(view, glbtest::kFloat, 3, "VEC3", 12)},
                                  {"TEXCOORD_0", b.addAccessor(view, glbtest::kFloat, 3, "VEC2", 24)}}},
                                {"indices", indices}}}));
    return b;
}

// A quad bound to a chain of three joints, with one clip that moves, turns and scales them.
GlbBuilder skinnedWithAnimation()
{
    GlbBuilder b;
    json primitive = glbtest::quadPrimitive(b);
    primitive["attributes"]["JOINTS_0"] =
        b.addData(std::vector<uint8_t>{0, 1, 0, 0, 0, 1, 0, 0, 1, 2, 0, 0, 2, 0, 0, 0}, glbtest::kByte, 4, "VEC4");
    // The four weights of a vertex sum to 1 and pair with its joints by position: the third vertex
    // follows joint 1 by 0.25 and joint 2 by 0.75.
    primitive["attributes"]["WEIGHTS_0"] = b.addVec4({0.5f, 0.5f, 0, 0, 1, 0, 0, 0, 0.25f, 0.75f, 0, 0, 1, 0, 0, 0});
    // The joints go in first because children, skin and channels name them by index, 0 to 2. A
    // node pushed ahead of them would shift all those references.
    b.push("nodes", {{"children", {1}}, {"translation", {0, 1, 0}}});
    b.push("nodes", {{"children", {2}}, {"rotation", {0, 0, 0, 1}}});
    b.push("nodes", {{"scale", {1, 1, 1}}});
    std::vector<float> inverseBinds;
    // Elements 0, 5, 10 and 15 are the diagonal, so each joint gets an identity matrix.
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 16; ++i) inverseBinds.push_back(i % 5 == 0 ? 1.0f : 0.0f);
    const int ibm = b.addData(inverseBinds, glbtest::kFloat, 3, "MAT4");
    b.push("skins", {{"joints", {0, 1, 2}}, {"inverseBindMatrices", ibm}, {"skeleton", 0}});
    b.push("meshes", {{"primitives", json::array({primitive})}});
    b.push("nodes", {{"mesh", 0}, {"skin", 0}});
    // Both outputs need one value per key time, here three: the move rises to 1 and returns, the
    // turn goes to 90 degrees about y and back.
    const int times = b.addScalars({0, 0.5f, 1});
    const int moves = b.addVec3({0, 0, 0, 0, 1, 0, 0, 0, 0});
    const int turns = b.addVec4({0, 0, 0, 1, 0, 0.7071f, 0, 0.7071f, 0, 0, 0, 1});
    // The samplers cover LINEAR and STEP interpolation, and the first one drives both a
    // translation and a scale.
    b.push("animations",
           {{"name", "walk"},
            {"samplers", json::array({{{"input", times}, {"output", moves}, {"interpolation", "LINEAR"}},
                                      {{"input", times}, {"output", turns}, {"interpolation", "STEP"}}})},
            {"channels", json::array({{{"sampler", 0}, {"target", {{"node", 0}, {"path", "translation"}}}},
                                      {{"sampler", 1}, {"target", {{"node", 1}, {"path", "rotation"}}}},
                                      {{"sampler", 0}, {"target", {{"node", 2}, {"path", "scale"}}}}})}});
    return b;
}

// Both variants carry the same picture and differ only in which material model refers to texture
// 0.
GlbBuilder embeddedPng(bool specularGlossiness)
{
    GlbBuilder b;
    json primitive = glbtest::quadPrimitive(b);
    primitive["attributes"]["TEXCOORD_0"] = b.addVec2({0, 0, 1, 0, 1, 1, 0, 1});
    const std::vector<uint8_t> png = tinyPng();
    // The image names this view directly, with no accessor, so the view's length must be exactly
    // that of the PNG.
    const int view = b.addView(b.addValues(png), png.size());
    b.push("images", {{"bufferView", view}, {"mimeType", "image/png"}});
    b.push("textures", {{"source", 0}});
    if (specularGlossiness) {
        b.push("materials",
               {{"extensions", {{"KHR_materials_pbrSpecularGlossiness", {{"diffuseTexture", {{"index", 0}}}}}}}});
    } else {
        b.push("materials", {{"pbrMetallicRoughness", {{"baseColorTexture", {{"index", 0}}}}}});
    }
    primitive["material"] = 0;
    b.addMeshNode(json::array({primitive}));
    return b;
}

// An unindexed triangle whose positions lie in a separate file. The model loader's fuzz target
// writes a neighbour.bin of the same 36 bytes beside its input, so the reference resolves there.
GlbBuilder externalBuffer()
{
    GlbBuilder b;
    b.doc["buffers"] = json::array({{{"byteLength", 36}, {"uri", "neighbour.bin"}}});
    // 3 vertices × 3 floats × 4 bytes = 36, which must match the byteLength above.
    const int view = b.addView(0, 36);
    b.addMeshNode(json::array({{{"attributes", {{"POSITION", b.addAccessor(view, glbtest::kFloat, 3, "VEC3")}}}}}));
    return b;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    // An existing folder is fine; a failure to create one throws and ends the program.
    std::filesystem::create_directories(folder);
    plainQuad().write(folder / "plain_quad.glb");
    interleaved().write(folder / "interleaved.glb");
    skinnedWithAnimation().write(folder / "skinned_walk.glb");
    embeddedPng(false).write(folder / "embedded_png.glb");
    embeddedPng(true).write(folder / "specular_glossiness.glb");
    externalBuffer().write(folder / "external_buffer.glb");
    return 0;
}
