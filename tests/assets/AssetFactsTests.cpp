// What the game relies on in the farm, the squirrel and the fur texture, read back from the
// committed files. Farm coordinates are model space: model (x, y, z) is world (z, -y, x).

#include "AssetFiles.h"

#include <stb_image.h>

#include <glm/glm.hpp>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <set>
#include <tuple>

namespace {

struct Box {
    glm::vec3 lo, hi;
};

// The ground is whatever lies flat at y = 0; everything that rises above it is an obstacle.
// Each obstacle triangle is kept as its own box, which stays tight even for long rails.
std::vector<Box> farmObstacles()
{
    std::vector<Box> boxes;
    for (const InspectPrimitive& p : committedModel("FARM0306.glb").primitives)
        for (size_t t = 0; t + 2 < p.indices.size(); t += 3) {
            Box b{glm::vec3(1e9f), glm::vec3(-1e9f)};
            for (int k = 0; k < 3; ++k) {
                b.lo = glm::min(b.lo, p.positions[p.indices[t + size_t(k)]]);
                b.hi = glm::max(b.hi, p.positions[p.indices[t + size_t(k)]]);
            }
            if (b.hi.y > 0.02f) boxes.push_back(b);
        }
    return boxes;
}

float distanceXZ(const Box& b, glm::vec2 p)
{
    float dx = std::max({b.lo.x - p.x, 0.0f, p.x - b.hi.x});
    float dz = std::max({b.lo.z - p.y, 0.0f, p.y - b.hi.z});
    return std::sqrt(dx * dx + dz * dz);
}

bool overlapsXZ(const Box& b, float x0, float x1, float z0, float z1)
{
    return b.lo.x < x1 && b.hi.x > x0 && b.lo.z < z1 && b.hi.z > z0;
}

// Longest stretch of [from, to] not covered by any of the intervals.
float longestFreeRun(std::vector<std::pair<float, float>> covered, float from, float to)
{
    std::sort(covered.begin(), covered.end());
    float best = 0.0f, cursor = from;
    for (const auto& [a, b] : covered) {
        if (a > cursor) best = std::max(best, std::min(a, to) - cursor);
        cursor = std::max(cursor, b);
        if (cursor >= to) break;
    }
    return std::max(best, to - cursor);
}

// The pen's counting box in farm-model space.
constexpr float kPenX0 = 11.0f, kPenX1 = 19.0f, kPenZ0 = -2.8f, kPenZ1 = 6.2f;

std::vector<unsigned char> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

float luminance(const unsigned char* p) { return 0.299f * p[0] + 0.587f * p[1] + 0.114f * p[2]; }

}  // namespace

TEST(Farm, GroundIsFlatAndCoversThePlayArea)
{
    glm::vec2 lo(1e9f), hi(-1e9f);
    double area = 0.0;
    glm::vec3 all0(1e9f), all1(-1e9f);
    for (const InspectPrimitive& p : committedModel("FARM0306.glb").primitives) {
        for (const glm::vec3& v : p.positions) {
            all0 = glm::min(all0, v);
            all1 = glm::max(all1, v);
        }
        for (size_t t = 0; t + 2 < p.indices.size(); t += 3) {
            glm::vec3 a = p.positions[p.indices[t]], b = p.positions[p.indices[t + 1]],
                      c = p.positions[p.indices[t + 2]];
            if (a.y != 0.0f || b.y != 0.0f || c.y != 0.0f) continue;
            glm::vec3 n = glm::cross(b - a, c - a);
            if (n.y < 0.0f) continue;  // the underside of something standing on the ground
            area += 0.5 * double(n.y);
            for (const glm::vec3& v : {a, b, c}) {
                lo = glm::min(lo, glm::vec2(v.x, v.z));
                hi = glm::max(hi, glm::vec2(v.x, v.z));
            }
        }
    }
    EXPECT_LE(lo.x, -80.0f);
    EXPECT_LE(lo.y, -80.0f);
    EXPECT_GE(hi.x, 80.0f);
    EXPECT_GE(hi.y, 80.0f);
    // No holes: the flat pieces add up to the whole rectangle they span.
    EXPECT_NEAR(area, double(hi.x - lo.x) * double(hi.y - lo.y), 1.0);
    // The shadow map's bounds come from these vertices: nothing strays far out.
    EXPECT_GE(all0.x, -85.0f);
    EXPECT_GE(all0.z, -85.0f);
    EXPECT_LE(all1.x, 85.0f);
    EXPECT_LE(all1.z, 85.0f);
}

