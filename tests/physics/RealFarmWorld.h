#pragma once
// The physics test world with the committed farm in it, placed as the game places it: one static
// body per mesh, at the origin.
#include <string>
#include <vector>

#include "PhysicsTestWorld.h"
#include "model/ModelLoader.h"

namespace physics_test {

// Resting on ground at y = 0 the capsule's foot sits 2.3 above it (towards -y).
constexpr double kFarmRestingFootY = -2.3;

struct RealFarmWorld : PhysicsTestWorld {
    RealFarmWorld()
    {
        ModelData model;
        std::vector<GeometryData> meshes;
        std::vector<TextureData> textures;
        const bool loaded = loadModelFromFile(model, std::string(HENWARDEN_SOURCE_DIR) + "/assets/models/FARM0306.glb",
                                              meshes, textures);
        EXPECT_TRUE(loaded);
        farm = engine.createModelActors(meshes, false, false, 0.1f, glm::vec3(0.0f), kNameFarm);
    }
    ~RealFarmWorld() override
    {
        for (MeshRecord& record : farm) engine.releaseMeshActor(record);
    }
    glm::dvec3 foot() const { return engine.controller->footPosition(); }
    void face(float yaw)
    {
        camera.yaw = yaw;
        camera.pitch = 0.0f;
        camera.recomputeBasis();
    }

    std::vector<MeshRecord> farm;
};

}  // namespace physics_test
