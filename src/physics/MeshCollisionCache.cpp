#include "physics/MeshCollisionCache.h"

#include <cstdio>
#include <cstring>

#include <LinearMath/btScalar.h>

#include "tavrin/CacheFiles.h"

namespace {

constexpr char kMagic[8] = {'H', 'W', 'C', 'O', 'L', 'L', '0', '1'};
constexpr uint64_t kNameSeed = 11;
constexpr uint64_t kKeyCheckSeed = 12;
constexpr size_t kTreeAlignment = 16;  // what Bullet's in-place tree asks of its buffer

// One edge record: the map's key (part and triangle), then the triangle's flags and its three
// edge angles.
struct EdgeRecord {
    int32_t key;
    int32_t flags;
    float angles[3];
};

template <typename T>
void put(std::string& bytes, const T& value)
{
    bytes.append(reinterpret_cast<const char*>(&value), sizeof(T));
}

template <typename T>
bool take(std::string_view& rest, T& value)
{
    if (rest.size() < sizeof(T)) return false;
    std::memcpy(&value, rest.data(), sizeof(T));
    rest.remove_prefix(sizeof(T));
    return true;
}

// Walks over the tree's nodes the way Bullet does (a leaf or an overlap steps to the next node, a
// miss skips an inner node's escape distance) can only move forwards and end; every leaf names a
// triangle of the one part; every subtree lies within the nodes.
bool treeFitsMesh(btOptimizedBvh& tree, int triangleCount)
{
    const QuantizedNodeArray& nodes = tree.getQuantizedNodeArray();
    for (int i = 0; i < nodes.size(); ++i) {
        const btQuantizedBvhNode& node = nodes[i];
        if (node.isLeafNode()) {
            if (node.getPartId() != 0 || node.getTriangleIndex() >= triangleCount) return false;
        } else if (node.m_escapeIndexOrTriangleIndex == INT32_MIN) {
            return false;  // an escape distance that does not fit an int; any other is at least 1
        }
    }
    const BvhSubtreeInfoArray& subtrees = tree.getSubtreeInfoArray();
    for (int i = 0; i < subtrees.size(); ++i) {
        const btBvhSubtreeInfo& subtree = subtrees[i];
        if (subtree.m_rootNodeIndex < 0 || subtree.m_subtreeSize < 0 ||
            subtree.m_rootNodeIndex > nodes.size() - subtree.m_subtreeSize)
            return false;
    }
    return true;
}

std::string bytesOf(const void* data, size_t size) { return std::string(static_cast<const char*>(data), size); }

std::string hex(uint64_t value)
{
    char text[17];
    std::snprintf(text, sizeof(text), "%016llx", static_cast<unsigned long long>(value));
    return text;
}

}  // namespace

// ---- The tree --------------------------------------------------------------------------------------

CachedCollisionTree::~CachedCollisionTree()
{
    // Bullet placed the tree in the buffer: its arrays point into it and own nothing.
    if (built != nullptr) built->~btOptimizedBvh();
    btAlignedFree(buffer);
}

std::unique_ptr<CachedCollisionTree> CachedCollisionTree::fromBytes(std::string_view bytes, int triangleCount)
{
    if (bytes.empty() || bytes.size() > UINT32_MAX) return nullptr;
    std::unique_ptr<CachedCollisionTree> cached(new CachedCollisionTree());
    cached->buffer = btAlignedAlloc(bytes.size(), kTreeAlignment);
    if (cached->buffer == nullptr) return nullptr;
    std::memcpy(cached->buffer, bytes.data(), bytes.size());
    // Bullet checks the buffer's size against the node counts written in it.
    cached->built = btOptimizedBvh::deSerializeInPlace(cached->buffer, static_cast<unsigned>(bytes.size()), false);
    // The game's shapes use the compact form; a tree of the other kind was not made by this game.
    if (cached->built == nullptr || !cached->built->isQuantized()) return nullptr;
    if (!treeFitsMesh(*cached->built, triangleCount)) return nullptr;
    return cached;
}

// ---- Keys and files ----------------------------------------------------------------------------------

