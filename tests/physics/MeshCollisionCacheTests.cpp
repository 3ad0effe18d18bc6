// The farm's collision data kept between runs: a world made from the cache behaves exactly as one
// that worked it out, and a file that does not hold is never used.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>

#include "PhysicsTestWorld.h"
#include "physics/MeshCollisionCache.h"
#include "tavrin/CacheFiles.h"

using namespace physics_test;
namespace fs = std::filesystem;

namespace {

// Ground in cells with a ridge along z = 0 and a pit beside it: edges at several angles, convex
// and concave, for the edge data to record.
GeometryData ridgedGround()
{
    GeometryData mesh = groundMesh(6.0f, 12);
    for (glm::vec3& p : mesh.positions) {
        const glm::vec3 world = worldToModel(p);  // the map is its own inverse
        const float height = std::abs(world.z) < 0.5f ? -0.6f : (std::abs(world.x - 3.0f) < 1.5f ? 0.4f : 0.0f);
        p = worldToModel(glm::vec3(world.x, height, world.z));
    }
    return mesh;
}

struct CacheFolder {
    fs::path path = fs::temp_directory_path() / ("henwarden-collision-" + std::to_string(::getpid()));
    CacheFolder() { fs::remove_all(path); }
    ~CacheFolder() { fs::remove_all(path); }
};

// A world of the ridged ground (with `folder` as its cache) and boxes dropped on the ridge, its
// edges and the pit's; where the boxes are after two seconds.
struct DropResult {
    size_t cacheHits = 0;
    std::vector<btVector3> positions;
};

DropResult dropBoxes(const fs::path& folder)
{
    PhysicsEngine engine;
    engine.uploadGeometry = [](const GeometryData&) { return GeometryBuffers{}; };
    engine.destroyGeometry = [](const GeometryBuffers&) {};
    engine.collisionCacheFolder = folder;
    std::vector<MeshRecord> ground =
        engine.createModelActors({ridgedGround()}, false, false, 0.1f, glm::vec3(0), kNameFarm);
    std::vector<MeshRecord> boxes;
    for (const glm::vec3 at : {glm::vec3(0.3f, -2, 0.1f), glm::vec3(1.4f, -2, 0.45f), glm::vec3(3.1f, -2, 2.0f),
                               glm::vec3(-2.0f, -2, -0.2f)}) {
        std::vector<MeshRecord> box = engine.createModelActors({animalBox()}, true, true, 0.1f, at, kNameChicken);
        boxes.push_back(box.front());
    }
    for (int i = 0; i < 120; ++i) engine.world().stepSimulation(1.0f / 60.0f, 0);
    DropResult result;
    result.cacheHits = engine.collisionCacheHits();
    for (MeshRecord& box : boxes) {
        result.positions.push_back(box.actor->getWorldTransform().getOrigin());
        engine.releaseMeshActor(box);
    }
    engine.releaseMeshActor(ground.front());
    return result;
}

}  // namespace

TEST(MeshCollisionCache, AWorldFromTheCacheMovesExactlyAsOneThatWorkedItOut)
{
    CacheFolder folder;
    const DropResult worked = dropBoxes("");           // no cache at all
    const DropResult first = dropBoxes(folder.path);   // works it out and writes the file
    const DropResult second = dropBoxes(folder.path);  // reads the file
    EXPECT_EQ(first.cacheHits, 0u);
    EXPECT_EQ(second.cacheHits, 1u);
    ASSERT_EQ(second.positions.size(), worked.positions.size());
    for (size_t i = 0; i < worked.positions.size(); ++i) {
        EXPECT_EQ(first.positions[i], worked.positions[i]) << "box " << i;
        EXPECT_EQ(second.positions[i], worked.positions[i]) << "box " << i;
    }
}

TEST(MeshCollisionCache, AFileThatDoesNotHoldIsWorkedOutAgainAndRewritten)
{
    CacheFolder folder;
    const DropResult worked = dropBoxes("");
    dropBoxes(folder.path);
    const fs::path file = fs::directory_iterator(folder.path / "collision")->path();
    const std::string good = *tvrReadCacheFile(file);
    std::string flipped = good;
    flipped[flipped.size() / 2] ^= 0x20;
    for (const std::string& bad : {std::string(), good.substr(0, good.size() / 2), flipped}) {
        ASSERT_TRUE(tvrWriteCacheFile(file, bad));
        const DropResult damaged = dropBoxes(folder.path);
        EXPECT_EQ(damaged.cacheHits, 0u) << bad.size() << " bytes";
        EXPECT_EQ(damaged.positions, worked.positions);
        EXPECT_EQ(*tvrReadCacheFile(file), good) << "not rewritten";
    }
}

TEST(MeshCollisionCache, TheDataIsForOneMeshItsTrianglesAndOneFileFormatOnly)
{
    const GeometryData mesh = ridgedGround();
    std::vector<glm::vec3> vertices = mesh.positions;
    const std::vector<int> indices(mesh.indices.begin(), mesh.indices.end());
    btTriangleIndexVertexArray arrays(int(indices.size() / 3), const_cast<int*>(indices.data()), 3 * sizeof(int),
                                      int(vertices.size()), &vertices[0].x, sizeof(glm::vec3));
    btBvhTriangleMeshShape shape(&arrays, true);
    btTriangleInfoMap edges;
    btGenerateInternalEdgeInfo(&shape, &edges);
    const std::string key = meshCollisionKey(vertices, indices);
    const std::string bytes = encodeMeshCollision(key, *shape.getOptimizedBvh(), edges);

    const int triangles = static_cast<int>(indices.size() / 3);
    const std::optional<MeshCollision> decoded = decodeMeshCollision(key, bytes, triangles);
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->edges->size(), edges.size());
    for (int i = 0; i < edges.size(); ++i) {
        EXPECT_EQ(decoded->edges->getKeyAtIndex(i).getUid1(), edges.getKeyAtIndex(i).getUid1());
        EXPECT_EQ(decoded->edges->getAtIndex(i)->m_flags, edges.getAtIndex(i)->m_flags);
        EXPECT_EQ(decoded->edges->getAtIndex(i)->m_edgeV1V2Angle, edges.getAtIndex(i)->m_edgeV1V2Angle);
    }

    std::vector<glm::vec3> moved = vertices;
    moved[5].y += 1e-3f;
    std::vector<int> turned = indices;
    std::swap(turned[0], turned[1]);
    EXPECT_NE(meshCollisionKey(moved, indices), key);
    EXPECT_NE(meshCollisionKey(vertices, turned), key);
    EXPECT_FALSE(decodeMeshCollision(meshCollisionKey(moved, indices), bytes, triangles)) << "another mesh's file";
    EXPECT_FALSE(decodeMeshCollision(key, bytes, triangles - 1)) << "a leaf past the mesh's last triangle";
    std::string otherFormat = bytes;
    otherFormat[7] = '9';  // the magic's version, with the checksum made to hold again
    otherFormat = tvrSealCacheFile(otherFormat.substr(0, otherFormat.size() - sizeof(uint64_t)));
    EXPECT_FALSE(decodeMeshCollision(key, otherFormat, triangles));
}
