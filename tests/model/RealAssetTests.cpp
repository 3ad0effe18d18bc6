// The game's own three models load cleanly through the real asset search.
#include <iostream>

#include <gtest/gtest.h>

#include "model/ModelLoader.h"
#include "settings/PathUtils.h"

namespace {

// Loads the game's models through the asset search and checks that they give geometry, and for the
// chicken also a skeleton and a clip, without a word on standard error. Each load returns its
// meshes and captured error text in a fresh result, while the caller owns the ModelData, so one
// ModelData can pass through several loads.
struct RealLoad {
    bool ok = false;
    std::vector<GeometryData> geometries;
    std::vector<TextureData> textures;
    std::string err;
};

RealLoad loadAsset(ModelData& model, const std::string& path)
{
    RealLoad result;
    // Googletest allows one stderr capture at a time, so it is closed again before returning;
    // otherwise the next call would abort.
    testing::internal::CaptureStderr();
    result.ok = loadModel(model, path, result.geometries, result.textures);
    result.err = testing::internal::GetCapturedStderr();
    return result;
}

TEST(RealAssets, FarmSquirrelAndChickenLoadWithoutAnErrorLine)
{
    for (const char* asset : {"assets/models/FARM0306.glb", "assets/models/squirrel.glb",
                              "assets/models/chicken_walkcycle.glb", kSpecularGlossinessTextureAsset}) {
        // This runs before any load, so a single asset that cannot be found skips the whole test
        // instead of failing it halfway.
        if (findAsset(asset).empty()) GTEST_SKIP() << asset << " has not been generated yet";
    }

    ModelData farmAndSquirrel;
    // Both files go into the same ModelData, so the squirrel is loaded into one the farm has
    // already filled.
    for (const char* asset : {"assets/models/FARM0306.glb", "assets/models/squirrel.glb"}) {
        SCOPED_TRACE(asset);
        const RealLoad loaded = loadAsset(farmAndSquirrel, asset);
        ASSERT_TRUE(loaded.ok);
        EXPECT_EQ(loaded.err, "");
        ASSERT_FALSE(loaded.geometries.empty());
        for (const GeometryData& g : loaded.geometries) {
            EXPECT_FALSE(g.positions.empty());
            EXPECT_FALSE(g.indices.empty());
            EXPECT_EQ(g.normals.size(), g.positions.size());
            EXPECT_EQ(g.texCoords.size(), g.positions.size());
            EXPECT_EQ(g.colors.size(), g.positions.size());
        }
    }

    ModelData chicken;
    const RealLoad loaded = loadAsset(chicken, "assets/models/chicken_walkcycle.glb");
    ASSERT_TRUE(loaded.ok);
    EXPECT_EQ(loaded.err, "");
    ASSERT_NE(chicken.skeleton, nullptr);
    EXPECT_FALSE(chicken.skeleton->joints.empty());
    ASSERT_NE(chicken.animations, nullptr);
    ASSERT_FALSE(chicken.animations->animationList.empty());
    const auto& clip = *chicken.animations->animationList[0];
    // Strictly greater, so a clip whose keys all share one time fails here.
    EXPECT_GT(clip.lastKeyFrameTime, clip.firstKeyFrameTime);
    for (const GeometryData& g : loaded.geometries) {
        EXPECT_EQ(g.jointIndices.size(), g.positions.size());
        EXPECT_EQ(g.jointWeights.size(), g.positions.size());
    }
}

}  // namespace