TEST(Farm, PenIsFencedLowWithAGateWideEnoughToWalkThrough)
{
    const std::vector<Box> obstacles = farmObstacles();
    // Nothing stands inside the counting box: dropped chickens land on the ground there.
    for (const Box& b : obstacles)
        EXPECT_FALSE(overlapsXZ(b, kPenX0, kPenX1, kPenZ0, kPenZ1)) << "obstacle inside the pen";

    // The fence stands in a band just outside the box, one side at a time.
    const float near = 0.1f, far = 1.2f;
    struct Side {
        const char* name;
        float x0, x1, z0, z1;  // band
        bool alongZ;           // the side runs along z
    };
    const Side sides[] = {
        {"x = 11 side", kPenX0 - far, kPenX0 - near, kPenZ0, kPenZ1, true},
        {"x = 19 side", kPenX1 + near, kPenX1 + far, kPenZ0, kPenZ1, true},
        {"z = -2.8 side", kPenX0, kPenX1, kPenZ0 - far, kPenZ0 - near, false},
        {"z = 6.2 side", kPenX0, kPenX1, kPenZ1 + near, kPenZ1 + far, false},
    };
    float widestGap = 0.0f, blocked = 0.0f, perimeter = 0.0f;
    for (const Side& s : sides) {
        std::vector<std::pair<float, float>> covered;
        for (const Box& b : obstacles) {
            if (!overlapsXZ(b, s.x0, s.x1, s.z0, s.z1)) continue;
            // Low enough for a carried chicken to pass over.
            EXPECT_LE(b.hi.y, 1.0f) << "fence too high on the " << s.name;
            covered.push_back(s.alongZ ? std::make_pair(b.lo.z, b.hi.z) : std::make_pair(b.lo.x, b.hi.x));
        }
        float from = s.alongZ ? s.z0 : s.x0, to = s.alongZ ? s.z1 : s.x1;
        float gap = longestFreeRun(covered, from, to);
        widestGap = std::max(widestGap, gap);
        // Sum of the free runs is hard to get from the longest one, so measure coverage directly.
        float free = 0.0f;
        const int samples = 400;
        for (int i = 0; i < samples; ++i) {
            float u = from + (to - from) * (float(i) + 0.5f) / float(samples);
            bool hit = std::any_of(covered.begin(), covered.end(),
                                   [&](const auto& c) { return u >= c.first && u <= c.second; });
            if (!hit) free += (to - from) / float(samples);
        }
        blocked += (to - from) - free;
        perimeter += to - from;
    }
    EXPECT_GE(widestGap, 2.0f) << "no gate the player can walk through";
    // Apart from the gate the pen is closed: a free run elsewhere would be a second way in.
    EXPECT_GE(blocked, perimeter - widestGap - 0.5f) << "the pen fence has holes besides the gate";
}

TEST(Farm, StartPointsAreOpenGround)
{
    const std::vector<Box> obstacles = farmObstacles();
    const std::tuple<const char*, glm::vec2> starts[] = {{"player", {5.0f, 2.0f}}, {"squirrel", {-4.0f, 1.0f}}};
    for (const auto& [who, point] : starts)
        for (const Box& b : obstacles)
            EXPECT_GT(distanceXZ(b, point), 1.5f)
                << "obstacle next to the " << who << " start, at (" << b.lo.x << ", " << b.lo.z << ")";
}

TEST(Farm, SquirrelsStraightPathToThePenIsClear)
{
    // The squirrel walks straight from its start to the goal above the pen centre; a wall on
    // that line would stop it for good.
    const std::vector<Box> obstacles = farmObstacles();
    const glm::vec2 from(-4.0f, 1.0f), to(15.0f, 1.7f);
    const float halfWidth = 0.35f;
    for (int i = 0; i <= 200; ++i) {
        glm::vec2 p = glm::mix(from, to, float(i) / 200.0f);
        for (const Box& b : obstacles)
            ASSERT_GT(distanceXZ(b, p), halfWidth)
                << "obstacle on the squirrel's way at (" << p.x << ", " << p.y << ")";
    }
}

