// The farm: ground, pen, red barn, farmhouse, trees, hay, props and the boundary fence.
// Model space, +y up, one unit a metre-ish. The game turns it so that model (x, y, z)
// lands at world (z, -y, x); the layout below is written in model coordinates.
//
//   pen        x 10.6 .. 19.4, z -3.2 .. 6.6, gate on the x = 10.6 side at z 0.4 .. 3.0
//              (the counting box is x 11 .. 19, z -2.8 .. 6.2: the fence stands just outside
//               it, so every chicken inside the fence touches the box and none outside does)
//   barn       x 24 .. 40, z -6 .. 6, doorway facing the pen
//   farmhouse  x -26 .. -17, z -21 .. -11, door facing the yard
//   starts     player (5, 2), squirrel (-4, 1); the squirrel walks along z ~ 1 .. 1.7 into the gate

#include "Assets.h"
#include "GltfWriter.h"
#include "MeshBuilder.h"
#include "Random.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

namespace {

enum Material {
    Grass,
    Dirt,
    BarnRed,
    Trim,
    BarnRoof,
    Wood,
    Bark,
    Leaves,
    LeavesDark,
    Crops,
    Hay,
    Stone,
    HouseWall,
    HouseRoof,
    Glass,
    Water,
    MaterialCount
};

struct MaterialInfo {
    const char* name;
    glm::vec4 colour;
};

const std::array<MaterialInfo, MaterialCount> kMaterials = {{
    {"grass", {0.36f, 0.62f, 0.24f, 1.0f}},
    {"dirt", {0.56f, 0.43f, 0.29f, 1.0f}},
    {"barn_red", {0.72f, 0.13f, 0.10f, 1.0f}},
    {"white_trim", {0.93f, 0.93f, 0.89f, 1.0f}},
    {"barn_roof", {0.30f, 0.30f, 0.34f, 1.0f}},
    {"wood", {0.58f, 0.41f, 0.24f, 1.0f}},
    {"bark", {0.36f, 0.24f, 0.14f, 1.0f}},
    {"leaves", {0.22f, 0.50f, 0.18f, 1.0f}},
    {"leaves_dark", {0.13f, 0.38f, 0.16f, 1.0f}},
    {"crops", {0.45f, 0.66f, 0.20f, 1.0f}},
    {"hay", {0.90f, 0.77f, 0.36f, 1.0f}},
    {"stone", {0.56f, 0.56f, 0.54f, 1.0f}},
    {"house_wall", {0.94f, 0.88f, 0.72f, 1.0f}},
    {"house_roof", {0.46f, 0.23f, 0.16f, 1.0f}},
    {"glass", {0.20f, 0.30f, 0.46f, 1.0f}},
    {"water", {0.22f, 0.42f, 0.72f, 1.0f}},
}};

constexpr float kGroundHalf = 84.0f;  // ground covers model x, z in [-84, 84]
constexpr float kBoundary = 70.0f;    // boundary fence: inside the play area, outside every spawn
// The faces of rail ridges and post caps fall away this steeply: more than the 45 degrees at
// which a friction of 1 still holds a resting animal, and more than the player can walk, so
// nothing comes to rest on top of a fence.
constexpr float kFenceTopDegrees = 60.0f;
constexpr float kPenX0 = 10.6f, kPenX1 = 19.4f, kPenZ0 = -3.2f, kPenZ1 = 6.6f;
constexpr float kGateZ0 = 0.4f, kGateZ1 = 3.0f;

struct Rect {
    float x0, z0, x1, z1;
    bool contains(float x, float z) const { return x > x0 && x < x1 && z > z0 && z < z1; }
};

// Bare earth: the yard in front of the barn (and its floor), the path to the house, the field.
const Rect kField = {-50.0f, 24.0f, -32.0f, 40.0f};
const Rect kDirt[] = {{6.0f, -9.0f, 41.0f, 10.0f}, {-17.0f, -17.0f, 6.0f, -15.0f}, kField};

struct Tree {
    float x, z, crown;
};
// Crowns start above 4.8 so a chicken dropped in at spawn height never ends up inside one.
const Tree kTrees[] = {
    {-30, 20, 2.4f}, {-40, 8, 2.0f},  {-45, -30, 2.6f}, {-35, -40, 2.2f}, {-15, -35, 2.5f}, {5, -30, 2.1f},
    {20, -35, 2.6f}, {45, -25, 2.3f}, {55, 0, 2.5f},    {50, 25, 2.2f},   {35, 40, 2.7f},   {15, 45, 2.3f},
    {-5, 40, 2.5f},  {-25, 45, 2.1f}, {-55, 35, 2.6f},  {-60, -5, 2.4f},  {-55, -55, 2.5f}, {60, -55, 2.3f},
    {58, 55, 2.6f},  {-20, 5, 2.2f},  {-40, -15, 1.9f}, {-46, -11, 2.1f}, {-43, -20, 2.0f},
};

struct Rock {
    float x, z, size;
};
const Rock kRocks[] = {{-10, 25, 0.9f}, {12, -20, 0.7f}, {40, -40, 1.1f},
                       {-50, 15, 0.8f}, {25, 30, 1.0f},  {-62, 50, 1.2f}};

struct Bush {
    float x, z, size;
};
const Bush kBushes[] = {{-28, -10, 0.9f}, {-27.5, -22.5, 0.8f}, {-14, -10, 0.7f}, {-30, -17, 0.9f}};

class FarmBuilder {
public:
    std::array<Mesh, MaterialCount> meshes;
    Rng rng{0xFA12'0306ull};

    void box(Material m, glm::vec3 lo, glm::vec3 hi) { addShape(meshes[m], boxShape(lo, hi), glm::mat4(1.0f)); }

    // A bar between two points with a square-ish cross-section (posts, rails, braces).
    void bar(Material m, glm::vec3 a, glm::vec3 b, float width, float depth, glm::vec3 widthHint = glm::vec3(0.0f))
    {
        addShape(meshes[m], boxShape({-0.5f, 0.0f, -0.5f}, {0.5f, 1.0f, 0.5f}),
                 alongSegment(a, b, width, depth, widthHint));
    }

    // A prism whose profile lies in the model's zy plane, running along x (the barn's gables).
    void profileAlongX(Material m, std::vector<glm::vec2> zy, float x0, float x1)
    {
        // Ry(90) takes local x to model -z and local z to model x.
        std::vector<glm::vec2> outline;
        for (const glm::vec2& p : zy) outline.push_back({-p.x, p.y});
        orient(outline);
        addShape(meshes[m], extrudeShape(outline, x0, x1), Ry(90.0f));
    }

    // A prism whose profile lies in the model's xy plane, running along z (the house's gables).
    void profileAlongZ(Material m, std::vector<glm::vec2> xy, float z0, float z1)
    {
        orient(xy);
        addShape(meshes[m], extrudeShape(xy, z0, z1), glm::mat4(1.0f));
    }

    // A roof slab under the line a→b of a profile (thickness measured below the line).
    void slabAlongX(Material m, glm::vec2 a, glm::vec2 b, float thickness, float x0, float x1)
    {
        glm::vec2 d = glm::normalize(b - a);
        glm::vec2 n(-d.y, d.x);
        if (n.y < 0.0f) n = -n;
        profileAlongX(m, {a, b, b - n * thickness, a - n * thickness}, x0, x1);
    }
    void slabAlongZ(Material m, glm::vec2 a, glm::vec2 b, float thickness, float z0, float z1)
    {
        glm::vec2 d = glm::normalize(b - a);
        glm::vec2 n(-d.y, d.x);
        if (n.y < 0.0f) n = -n;
        profileAlongZ(m, {a, b, b - n * thickness, a - n * thickness}, z0, z1);
    }

    static void orient(std::vector<glm::vec2>& outline)
    {
        float area = 0.0f;
        for (size_t i = 0; i < outline.size(); ++i) {
            const glm::vec2& p = outline[i];
            const glm::vec2& q = outline[(i + 1) % outline.size()];
            area += p.x * q.y - q.x * p.y;
        }
        if (area < 0.0f) std::reverse(outline.begin(), outline.end());
    }

    // A rail whose ridge runs from a to b (its highest line): its sides stand upright, its top
    // slopes away on both sides at kFenceTopDegrees.
    void ridgedRail(Material m, glm::vec3 a, glm::vec3 b, float depth, float height)
    {
        const float rise = depth / 2.0f * std::tan(glm::radians(kFenceTopDegrees));
        const std::vector<glm::vec2> outline = {{-depth / 2.0f, -height},
                                                {depth / 2.0f, -height},
                                                {depth / 2.0f, -rise},
                                                {0.0f, 0.0f},
                                                {-depth / 2.0f, -rise}};
        // Local z runs along the rail, local y is the up at right angles to it.
        const glm::vec3 along = glm::normalize(b - a);
        const glm::vec3 up = glm::normalize(glm::vec3(0, 1, 0) - along * along.y);
        glm::mat4 frame(1.0f);
        frame[0] = glm::vec4(glm::cross(up, along), 0.0f);
        frame[1] = glm::vec4(up, 0.0f);
        frame[2] = glm::vec4(along, 0.0f);
        frame[3] = glm::vec4(a, 1.0f);
        addShape(meshes[m], extrudeShape(outline, 0.0f, glm::length(b - a)), frame);
    }

    // A square post standing at `at` on a floor at `base` (the ground by default), its pyramid
    // cap's tip at `height`. One closed solid: a flat top hidden under the cap would still be
    // there to rest on for the physics.
    void cappedPost(Material m, glm::vec2 at, float width, float height, float base = 0.0f)
    {
        const float corner = width / 2.0f * std::sqrt(2.0f), phase = glm::radians(45.0f);
        const float capBase = height - width / 2.0f * std::tan(glm::radians(kFenceTopDegrees));
        // prismShape lists the sides, then the top face if any, then the bottom face.
        Shape post = prismShape(4, corner, corner, base, capBase, phase);
        post.erase(post.begin() + 4);
        Shape cap = prismShape(4, corner, 0.0f, capBase, height, phase);
        cap.pop_back();
        post.insert(post.end(), cap.begin(), cap.end());
        addShape(meshes[m], post, T(at.x, 0.0f, at.y));
    }

    // Posts from a to b (ground points, y ignored) joined by rails whose ridges are at the given
    // heights.
    void fence(glm::vec2 a, glm::vec2 b, float postHeight, float postWidth, const std::vector<float>& railHeights,
               float railHeight, float railDepth, float spacing)
    {
        float length = glm::length(b - a);
        int spans = std::max(1, int(std::ceil(length / spacing - 0.01f)));
        for (int i = 0; i <= spans; ++i)
            cappedPost(Wood, a + (b - a) * (float(i) / float(spans)), postWidth, postHeight);
        for (float y : railHeights) ridgedRail(Wood, {a.x, y, a.y}, {b.x, y, b.y}, railDepth, railHeight);
    }
};

void buildGround(FarmBuilder& f)
{
    // A rectilinear partition: regular lines plus the edges of the dirt patches, so grass
    // and dirt share edges and nothing overlaps (no z-fighting, no T-junctions).
    std::vector<float> xs, zs;
    for (float v = -kGroundHalf; v <= kGroundHalf + 0.001f; v += 12.0f) {
        xs.push_back(v);
        zs.push_back(v);
    }
    for (const Rect& r : kDirt) {
        xs.insert(xs.end(), {r.x0, r.x1});
        zs.insert(zs.end(), {r.z0, r.z1});
    }
    for (auto* list : {&xs, &zs}) {
        std::sort(list->begin(), list->end());
        list->erase(std::unique(list->begin(), list->end()), list->end());
    }
    // Gentle brightness variation by position, identical at shared corners.
    auto shade = [](const glm::vec3& p) {
        float v = 0.5f + 0.25f * std::sin(p.x * 0.11f + 1.3f) * std::cos(p.z * 0.09f - 0.4f) +
                  0.25f * std::sin((p.x + p.z) * 0.05f);
        float k = 0.86f + 0.14f * v;
        return glm::vec3(k, k, k);
    };
    VertexStyle style;
    style.color = shade;
    for (size_t i = 0; i + 1 < xs.size(); ++i) {
        for (size_t j = 0; j + 1 < zs.size(); ++j) {
            float cx = (xs[i] + xs[i + 1]) / 2.0f, cz = (zs[j] + zs[j + 1]) / 2.0f;
            bool dirt =
                std::any_of(std::begin(kDirt), std::end(kDirt), [&](const Rect& r) { return r.contains(cx, cz); });
            Face cell{{{xs[i], 0.0f, zs[j]},
                       {xs[i], 0.0f, zs[j + 1]},
                       {xs[i + 1], 0.0f, zs[j + 1]},
                       {xs[i + 1], 0.0f, zs[j]}}};
            addFace(f.meshes[dirt ? Dirt : Grass], cell, style);
        }
    }
}

void buildPen(FarmBuilder& f)
{
    // Low enough to lift a chicken over (the caps' tips at 0.98).
    const std::vector<float> rails = {0.35f, 0.72f};
    auto run = [&](glm::vec2 a, glm::vec2 b) { f.fence(a, b, 0.98f, 0.14f, rails, 0.09f, 0.05f, 1.6f); };
    run({kPenX0, kPenZ0}, {kPenX1, kPenZ0});
    run({kPenX1, kPenZ0}, {kPenX1, kPenZ1});
    run({kPenX1, kPenZ1}, {kPenX0, kPenZ1});
    run({kPenX0, kPenZ1}, {kPenX0, kGateZ1});
    run({kPenX0, kGateZ0}, {kPenX0, kPenZ0});
    // The gate leaf stands swung open outwards, hinged on the post at the gate's far end.
    float z = kGateZ1;
    float x1 = kPenX0 - 0.12f, x0 = x1 - 2.2f;
    f.cappedPost(Wood, {x0, z}, 0.12f, 0.95f);
    for (float y : {0.245f, 0.545f, 0.845f}) f.ridgedRail(Wood, {x0, y, z}, {x1, y, z}, 0.05f, 0.09f);
    f.ridgedRail(Wood, {x0 + 0.05f, 0.235f, z}, {x1 - 0.05f, 0.835f, z}, 0.04f, 0.07f);
}

void buildBoundary(FarmBuilder& f)
{
    // Nobody leaves the farm. A jump lifts the player's feet 1.33 at most (1.28 plus the 0.05
    // the capsule keeps off the ground) and the step height adds 0.5: 1.83. The top rail's
    // ridge is 0.6 above that, and neither the ridges nor the caps can be stood on. Every gap
    // between rails (0.34) is narrower than the player (0.6).
    const std::vector<float> rails = {0.5f, 0.98f, 1.46f, 1.94f, 2.42f};
    const float b = kBoundary;
    const glm::vec2 corners[] = {{-b, -b}, {b, -b}, {b, b}, {-b, b}};
    for (int i = 0; i < 4; ++i) f.fence(corners[i], corners[(i + 1) % 4], 2.65f, 0.22f, rails, 0.14f, 0.08f, 10.0f);
}

void buildBarn(FarmBuilder& f)
{
    const float x0 = 24.0f, x1 = 40.0f, w = 0.3f, eave = 5.5f;
    const float door = 2.0f, doorTop = 4.2f;
    // Front (gable end facing the pen) around the doorway.
    f.box(BarnRed, {x0, 0.0f, -6.0f}, {x0 + w, eave, -door});
    f.box(BarnRed, {x0, 0.0f, door}, {x0 + w, eave, 6.0f});
    f.box(BarnRed, {x0, doorTop, -door}, {x0 + w, eave, door});
    const std::vector<glm::vec2> gable = {{-6.0f, eave}, {-4.3f, 7.85f}, {0.0f, 9.45f}, {4.3f, 7.85f}, {6.0f, eave}};
    f.profileAlongX(BarnRed, gable, x0, x0 + w);
    // Back wall in one piece.
    f.profileAlongX(
        BarnRed,
        {{-6.0f, 0.0f}, {6.0f, 0.0f}, {6.0f, eave}, {4.3f, 7.85f}, {0.0f, 9.45f}, {-4.3f, 7.85f}, {-6.0f, eave}},
        x1 - w, x1);
    // Side walls.
    f.box(BarnRed, {x0 + w, 0.0f, -6.0f}, {x1 - w, eave, -6.0f + w});
    f.box(BarnRed, {x0 + w, 0.0f, 6.0f - w}, {x1 - w, eave, 6.0f});
    // Gambrel roof: steep lower slopes, shallow upper ones.
    for (float s : {-1.0f, 1.0f}) {
        f.slabAlongX(BarnRoof, {s * 6.45f, 5.3f}, {s * 4.3f, 8.05f}, 0.25f, x0 - 0.45f, x1 + 0.45f);
        f.slabAlongX(BarnRoof, {s * 4.3f, 8.0f}, {0.0f, 9.65f}, 0.25f, x0 - 0.45f, x1 + 0.45f);
    }
    // White corner boards and doorway frame.
    for (float cx : {x0 - 0.06f, x1 - 0.25f})
        for (float cz : {-6.06f, 5.75f}) f.box(Trim, {cx, 0.0f, cz}, {cx + 0.31f, eave, cz + 0.31f});
    f.box(Trim, {x0 - 0.06f, 0.0f, -door - 0.25f}, {x0 + w + 0.06f, doorTop, -door});
    f.box(Trim, {x0 - 0.06f, 0.0f, door}, {x0 + w + 0.06f, doorTop, door + 0.25f});
    f.box(Trim, {x0 - 0.06f, doorTop, -door - 0.25f}, {x0 + w + 0.06f, doorTop + 0.25f, door + 0.25f});
    // Door leaves swung open flat against the front, red with the white frame and cross.
    for (float s : {-1.0f, 1.0f}) {
        float za = s * (door + 0.3f), zb = s * (door + 2.35f);
        float lo = std::min(za, zb), hi = std::max(za, zb);
        f.box(BarnRed, {x0 - 0.2f, 0.05f, lo}, {x0 - 0.06f, doorTop - 0.05f, hi});
        float fx = x0 - 0.26f;
        f.box(Trim, {fx, 0.05f, lo}, {x0 - 0.2f, 0.3f, hi});
        f.box(Trim, {fx, doorTop - 0.3f, lo}, {x0 - 0.2f, doorTop - 0.05f, hi});
        f.box(Trim, {fx, 0.3f, lo}, {x0 - 0.2f, doorTop - 0.3f, lo + 0.22f});
        f.box(Trim, {fx, 0.3f, hi - 0.22f}, {x0 - 0.2f, doorTop - 0.3f, hi});
        f.bar(Trim, {x0 - 0.23f, 0.35f, lo + 0.2f}, {x0 - 0.23f, doorTop - 0.35f, hi - 0.2f}, 0.06f, 0.18f, {1, 0, 0});
        f.bar(Trim, {x0 - 0.23f, 0.35f, hi - 0.2f}, {x0 - 0.23f, doorTop - 0.35f, lo + 0.2f}, 0.06f, 0.18f, {1, 0, 0});
    }
    // Hay loft hatch above the doorway.
    f.box(Trim, {x0 - 0.08f, 5.9f, -1.0f}, {x0 + 0.1f, 7.7f, 1.0f});
    f.box(Glass, {x0 - 0.12f, 6.05f, -0.8f}, {x0 + 0.1f, 7.55f, 0.8f});
    // Side windows.
    for (float wx : {29.0f, 35.0f})
        for (float s : {-1.0f, 1.0f}) {
            float outer = s * 6.0f;
            f.box(Trim, {wx - 0.75f, 2.05f, std::min(outer, outer + s * 0.08f) - 0.02f},
                  {wx + 0.75f, 3.55f, std::max(outer, outer + s * 0.08f) + 0.02f});
            f.box(Glass, {wx - 0.6f, 2.2f, std::min(outer, outer + s * 0.12f) - 0.03f},
                  {wx + 0.6f, 3.4f, std::max(outer, outer + s * 0.12f) + 0.03f});
        }
    // Hay stored inside, visible through the doorway.
    f.box(Hay, {36.0f, 0.0f, -5.6f}, {39.6f, 1.4f, -2.2f});
    f.box(Hay, {37.2f, 1.4f, -5.6f}, {39.6f, 2.6f, -3.4f});
}

void buildHouse(FarmBuilder& f)
{
    const float x0 = -26.0f, x1 = -17.0f, z0 = -21.0f, z1 = -11.0f, w = 0.25f, eave = 4.6f, ridge = 7.0f;
    const float mid = (x0 + x1) / 2.0f;
    // Gable ends carry the wall and the gable in one piece.
    const std::vector<glm::vec2> gable = {{x0, 0.0f}, {x1, 0.0f}, {x1, eave}, {mid, ridge}, {x0, eave}};
    f.profileAlongZ(HouseWall, gable, z0, z0 + w);
    f.profileAlongZ(HouseWall, gable, z1 - w, z1);
    // Long walls; the door is in the one facing the yard.
    f.box(HouseWall, {x0, 0.0f, z0 + w}, {x0 + w, eave, z1 - w});
    const float doorZ0 = -16.8f, doorZ1 = -15.2f, doorTop = 2.7f;
    f.box(HouseWall, {x1 - w, 0.0f, z0 + w}, {x1, eave, doorZ0});
    f.box(HouseWall, {x1 - w, 0.0f, doorZ1}, {x1, eave, z1 - w});
    f.box(HouseWall, {x1 - w, doorTop, doorZ0}, {x1, eave, doorZ1});
    f.box(Trim, {x1 - w - 0.04f, 0.0f, doorZ0 - 0.18f}, {x1 + 0.05f, doorTop + 0.18f, doorZ0});
    f.box(Trim, {x1 - w - 0.04f, 0.0f, doorZ1}, {x1 + 0.05f, doorTop + 0.18f, doorZ1 + 0.18f});
    f.box(Trim, {x1 - w - 0.04f, doorTop, doorZ0}, {x1 + 0.05f, doorTop + 0.18f, doorZ1});
    // Roof with overhangs, and a chimney through it.
    f.slabAlongZ(HouseRoof, {x0 - 0.5f, eave - 0.3f}, {mid, ridge + 0.3f}, 0.22f, z0 - 0.4f, z1 + 0.4f);
    f.slabAlongZ(HouseRoof, {mid, ridge + 0.3f}, {x1 + 0.5f, eave - 0.3f}, 0.22f, z0 - 0.4f, z1 + 0.4f);
    f.box(Stone, {-24.2f, 4.6f, -14.4f}, {-23.2f, 8.4f, -13.4f});
    // Windows: white frames with dark panes, on both long walls and upstairs in the gables.
    auto windowX = [&](float x, float s, float zc, float yc) {
        f.box(Trim, {std::min(x, x + s * 0.06f) - 0.02f, yc - 0.62f, zc - 0.62f},
              {std::max(x, x + s * 0.06f) + 0.02f, yc + 0.62f, zc + 0.62f});
        f.box(Glass, {std::min(x, x + s * 0.1f) - 0.03f, yc - 0.48f, zc - 0.48f},
              {std::max(x, x + s * 0.1f) + 0.03f, yc + 0.48f, zc + 0.48f});
    };
    auto windowZ = [&](float z, float s, float xc, float yc) {
        f.box(Trim, {xc - 0.62f, yc - 0.62f, std::min(z, z + s * 0.06f) - 0.02f},
              {xc + 0.62f, yc + 0.62f, std::max(z, z + s * 0.06f) + 0.02f});
        f.box(Glass, {xc - 0.48f, yc - 0.48f, std::min(z, z + s * 0.1f) - 0.03f},
              {xc + 0.48f, yc + 0.48f, std::max(z, z + s * 0.1f) + 0.03f});
    };
    for (float zc : {-19.2f, -13.0f}) windowX(x1, 1.0f, zc, 1.8f);
    for (float zc : {-18.5f, -13.5f}) windowX(x0, -1.0f, zc, 1.8f);
    windowZ(z0, -1.0f, mid, 4.9f);
    windowZ(z1, 1.0f, mid, 4.9f);
    windowZ(z0, -1.0f, mid, 1.8f);
    windowZ(z1, 1.0f, mid, 1.8f);
}

void buildDeck(FarmBuilder& f)
{
    // A low lookout deck: 0.3 risers, well under the player's step height.
    f.box(Wood, {-2.0f, 0.0f, -12.0f}, {2.0f, 1.2f, -8.0f});
    for (int i = 0; i < 3; ++i) {
        float h = 0.9f - 0.3f * float(i);
        f.box(Wood, {-1.0f, 0.0f, -8.0f + 0.4f * float(i)}, {1.0f, h, -7.6f + 0.4f * float(i)});
    }
    // Railing on the three other sides, capped and ridged like the fences: a hen dropped on it
    // slides off instead of perching.
    const std::vector<float> rails = {1.7f, 2.15f};
    auto run = [&](glm::vec2 a, glm::vec2 b) {
        const float deckTop = 1.2f, postTip = 2.2f;
        float length = glm::length(b - a);
        int spans = std::max(1, int(std::ceil(length / 2.0f)));
        for (int i = 0; i <= spans; ++i)
            f.cappedPost(Wood, a + (b - a) * (float(i) / float(spans)), 0.12f, postTip, deckTop);
        for (float y : rails) f.ridgedRail(Wood, {a.x, y, a.y}, {b.x, y, b.y}, 0.05f, 0.08f);
    };
    run({-1.9f, -8.1f}, {-1.9f, -11.9f});
    run({-1.9f, -11.9f}, {1.9f, -11.9f});
    run({1.9f, -11.9f}, {1.9f, -8.1f});
}

void buildHay(FarmBuilder& f)
{
    // Square bales stacked into a stair beside the barn, 0.45 per step.
    const float z0 = 6.3f, z1 = 7.1f, h = 0.45f;
    for (int column = 0; column < 3; ++column) {
        float x = 26.0f + 1.2f * float(column);
        for (int level = 0; level <= column; ++level)
            f.box(Hay, {x + 0.02f, h * float(level), z0}, {x + 1.18f, h * float(level + 1), z1});
    }
    // Round bales lying on their sides.
    const glm::vec3 round[] = {{32.0f, 0.0f, 8.8f}, {34.6f, 0.0f, 8.9f}, {44.0f, 0.0f, -3.0f}, {44.5f, 0.0f, -0.3f}};
    for (const glm::vec3& p : round) {
        const float r = 0.75f;
        addShape(f.meshes[Hay], prismShape(12, r, r, -0.6f, 0.6f), T(p.x, r, p.z) * Rx(90.0f));
    }
}

void buildTrees(FarmBuilder& f)
{
    int index = 0;
    for (const Tree& t : kTrees) {
        Material leaves = index++ % 3 == 1 ? LeavesDark : Leaves;
        // Lowest leaf at 5: a chicken spawned at 4 (half a unit tall) never starts inside a crown.
        float crownY = 5.0f + t.crown * 0.85f * 1.1f;
        addShape(f.meshes[Bark], prismShape(6, 0.4f, 0.26f, 0.0f, crownY + 0.5f, f.rng.range(0.0f, 1.0f)),
                 T(t.x, 0.0f, t.z));
        float turn = f.rng.range(0.0f, 360.0f);
        addShape(f.meshes[leaves], icosphereShape(1, &f.rng, 0.1f),
                 T(t.x, crownY, t.z) * Ry(turn) * S(t.crown, t.crown * 0.85f, t.crown));
        // Two smaller clumps hanging off the sides make the crown less of a ball.
        for (int k = 0; k < 2; ++k) {
            float a = glm::radians(turn + 180.0f * float(k) + f.rng.range(-40.0f, 40.0f));
            float r = t.crown * f.rng.range(0.5f, 0.65f);
            glm::vec3 c(t.x + std::cos(a) * t.crown * 0.8f, crownY + f.rng.range(-0.2f, 0.5f),
                        t.z + std::sin(a) * t.crown * 0.8f);
            c.y = std::max(c.y, 5.0f + r * 0.8f * 1.15f);
            addShape(f.meshes[leaves], icosphereShape(0, &f.rng, 0.15f), T(c) * S(r, r * 0.8f, r));
        }
    }
    for (const Bush& b : kBushes) {
        Shape bush = icosphereShape(1, &f.rng, 0.12f);
        addShape(f.meshes[Leaves], bush, T(b.x, b.size * 0.5f, b.z) * S(b.size * 1.2f, b.size * 0.8f, b.size));
    }
}

void buildField(FarmBuilder& f)
{
    // Ridged rows of young crops on the bare field, running along x.
    const std::vector<glm::vec2> ridge = {{-0.4f, 0.0f}, {0.4f, 0.0f}, {0.12f, 0.42f}, {-0.12f, 0.42f}};
    for (float z = kField.z0 + 1.5f; z < kField.z1 - 1.0f; z += 2.0f) {
        // Ry(-90) takes local z to model -x and local x to model z.
        addShape(f.meshes[Crops], extrudeShape(ridge, -kField.x1 + 1.0f, -kField.x0 - 1.0f),
                 T(0.0f, 0.0f, z) * Ry(-90.0f));
    }
}

void buildPond(FarmBuilder& f)
{
    // Water sits a few centimetres proud of the grass, its bottom hidden below ground.
    const float px = 28.0f, pz = -48.0f;
    addShape(f.meshes[Water], prismShape(16, 1.0f, 1.0f, -0.2f, 0.05f), T(px, 0.0f, pz) * S(6.0f, 1.0f, 4.5f));
    for (int i = 0; i < 9; ++i) {
        float a = glm::radians(40.0f * float(i) + f.rng.range(-12.0f, 12.0f));
        float size = f.rng.range(0.35f, 0.6f);
        glm::vec3 c(px + std::cos(a) * 6.2f, size * 0.15f, pz + std::sin(a) * 4.7f);
        addShape(f.meshes[Stone], icosphereShape(0, &f.rng, 0.2f), T(c) * S(size * 1.2f, size * 0.6f, size));
    }
}

void buildProps(FarmBuilder& f)
{
    for (const Rock& r : kRocks) {
        Shape rock = icosphereShape(0, &f.rng, 0.2f);
        addShape(f.meshes[Stone], rock,
                 T(r.x, r.size * 0.2f, r.z) * Ry(f.rng.range(0.0f, 360.0f)) * S(r.size * 1.3f, r.size * 0.6f, r.size));
    }
    // Well beside the house: stone ring, dark water, two posts and a little roof.
    const float wx = -11.0f, wz = -25.0f;
    addShape(f.meshes[Stone], prismShape(10, 1.0f, 1.0f, 0.0f, 0.85f), T(wx, 0.0f, wz));
    addShape(f.meshes[Water], prismShape(10, 0.8f, 0.8f, 0.85f, 0.88f), T(wx, 0.0f, wz));
    for (float s : {-1.0f, 1.0f})
        f.box(Wood, {wx - 0.08f, 0.85f, wz + s * 0.9f - 0.08f}, {wx + 0.08f, 2.5f, wz + s * 0.9f + 0.08f});
    f.bar(Wood, {wx, 2.2f, wz - 1.0f}, {wx, 2.2f, wz + 1.0f}, 0.1f, 0.1f);
    f.slabAlongZ(HouseRoof, {wx - 0.9f, 2.45f}, {wx, 3.1f}, 0.1f, wz - 1.2f, wz + 1.2f);
    f.slabAlongZ(HouseRoof, {wx, 3.1f}, {wx + 0.9f, 2.45f}, 0.1f, wz - 1.2f, wz + 1.2f);
    // Water trough between the pen and the barn.
    f.box(Wood, {20.5f, 0.0f, -2.5f}, {21.3f, 0.5f, 0.5f});
    f.box(Water, {20.58f, 0.5f, -2.42f}, {21.22f, 0.53f, 0.42f});
    // Hand cart near the yard's corner.
    const float cx = 43.5f, cz = 13.0f;
    f.box(Wood, {cx - 1.5f, 0.7f, cz - 0.9f}, {cx + 1.5f, 0.85f, cz + 0.9f});
    for (float s : {-1.0f, 1.0f})
        f.box(Wood, {cx - 1.5f, 0.85f, cz + s * 0.85f - 0.05f}, {cx + 1.5f, 1.3f, cz + s * 0.85f + 0.05f});
    f.box(Wood, {cx + 1.4f, 0.85f, cz - 0.8f}, {cx + 1.5f, 1.3f, cz + 0.8f});
    for (float s : {-1.0f, 1.0f}) {
        addShape(f.meshes[Bark], prismShape(12, 0.6f, 0.6f, -0.08f, 0.08f), T(cx, 0.6f, cz + s * 1.0f) * Rx(90.0f));
        f.bar(Wood, {cx - 1.5f, 0.75f, cz + s * 0.5f}, {cx - 3.2f, 0.05f, cz + s * 0.4f}, 0.1f, 0.1f);
    }
}

}  // namespace

Bytes buildFarm()
{
    FarmBuilder f;
    buildGround(f);
    buildPen(f);
    buildBoundary(f);
    buildBarn(f);
    buildHouse(f);
    buildDeck(f);
    buildHay(f);
    buildTrees(f);
    buildField(f);
    buildPond(f);
    buildProps(f);

    GltfWriter w;
    tinygltf::Mesh mesh;
    mesh.name = "Farm";
    for (int m = 0; m < MaterialCount; ++m) {
        if (f.meshes[size_t(m)].positions.empty()) continue;
        int material = w.addMaterial(kMaterials[size_t(m)].name, kMaterials[size_t(m)].colour);
        w.addPrimitive(mesh, f.meshes[size_t(m)], material);
    }
    w.model.meshes.push_back(mesh);
    tinygltf::Node node;
    node.name = "Farm";
    node.mesh = 0;
    tinygltf::Scene scene;
    scene.name = "Farm";
    scene.nodes = {w.addNode(node)};
    w.model.scenes.push_back(scene);
    return w.glb();
}
