#pragma once
// Shared by the model tests: a private temporary folder and a load that captures what the
// loader prints.
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GlbBuilder.h"
#include "PortableTestSupport.h"
#include "model/ModelLoader.h"

namespace modeltest {

namespace fs = std::filesystem;

struct TempDir {
    fs::path path;
    TempDir() { path = testsupport::makeTemporaryFolder("henwarden-model"); }
    ~TempDir()
    {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
};

struct Loaded {
    bool ok = false;
    ModelData model;
    std::vector<GeometryData> geometries;
    std::vector<TextureData> textures;
    std::string out;  // standard output
    std::string err;  // standard error
};

// Loads file into model/geometries/textures (which may already hold data) and captures output.
inline void loadInto(Loaded& loaded, const fs::path& file, const ModelLoadOptions& options = {})
{
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    loaded.ok = loadModelFromFile(loaded.model, file.string(), loaded.geometries, loaded.textures, options);
    std::cout.flush();
    loaded.err = testing::internal::GetCapturedStderr();
    loaded.out = testing::internal::GetCapturedStdout();
}

inline Loaded load(const fs::path& file, const ModelLoadOptions& options = {})
{
    Loaded loaded;
    loadInto(loaded, file, options);
    return loaded;
}

// Writes builder into dir as name and loads it.
inline Loaded loadBuilt(const glbtest::GlbBuilder& builder, const TempDir& dir, const std::string& name = "model.glb",
                        const ModelLoadOptions& options = {})
{
    builder.write(dir.path / name);
    return load(dir.path / name, options);
}

inline size_t countOf(const std::string& text, const std::string& needle)
{
    size_t count = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) ++count;
    return count;
}

}  // namespace modeltest