TEST(Farm, DistinctlyColouredPrimitivesAndAModestTriangleCount)
{
    const InspectModel& farm = committedModel("FARM0306.glb");
    std::set<std::tuple<float, float, float>> colours;
    size_t triangles = 0;
    for (const InspectPrimitive& p : farm.primitives) {
        colours.insert({p.baseColor.r, p.baseColor.g, p.baseColor.b});
        triangles += p.indices.size() / 3;
        EXPECT_TRUE(p.uvs.empty()) << p.material << ": the farm is drawn untextured";
    }
    EXPECT_GE(farm.primitives.size(), 8u);
    EXPECT_EQ(colours.size(), farm.primitives.size()) << "two primitives share a colour";
    EXPECT_GE(triangles, 1000u);
    EXPECT_LE(triangles, 10000u);
    // The farm is drawn without node transforms: every vertex must already sit in place.
    for (const tinygltf::Node& n : farm.gltf.nodes) {
        EXPECT_TRUE(n.translation.empty() && n.rotation.empty() && n.scale.empty() && n.matrix.empty()) << n.name;
    }
}

// Flat shading and culling both depend on this: each vertex normal is its face's normal, and
// the face is wound counter-clockwise around it.
TEST(AllModels, NormalsAreUnitAndFollowTheWinding)
{
    for (const char* file : {"FARM0306.glb", "chicken_walkcycle.glb", "squirrel.glb"}) {
        for (const InspectPrimitive& p : committedModel(file).primitives) {
            ASSERT_EQ(p.normals.size(), p.positions.size()) << file << " " << p.material;
            ASSERT_EQ(p.indices.size() % 3, 0u);
            int wrong = 0;
            for (size_t t = 0; t < p.indices.size(); t += 3) {
                glm::dvec3 a(p.positions[p.indices[t]]), b(p.positions[p.indices[t + 1]]),
                    c(p.positions[p.indices[t + 2]]);
                glm::dvec3 face = glm::cross(b - a, c - a);
                ASSERT_GT(glm::length(face), 0.0) << file << " " << p.material << ": degenerate triangle " << t / 3;
                face = glm::normalize(face);
                for (int k = 0; k < 3; ++k) {
                    glm::dvec3 n(p.normals[p.indices[t + size_t(k)]]);
                    EXPECT_NEAR(glm::length(n), 1.0, 1e-3);
                    if (glm::dot(n, face) < 0.99) ++wrong;
                }
            }
            EXPECT_EQ(wrong, 0) << file << " " << p.material << ": normals disagree with the winding";
        }
    }
}

TEST(Squirrel, OneTexturedPrimitiveOnTheGroundFacingPlusZ)
{
    const InspectModel& squirrel = committedModel("squirrel.glb");
    ASSERT_EQ(squirrel.primitives.size(), 1u) << "the game makes one physics body per primitive";
    const InspectPrimitive& p = squirrel.primitives[0];
    ASSERT_EQ(p.uvs.size(), p.positions.size());
    glm::vec3 lo(1e9f), hi(-1e9f), detail(0.0f);
    int detailCount = 0;
    for (size_t i = 0; i < p.positions.size(); ++i) {
        lo = glm::min(lo, p.positions[i]);
        hi = glm::max(hi, p.positions[i]);
        EXPECT_TRUE(p.uvs[i].x >= 0.0f && p.uvs[i].x <= 1.0f && p.uvs[i].y >= 0.0f && p.uvs[i].y <= 1.0f);
        if (p.uvs[i].y > 224.0f / 256.0f && p.uvs[i].x < 0.5f) {  // the dark patch: eyes and nose
            detail += p.positions[i];
            ++detailCount;
        }
    }
    EXPECT_NEAR(lo.y, 0.0f, 0.005f) << "feet on the ground";
    EXPECT_GT(hi.y - lo.y, 0.4f);
    EXPECT_LT(hi.y - lo.y, 0.6f);
    ASSERT_GT(detailCount, 0);
    EXPECT_GT(detail.z / float(detailCount), 0.1f) << "the face should be at +z";
}

