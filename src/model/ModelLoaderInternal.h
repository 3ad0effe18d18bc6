#pragma once
// Internal to the model library: the one loading path behind loadModel (which resolves asset
// paths) and loadModelFromFile (which takes them resolved). The loader is chosen by the
// extension of requestedPath; the file read is resolvedPath (empty when the asset was not found).
#include <string>
#include <vector>

#include "model/ModelLoader.h"

bool loadModelResolved(ModelData& modelData, const std::string& requestedPath, const std::string& resolvedPath,
                       std::vector<GeometryData>& geometries, std::vector<TextureData>& textures,
                       const ModelLoadOptions& options);
