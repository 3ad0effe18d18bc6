// The squirrel: one textured primitive (the game makes one physics body per primitive),
// about half a unit tall with its tail, feet on y = 0, facing +z. The texture coordinates
// point into the fur atlas: darker where a face looks up, cream where it looks down or
// forward from the chest, tail fur on the tail, dark patches for eyes and nose.

#include "Assets.h"
#include "FurLayout.h"
#include "GltfWriter.h"
#include "MeshBuilder.h"

#include <algorithm>
#include <cmath>

namespace {

// u follows the position so neighbouring faces pick up different strands.
float furU(const glm::vec3& p) { return std::clamp(0.5f + 1.5f * p.z + 1.0f * p.x, 0.02f, 0.98f); }

VertexStyle bodyFur(float chest)
{
    VertexStyle style;
    style.uv = [chest](const glm::vec3& p, const glm::vec3& n) {
        float belly = 0.5f * (1.0f - n.y);
        belly = std::max(belly, chest * n.z);
        // Lower points a little lighter, so each face samples a patch of fur, not one row.
        belly += 0.5f * (0.18f - p.y);
        return glm::vec2(furU(p), kFurBodyV0 + (kFurBodyV1 - kFurBodyV0) * std::clamp(belly, 0.0f, 1.0f));
    };
    return style;
}

VertexStyle tailFur()
{
    VertexStyle style;
    style.uv = [](const glm::vec3& p, const glm::vec3& n) {
        // The fringe (faces looking sideways) gets the pale tips.
        float fringe = std::clamp(std::abs(n.x) * 1.2f, 0.0f, 1.0f);
        float across = 0.15f + 0.6f * fringe * fringe + 0.6f * std::abs(p.x);
        return glm::vec2(std::clamp(0.1f + 1.5f * p.y, 0.02f, 0.98f),
                         kFurTailV0 + (kFurTailV1 - kFurTailV0) * std::clamp(across, 0.0f, 1.0f));
    };
    return style;
}

VertexStyle patch(float u)
{
    VertexStyle style;
    style.uv = [u](const glm::vec3&, const glm::vec3&) { return glm::vec2(u, kFurDetailV); };
    return style;
}

}  // namespace

Bytes buildSquirrel(const Bytes& furPng)
{
    Mesh m;
    const VertexStyle body = bodyFur(0.85f), limbs = bodyFur(0.0f), tail = tailFur();
    const VertexStyle dark = patch(0.25f), tan = patch(0.75f);

    // Body leaning forward and up, with haunches behind.
    addShape(m, sphereShape(10, 7), T(0.0f, 0.15f, 0.0f) * Rx(-15.0f) * S(0.075f, 0.08f, 0.14f), body);
    for (float x : {-0.055f, 0.055f}) {
        addShape(m, sphereShape(8, 6), T(x, 0.1f, -0.07f) * S(0.045f, 0.065f, 0.075f), limbs);
        addShape(m, sphereShape(6, 4), T(x * 1.1f, 0.016f, -0.02f) * S(0.03f, 0.016f, 0.065f), tan);
    }
    // Front legs and paws.
    for (float x : {-0.04f, 0.04f}) {
        addShape(m, prismShape(6, 0.022f, 0.016f, 0.0f, 1.0f),
                 alongSegment({x, 0.14f, 0.09f}, {x * 1.1f, 0.012f, 0.125f}), limbs);
        addShape(m, sphereShape(6, 4), T(x * 1.1f, 0.013f, 0.13f) * S(0.02f, 0.013f, 0.028f), tan);
    }
    // Head, snout, nose, eyes and ears.
    addShape(m, sphereShape(10, 7), T(0.0f, 0.25f, 0.15f) * S(0.055f, 0.055f, 0.065f), body);
    addShape(m, sphereShape(8, 5), T(0.0f, 0.235f, 0.205f) * S(0.03f, 0.028f, 0.035f), body);
    addShape(m, sphereShape(6, 4), T(0.0f, 0.24f, 0.238f) * S(0.011f), dark);
    for (float x : {-0.037f, 0.037f}) {
        addShape(m, sphereShape(6, 4), T(x, 0.265f, 0.18f) * S(0.012f), dark);
        addShape(m, prismShape(5, 0.018f, 0.0f, 0.0f, 1.0f),
                 alongSegment({x * 0.8f, 0.29f, 0.14f}, {x * 1.1f, 0.34f, 0.13f}), limbs);
    }
    // The bushy tail: up from the rump, arching over the back.
    const std::vector<glm::vec3> spine = {{0.0f, 0.12f, -0.13f}, {0.0f, 0.17f, -0.22f}, {0.0f, 0.27f, -0.25f},
                                          {0.0f, 0.37f, -0.23f}, {0.0f, 0.44f, -0.17f}, {0.0f, 0.46f, -0.1f}};
    const std::vector<float> radii = {0.03f, 0.055f, 0.068f, 0.066f, 0.055f, 0.03f};
    addShape(m, tubeShape(spine, radii, 8), glm::mat4(1.0f), tail);

    GltfWriter w;
    // The fur picture travels inside the file; the game reads the same PNG beside it.
    tinygltf::Image image;
    image.name = "squirrelImage_0";
    image.mimeType = "image/png";
    image.bufferView = w.addView(furPng.data(), furPng.size(), 0);
    w.model.images.push_back(image);
    tinygltf::Sampler sampler;
    sampler.magFilter = TINYGLTF_TEXTURE_FILTER_LINEAR;
    sampler.minFilter = TINYGLTF_TEXTURE_FILTER_LINEAR_MIPMAP_LINEAR;
    sampler.wrapS = TINYGLTF_TEXTURE_WRAP_REPEAT;
    sampler.wrapT = TINYGLTF_TEXTURE_WRAP_REPEAT;
    w.model.samplers.push_back(sampler);
    tinygltf::Texture texture;
    texture.source = 0;
    texture.sampler = 0;
    w.model.textures.push_back(texture);

    int material = w.addMaterial("squirrel_fur", glm::vec4(1.0f), 0.85f);
    tinygltf::Value::Object specGloss;
    tinygltf::Value::Object diffuseTexture;
    diffuseTexture["index"] = tinygltf::Value(0);
    specGloss["diffuseTexture"] = tinygltf::Value(diffuseTexture);
    specGloss["specularFactor"] =
        tinygltf::Value(tinygltf::Value::Array{tinygltf::Value(0.04), tinygltf::Value(0.04), tinygltf::Value(0.04)});
    specGloss["glossinessFactor"] = tinygltf::Value(0.15);
    w.model.materials[size_t(material)].extensions["KHR_materials_pbrSpecularGlossiness"] = tinygltf::Value(specGloss);
    w.model.extensionsUsed.push_back("KHR_materials_pbrSpecularGlossiness");

    tinygltf::Mesh mesh;
    mesh.name = "Squirrel";
    w.addPrimitive(mesh, m, material);
    w.model.meshes.push_back(mesh);
    tinygltf::Node node;
    node.name = "Squirrel";
    node.mesh = 0;
    tinygltf::Scene scene;
    scene.name = "Squirrel";
    scene.nodes = {w.addNode(node)};
    w.model.scenes.push_back(scene);
    return w.glb();
}
