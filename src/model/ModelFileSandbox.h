#pragma once
// File access for tinygltf while it loads one model (internal to the model library). A model
// file is untrusted: its external buffers and images may only come from the model's own folder,
// so URIs that are absolute or climb with ".." are refused, as is anything that resolves
// (symbolic links included) outside that folder. The model file's own JSON is also refused when
// it nests deeper than tinygltf can parse without overflowing the stack.
#include <filesystem>
#include <set>
#include <string>

namespace tinygltf {
class TinyGLTF;
}

struct ModelFileSandbox {
    std::string modelPath;               // the file being loaded, as given to tinygltf
    std::filesystem::path folder;        // its folder, absolute and normalised
    std::string baseDir;                 // the folder as tinygltf spells it when joining URIs
    std::set<std::string> refusedPaths;  // reported once each
};

// Points sandbox at the folder of modelPath.
void initModelFileSandbox(ModelFileSandbox& sandbox, const std::string& modelPath);
// Installs FileExists/ExpandFilePath/ReadWholeFile callbacks that honour the sandbox; writing is
// refused outright. The sandbox must outlive every load made with loader.
void installModelFileSandbox(tinygltf::TinyGLTF& loader, ModelFileSandbox& sandbox);
