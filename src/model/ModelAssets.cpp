// loadModel: the game's entry point, which finds its files with the upward asset search. Kept
// apart from the loader itself so the fuzzing build needs no asset search.
#include "ModelLoaderInternal.h"
#include "settings/PathUtils.h"

bool loadModel(ModelData& modelData, const std::string& path, std::vector<GeometryData>& geometries,
               std::vector<TextureData>& textures)
{
    ModelLoadOptions options;
    options.specularGlossinessTexturePath = [] { return findAsset(kSpecularGlossinessTextureAsset); };
    // An unsupported extension is refused before the search, as there is nothing to look for.
    const size_t dot = path.find_last_of('.');
    const std::string extension = dot == std::string::npos ? std::string() : path.substr(dot);
    const bool supported = extension == ".gltf" || extension == ".glb";
    return loadModelResolved(modelData, path, supported ? findAsset(path) : std::string(), geometries, textures,
                             options);
}
