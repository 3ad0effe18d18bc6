#pragma once
// What Bullet works out for a static triangle mesh before anything can touch it, kept between runs
// in the user's cache folder: the tree of bounding boxes over its triangles, and the angles between
// neighbouring triangles that let a body slide over the edges inside a surface instead of
// catching on them. Both follow from the mesh alone (and Bullet's version), yet every start
// worked the farm's out again.
//
// Nothing read back is trusted, as with the framework's shader cache: a missing, unreadable,
// truncated, corrupt or stale file is ignored, the data is worked out as before and the file
// written anew; a folder that cannot be written costs that time and nothing else. Beyond the
// checksum, a tree is used only when every step of a walk through it stays inside it and every
// leaf names a triangle of the mesh, so not even a file made to pass the checksum can send Bullet
// outside its arrays.
//
// Layout: <cache folder>/collision/<key hash>.bin, one file per distinct mesh.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <BulletCollision/CollisionShapes/btOptimizedBvh.h>
#include <BulletCollision/CollisionShapes/btTriangleInfoMap.h>
#include <glm/vec3.hpp>

// A tree read back from a file. Bullet builds it in place inside this buffer, so the buffer lives
// exactly as long as the tree; a shape using it must go first.
class CachedCollisionTree {
public:
    CachedCollisionTree(const CachedCollisionTree&) = delete;
    CachedCollisionTree& operator=(const CachedCollisionTree&) = delete;
    ~CachedCollisionTree();

    btOptimizedBvh* tree() const { return built; }

    // Nothing unless the bytes are a tree Bullet accepts over a mesh of `triangleCount` triangles
    // in one part.
    static std::unique_ptr<CachedCollisionTree> fromBytes(std::string_view bytes, int triangleCount);

private:
    CachedCollisionTree() = default;
    void* buffer = nullptr;
    btOptimizedBvh* built = nullptr;
};

struct MeshCollision {
    std::unique_ptr<CachedCollisionTree> tree;
    std::unique_ptr<btTriangleInfoMap> edges;  // in the order Bullet made them
};

// Everything the tree and the edges are made from: the vertices and indices as they are, the
// thresholds of a fresh btTriangleInfoMap, Bullet's version and this machine's number formats.
std::string meshCollisionKey(const std::vector<glm::vec3>& vertices, const std::vector<int>& indices);
std::filesystem::path meshCollisionPath(const std::filesystem::path& folder, std::string_view key);

std::string encodeMeshCollision(std::string_view key, const btOptimizedBvh& tree, const btTriangleInfoMap& edges);
// Nothing unless the bytes are one whole file, made for this key, whose tree fits a mesh of
// `triangleCount` triangles.
std::optional<MeshCollision> decodeMeshCollision(std::string_view key, std::string_view bytes, int triangleCount);

// The data for this mesh from its file, when there is one that holds. Without it, the caller works
// the data out and stores it; storing is false when the file could not be written.
std::optional<MeshCollision> loadMeshCollision(const std::filesystem::path& folder, std::string_view key,
                                               int triangleCount);
bool storeMeshCollision(const std::filesystem::path& folder, std::string_view key, const btOptimizedBvh& tree,
                        const btTriangleInfoMap& edges);