std::string meshCollisionKey(const std::vector<glm::vec3>& vertices, const std::vector<int>& indices)
{
    const btTriangleInfoMap defaults;
    const uint32_t byteOrder = 0x01020304;
    std::string key = "mesh-collision 1\nbullet " + std::to_string(btGetVersion()) + "\nscalar " +
                      std::to_string(sizeof(btScalar)) + " pointer " + std::to_string(sizeof(void*)) + " order " +
                      hex(tvrCacheHash(bytesOf(&byteOrder, sizeof(byteOrder)))) + "\nthresholds";
    for (const btScalar threshold : {defaults.m_convexEpsilon, defaults.m_planarEpsilon,
                                     defaults.m_equalVertexThreshold, defaults.m_zeroAreaThreshold})
        key += " " + hex(tvrCacheHash(bytesOf(&threshold, sizeof(threshold))));
    key += "\nvertices " + std::to_string(vertices.size()) + " " +
           hex(tvrCacheHash(bytesOf(vertices.data(), vertices.size() * sizeof(glm::vec3))));
    key += "\nindices " + std::to_string(indices.size()) + " " +
           hex(tvrCacheHash(bytesOf(indices.data(), indices.size() * sizeof(int))));
    return key;
}

std::filesystem::path meshCollisionPath(const std::filesystem::path& folder, std::string_view key)
{
    return folder / "collision" / (hex(tvrCacheHash(key, kNameSeed)) + ".bin");
}

std::string encodeMeshCollision(std::string_view key, const btOptimizedBvh& tree, const btTriangleInfoMap& edges)
{
    const unsigned treeSize = tree.calculateSerializeBufferSize();
    void* treeBuffer = btAlignedAlloc(treeSize, kTreeAlignment);
    if (treeBuffer == nullptr) return {};
    const bool serialized = tree.serializeInPlace(treeBuffer, treeSize, false);
    std::string bytes;
    if (serialized) {
        bytes.append(kMagic, sizeof(kMagic));
        put(bytes, tvrCacheHash(key, kKeyCheckSeed));
        put(bytes, static_cast<uint32_t>(treeSize));
        put(bytes, static_cast<uint32_t>(edges.size()));
        bytes.append(static_cast<const char*>(treeBuffer), treeSize);
        for (int i = 0; i < edges.size(); ++i) {
            const btTriangleInfo& info = *edges.getAtIndex(i);
            put(bytes, EdgeRecord{edges.getKeyAtIndex(i).getUid1(),
                                  info.m_flags,
                                  {info.m_edgeV0V1Angle, info.m_edgeV1V2Angle, info.m_edgeV2V0Angle}});
        }
    }
    btAlignedFree(treeBuffer);
    return serialized ? tvrSealCacheFile(std::move(bytes)) : std::string();
}

std::optional<MeshCollision> decodeMeshCollision(std::string_view key, std::string_view bytes, int triangleCount)
{
    const std::optional<std::string_view> body = tvrUnsealCacheFile(bytes);
    if (!body) return std::nullopt;
    std::string_view rest = *body;
    char magic[8] = {};
    uint64_t keyCheck = 0;
    uint32_t treeSize = 0, edgeCount = 0;
    if (!take(rest, magic) || std::memcmp(magic, kMagic, sizeof(kMagic)) != 0) return std::nullopt;
    if (!take(rest, keyCheck) || keyCheck != tvrCacheHash(key, kKeyCheckSeed)) return std::nullopt;
    if (!take(rest, treeSize) || !take(rest, edgeCount)) return std::nullopt;
    if (rest.size() != size_t(treeSize) + size_t(edgeCount) * sizeof(EdgeRecord)) return std::nullopt;

    MeshCollision collision;
    collision.tree = CachedCollisionTree::fromBytes(rest.substr(0, treeSize), triangleCount);
    if (!collision.tree) return std::nullopt;
    rest.remove_prefix(treeSize);
    collision.edges = std::make_unique<btTriangleInfoMap>();
    for (uint32_t i = 0; i < edgeCount; ++i) {
        EdgeRecord record{};
        take(rest, record);
        btTriangleInfo info;
        info.m_flags = record.flags;
        info.m_edgeV0V1Angle = record.angles[0];
        info.m_edgeV1V2Angle = record.angles[1];
        info.m_edgeV2V0Angle = record.angles[2];
        collision.edges->insert(record.key, info);
    }
    // Two records for one triangle: not a file this game wrote.
    if (collision.edges->size() != static_cast<int>(edgeCount)) return std::nullopt;
    return collision;
}

std::optional<MeshCollision> loadMeshCollision(const std::filesystem::path& folder, std::string_view key,
                                               int triangleCount)
{
    const std::optional<std::string> bytes = tvrReadCacheFile(meshCollisionPath(folder, key));
    if (!bytes) return std::nullopt;
    return decodeMeshCollision(key, *bytes, triangleCount);
}

bool storeMeshCollision(const std::filesystem::path& folder, std::string_view key, const btOptimizedBvh& tree,
                        const btTriangleInfoMap& edges)
{
    const std::string bytes = encodeMeshCollision(key, tree, edges);
    return !bytes.empty() && tvrWriteCacheFile(meshCollisionPath(folder, key), bytes);
}
