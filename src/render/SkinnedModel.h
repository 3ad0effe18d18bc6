#pragma once
// What a model must provide before its meshes are drawn as skinned instances, and what it gets
// where its file provides less. Prints one line per problem; never stops the game.
#include <string>
#include <vector>

#include <tavrin/GeometryData.h>

#include "model/ModelData.h"

// Makes model and meshes drawable by the skinned pipeline:
// - a file without a skin (no skeleton, or one without joints) gets a skeleton of one joint
//   whose matrices are all identity and an empty clip set, so its instances stand still in the
//   pose their model matrix gives them; one line says so;
// - a mesh without joint indices or without joint weights is bound to joint 0 with weight 1;
// - a skin with more joints than the skinned shader holds (kMaxSkeletonJoints) is reported once:
//   vertices bound to the joints past the last one the shader holds follow that one.
// file names the model in the report lines.
void prepareSkinnedModel(ModelData& model, std::vector<GeometryData>& meshes, const std::string& file);