TEST(Squirrel, FurComesFromTheSpecularGlossinessDiffuseTexture)
{
    const tinygltf::Model& m = committedModel("squirrel.glb").gltf;
    const char* ext = "KHR_materials_pbrSpecularGlossiness";
    EXPECT_NE(std::find(m.extensionsUsed.begin(), m.extensionsUsed.end(), ext), m.extensionsUsed.end());
    ASSERT_EQ(m.meshes.size(), 1u);
    int material = m.meshes[0].primitives.at(0).material;
    ASSERT_GE(material, 0);
    auto it = m.materials[size_t(material)].extensions.find(ext);
    ASSERT_NE(it, m.materials[size_t(material)].extensions.end());
    ASSERT_TRUE(it->second.Has("diffuseTexture"));
    int texture = it->second.Get("diffuseTexture").Get("index").GetNumberAsInt();
    ASSERT_TRUE(texture >= 0 && size_t(texture) < m.textures.size());
    int source = m.textures[size_t(texture)].source;
    ASSERT_TRUE(source >= 0 && size_t(source) < m.images.size());
    // The embedded picture is the very PNG the game loads beside the model.
    const tinygltf::Image& image = m.images[size_t(source)];
    ASSERT_GE(image.bufferView, 0);
    const tinygltf::BufferView& view = m.bufferViews[size_t(image.bufferView)];
    const auto& data = m.buffers[size_t(view.buffer)].data;
    std::vector<unsigned char> embedded(data.begin() + long(view.byteOffset),
                                        data.begin() + long(view.byteOffset + view.byteLength));
    EXPECT_TRUE(embedded == readFile(modelPath("squirrelImage_0.png")));
}

TEST(FurTexture, PowerOfTwoAtMost512WithALighterBellyAndVisibleStrands)
{
    std::vector<unsigned char> png = readFile(modelPath("squirrelImage_0.png"));
    int w = 0, h = 0, channels = 0;
    unsigned char* pixels = stbi_load_from_memory(png.data(), int(png.size()), &w, &h, &channels, 3);
    ASSERT_NE(pixels, nullptr) << stbi_failure_reason();
    std::unique_ptr<unsigned char, void (*)(void*)> hold(pixels, stbi_image_free);
    EXPECT_TRUE(channels == 3 || channels == 4);
    for (int size : {w, h}) {
        EXPECT_GT(size, 0);
        EXPECT_LE(size, 512);
        EXPECT_EQ(size & (size - 1), 0) << size << " is not a power of two";
    }

    // Where the squirrel's faces look down (belly) the fur it samples is lighter than where
    // they look up (back): the texture and the texture coordinates have to agree on that.
    const InspectPrimitive& p = committedModel("squirrel.glb").primitives.at(0);
    double up = 0.0, down = 0.0;
    int upCount = 0, downCount = 0;
    for (size_t i = 0; i < p.uvs.size(); ++i) {
        int x = std::clamp(int(p.uvs[i].x * float(w)), 0, w - 1), y = std::clamp(int(p.uvs[i].y * float(h)), 0, h - 1);
        float l = luminance(&pixels[size_t((y * w + x) * 3)]);
        if (p.normals[i].y > 0.7f) up += l, ++upCount;
        if (p.normals[i].y < -0.7f) down += l, ++downCount;
    }
    ASSERT_GT(upCount, 0);
    ASSERT_GT(downCount, 0);
    EXPECT_GT(down / downCount, up / upCount + 40.0);

    // Fur, not a flat fill: neighbouring texels along a row differ noticeably.
    double change = 0.0;
    for (int y = 0; y < h; ++y)
        for (int x = 1; x < w; ++x)
            change +=
                std::abs(luminance(&pixels[size_t((y * w + x) * 3)]) - luminance(&pixels[size_t((y * w + x - 1) * 3)]));
    EXPECT_GT(change / (double(w - 1) * h), 3.0);
}
