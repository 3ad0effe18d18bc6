// libFuzzer target: every input is written as a .glb into a private folder and loaded through
// the same path the game uses, then its clips are played on its skeleton. Any crash, leak,
// out-of-bounds access or undefined behaviour fails the run.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <streambuf>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "FuzzSupport.h"
#include "model/ModelLoader.h"

namespace fs = std::filesystem;

namespace {

const fs::path& workFolder() { return fuzzsupport::scratchFolder(); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // A neighbour the fuzzer may name as an external buffer or image: reading it is allowed.
    std::ofstream(workFolder() / "neighbour.bin", std::ios::binary) << std::string(36, '\0');
    fuzzsupport::silenceReportsUnlessVerbose();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const fs::path file = workFolder() / "input.glb";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    ModelData model;
    std::vector<GeometryData> geometries;
    std::vector<TextureData> textures;
    ModelLoadOptions options;
    options.specularGlossinessTexturePath = [] { return (workFolder() / "no-such-texture.png").string(); };
    loadModelFromFile(model, file.string(), geometries, textures, options);

    // Everything the renderer will index must be in range, and every primitive must be one the
    // upload and the physics world take: whole triangles over at least 3 finite vertices, normals.
    for (const GeometryData& g : geometries) {
        const size_t n = g.positions.size();
        if (n < 3 || g.indices.empty() || g.indices.size() % 3 != 0) std::abort();
        if (g.texCoords.size() != n || g.colors.size() != n || g.normals.size() != n ||
            (!g.jointIndices.empty() && g.jointIndices.size() != n) ||
            (!g.jointWeights.empty() && g.jointWeights.size() != n))
            std::abort();
        for (const glm::vec3& p : g.positions)
            if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) std::abort();
        for (const uint32_t index : g.indices)
            if (index >= n) std::abort();
        if (g.textureIndex >= static_cast<int32_t>(textures.size())) std::abort();
    }
    for (const TextureData& t : textures)
        if (t.pixels.size() != static_cast<size_t>(t.width) * static_cast<size_t>(t.height) * 4) std::abort();

    if (model.skeleton && model.animations) {
        for (size_t i = 0; i < model.animations->animationList.size(); ++i) {
            model.animations->Start(static_cast<uint32_t>(i));
            model.animations->SetRepeat(true);
            for (int frame = 2; frame < 6; ++frame) {
                float dt = 0.1f;
                model.animations->Update(dt, *model.skeleton, frame);
                model.skeleton->Update(glm::mat4(1.0f));
            }
        }
    }
    return 0;
}
