// Meshes, materials and textures from small glTF files built in the tests themselves.
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>

#include <gtest/gtest.h>
#include <stb_image_write.h>

#include "ModelTestSupport.h"
#include "model/Skeleton.h"

using namespace modeltest;
using glbtest::GlbBuilder;
using glbtest::json;
using glbtest::kByte;
using glbtest::kFloat;
using glbtest::kInt;
using glbtest::kShort;

namespace {

// A w x h PNG whose pixel (x, y) is (x, y, 7, 255).
std::vector<uint8_t> makePng(int w, int h)
{
    std::vector<uint8_t> rgba;
    // Coordinates are stored in one byte each, so they stay unique up to 256 pixels a side; the
    // tests need 4 at most.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) rgba.insert(rgba.end(), {uint8_t(x), uint8_t(y), 7, 255});
    std::vector<uint8_t> png;
    stbi_write_png_to_func(
        [](void* context, void* data, int size) {
            // stb hands the encoded file over through this callback, with the context pointer
            // given below. Appending keeps the result right even if it arrives in several pieces.
            auto& out = *static_cast<std::vector<uint8_t>*>(context);
            out.insert(out.end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
        },
        &png, w, h, 4, rgba.data(), w * 4);
    return png;
}

// A quad whose material uses image bytes (embedded through a buffer view) as base colour.
GlbBuilder quadWithImage(const std::vector<uint8_t>& imageBytes, const std::string& mimeType = "image/png")
{
    // The quad comes first and takes views and accessors 0 to 2, so the image's view is number 3.
    // Tests that expect exact accessor or view numbers in a message depend on this order.
    GlbBuilder b;
    json primitive = glbtest::quadPrimitive(b);
    const size_t offset = b.addValues(imageBytes);
    const int view = b.addView(offset, imageBytes.size());
    // The chain the loader has to follow: material 0 names texture 0, which names image 0, which
    // names the view with the bytes.
    b.push("images", {{"bufferView", view}, {"mimeType", mimeType}});
    b.push("textures", {{"source", 0}});
    b.push("materials", {{"pbrMetallicRoughness", {{"baseColorTexture", {{"index", 0}}}}}});
    primitive["material"] = 0;
    b.addMeshNode(json::array({primitive}));
    return b;
}

// The same triangle is stored in both layouts and must come out the same, which shows that
// byteStride and byteOffset are honoured.
TEST(ModelLoader, ReadsAttributesTightlyPackedAndInterleaved)
{
    // Interleaved: position (12 bytes), normal (12), uv (8) per vertex, byteStride 32.
    for (const bool interleaved : {false, true}) {
        SCOPED_TRACE(interleaved ? "interleaved" : "tightly packed");
        const std::vector<float> positions = {0, 0, 0, 1, 0, 0, 0, 2, 0};
        // Lengths 2, 3 and 4, so the unit normals expected below can only come from the loader
        // normalising them.
        const std::vector<float> normals = {0, 0, 2, 0, 3, 0, 4, 0, 0};  // stored unnormalised
        const std::vector<float> uvs = {0, 0, 1, 0, 0.5f, 1};
        GlbBuilder b;
        json attributes;
        if (interleaved) {
            std::vector<float> packed;
            for (int i = 0; i < 3; ++i) {
                packed.insert(packed.end(), positions.begin() + 3 * i, positions.begin() + 3 * i + 3);
                packed.insert(packed.end(), normals.begin() + 3 * i, normals.begin() + 3 * i + 3);
                packed.insert(packed.end(), uvs.begin() + 2 * i, uvs.begin() + 2 * i + 2);
            }
            // Eight floats per vertex make 12 + 12 + 8 = 32 bytes, 96 for all three. The accessors
            // share this view and differ only in where they start: 0, 12 and 24.
            const int view = b.addView(b.addValues(packed), packed.size() * 4, 32);
            attributes = {{"POSITION", b.addAccessor(view, kFloat, 3, "VEC3")},
                          {"NORMAL", b.addAccessor(view, kFloat, 3, "VEC3", 12)},
                          {"TEXCOORD_0", b.addAccessor(view, kFloat, 3, "VEC2", 24)}};
        } else {
            attributes = {
                {"POSITION", b.addVec3(positions)}, {"NORMAL", b.addVec3(normals)}, {"TEXCOORD_0", b.addVec2(uvs)}};
        }
        b.addMeshNode(json::array(
            {{{"attributes", attributes}, {"indices", b.addData(std::vector<uint32_t>{0, 1, 2}, kInt, 3, "SCALAR")}}}));
        TempDir dir;
        const Loaded loaded = loadBuilt(b, dir);
        ASSERT_TRUE(loaded.ok) << loaded.err;
        EXPECT_EQ(loaded.err, "");
        ASSERT_EQ(loaded.geometries.size(), 1u);
        const GeometryData& g = loaded.geometries[0];
        EXPECT_EQ(g.positions, (std::vector<glm::vec3>{{0, 0, 0}, {1, 0, 0}, {0, 2, 0}}));
        EXPECT_EQ(g.normals, (std::vector<glm::vec3>{{0, 0, 1}, {0, 1, 0}, {1, 0, 0}}));
        EXPECT_EQ(g.texCoords, (std::vector<glm::vec2>{{0, 0}, {1, 0}, {0.5f, 1}}));
        EXPECT_EQ(g.indices, (std::vector<uint32_t>{0, 1, 2}));
        // -1 stands for no texture; with no material the colour factor is white.
        EXPECT_EQ(g.textureIndex, -1);
        EXPECT_EQ(g.baseColorFactor, glm::vec4(1.0f));
        EXPECT_TRUE(g.jointIndices.empty());
        EXPECT_TRUE(g.jointWeights.empty());
    }
}

// The quad has positions, normals and indices only. The loader fills the other lists to the vertex
// count, so a reader can index them all alike.
TEST(ModelLoader, FillsMissingTexCoordsAndColours)
{
    GlbBuilder b;
    b.addMeshNode(json::array({glbtest::quadPrimitive(b)}));
    TempDir dir;
    const Loaded loaded = loadBuilt(b, dir);
    ASSERT_TRUE(loaded.ok);
    const GeometryData& g = loaded.geometries.at(0);
    EXPECT_EQ(g.texCoords, std::vector<glm::vec2>(4, glm::vec2(0.0f)));
    EXPECT_EQ(g.colors, std::vector<glm::vec3>(4, glm::vec3(1.0f)));
    EXPECT_EQ(g.normals, std::vector<glm::vec3>(4, glm::vec3(0, 0, 1)));
}

// A flat normal belongs to a triangle, not to a vertex, so shared vertices have to be split: 4
// vertices and 6 indices become 6 vertices.
TEST(ModelLoader, PrimitiveWithoutNormalsGetsFlatNormalsPerTriangle)
{
    // Two triangles that share the edge A-C but face different ways: A B C faces +z, A C D faces +x.
    // Every vertex carries its own texture coordinate, colour and joint weights, so the copies can be
    // told apart.
    GlbBuilder b;
    // The vertices A, B, C and D, in that order.
    const int positions = b.addVec3({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1});
    const int uvs = b.addVec2({0, 0, 1, 0, 2, 0, 3, 0});
    const int colours = b.addVec3({0.1f, 0, 0, 0.2f, 0, 0, 0.3f, 0, 0, 0.4f, 0, 0});
    // Vertex i puts its whole weight in slot i, so a copy shows which vertex it came from, and
    // normalising the weights changes nothing.
    const int weights = b.addVec4({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    const int indices = b.addData(std::vector<uint16_t>{0, 1, 2, 0, 2, 3}, kShort, 6, "SCALAR");
    b.addMeshNode(json::array(
        {{{"attributes", {{"POSITION", positions}, {"TEXCOORD_0", uvs}, {"COLOR_0", colours}, {"WEIGHTS_0", weights}}},
          {"indices", indices}}}));
    TempDir dir;
    const Loaded loaded = loadBuilt(b, dir);
    ASSERT_TRUE(loaded.ok) << loaded.err;
    EXPECT_EQ(loaded.err, "");
    ASSERT_EQ(loaded.geometries.size(), 1u);
    const GeometryData& g = loaded.geometries[0];
    const glm::vec3 a(0, 0, 0), bx(1, 0, 0), c(0, 1, 0), d(0, 0, 1);
    // A and C occur twice, once for each triangle that uses them.
    EXPECT_EQ(g.positions, (std::vector<glm::vec3>{a, bx, c, a, c, d}));
    // The points double as directions. For A B C, (1, 0, 0) x (0, 1, 0) = (0, 0, 1), which is d;
    // for A C D, (0, 1, 0) x (0, 0, 1) = (1, 0, 0), which is bx.
    EXPECT_EQ(g.normals, (std::vector<glm::vec3>{d, d, d, bx, bx, bx}));
    EXPECT_EQ(g.indices, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(g.texCoords, (std::vector<glm::vec2>{{0, 0}, {1, 0}, {2, 0}, {0, 0}, {2, 0}, {3, 0}}));
    ASSERT_EQ(g.colors.size(), 6u);
    // Vertex 4 is the second copy of C and must carry C's colour along.
    EXPECT_EQ(g.colors[4], glm::vec3(0.3f, 0, 0));
    EXPECT_EQ(g.jointWeights, (std::vector<glm::vec4>{
                                  {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}));
}

TEST(ModelLoader, ReadsColoursSkippingTheFourthComponent)
{
    GlbBuilder b;
    json primitive = glbtest::quadPrimitive(b);
    // Four floats a colour, with 0.5 as the last. A reader that stepped by three floats would let
    // a 0.5 slip into the colours from the second vertex on.
    primitive["attributes"]["COLOR_0"] = b.addVec4({1, 0, 0, 0.5f, 0, 1, 0, 0.5f, 0, 0, 1, 0.5f, 1, 1, 0, 0.5f});
    b.addMeshNode(json::array({primitive}));
    TempDir dir;
    const Loaded loaded = loadBuilt(b, dir);
    EXPECT_EQ(loaded.geometries.at(0).colors, (std::vector<glm::vec3>{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}}));
}

// Byte, short and int indices all have to be widened to the same 32-bit list.
TEST(ModelLoader, IndexWidthsGiveTheSameIndices)
{
    const std::vector<uint32_t> expected = {0, 1, 2, 2, 3, 0};
    struct Case {
        int componentType;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({kByte, {0, 1, 2, 2, 3, 0}});
    for (const int type : {kShort, kInt}) {
        Case c{type, {}};
        for (const uint32_t index : expected) {
            const uint16_t narrow = static_cast<uint16_t>(index);
            // Copies the index as it lies in memory. glTF data is little-endian, so this relies on
            // the tests running on a little-endian machine.
            const uint8_t* bytes =
                type == kShort ? reinterpret_cast<const uint8_t*>(&narrow) : reinterpret_cast<const uint8_t*>(&index);
            c.bytes.insert(c.bytes.end(), bytes, bytes + (type == kShort ? 2 : 4));
        }
        cases.push_back(c);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.componentType);
        GlbBuilder b;
        json primitive = glbtest::quadPrimitive(b);
        // The data is handed over as raw bytes, so the count must be the number of indices, not of
        // bytes.
        primitive["indices"] = b.addData(c.bytes, c.componentType, expected.size(), "SCALAR");
        b.addMeshNode(json::array({primitive}));
        TempDir dir;
        const Loaded loaded = loadBuilt(b, dir);
        EXPECT_EQ(loaded.err, "");
        EXPECT_EQ(loaded.geometries.at(0).indices, expected);
    }
}

// With no indices the vertices are taken in order, three to a triangle.
TEST(ModelLoader, PrimitiveWithoutIndicesIsAPlainTriangleList)
{
    // Seven vertices: two whole triangles, and one vertex that belongs to none.
    GlbBuilder b;
    const int positions = b.addVec3({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 0, 1, 0, 1, 1, 1, 0, 1, 5, 5, 5});
    b.addMeshNode(json::array({{{"attributes", {{"POSITION", positions}}}}}));
    TempDir dir;
    const Loaded loaded = loadBuilt(b, dir);
    ASSERT_TRUE(loaded.ok);
    EXPECT_EQ(loaded.err, "");
    ASSERT_EQ(loaded.geometries.size(), 1u);
    // Without normals either, each triangle already has vertices of its own: the order stays.
    EXPECT_EQ(loaded.geometries[0].indices, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5}));
    // The seventh vertex, (5, 5, 5), is gone along with its incomplete triangle.
    EXPECT_EQ(loaded.geometries[0].positions.size(), 6u);
    // The second triangle has the edges (0, 1, 0) and (1, 0, 0) from its first corner; their cross
    // product is (0, 0, -1).
    EXPECT_EQ(loaded.geometries[0].normals[3], glm::vec3(0, 0, -1));
}

// Whatever leaves a primitive nothing to draw skips it with one line, before its material adds
// a texture; the file's other primitives still load.
TEST(ModelLoader, PrimitivesLeftWithoutTrianglesAreSkippedWithOneLine)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        // Gets the builder too, because most cases add new data before pointing the primitive at
        // it.
        std::function<void(GlbBuilder&, json&)> spoil;
        const char* reason;
        size_t extraLines;  // the loader's per-element lines printed before ours
    };
    const std::vector<Case> cases = {
        {"every index past the vertices",
         [](GlbBuilder& b, json& p) {
             // The triangles are 0 1 4 and 5 6 7. Each names at least one vertex past the last
             // valid index, 3, so none is left.
             p["indices"] = b.addData(std::vector<uint16_t>{0, 1, 4, 5, 6, 7}, kShort, 6, "SCALAR");
         },
         "all 2 of its triangles name vertices past its 4", 0},
        {"two vertices",
         [](GlbBuilder& b, json& p) {
             // The quad's indices go too, so that the vertex count itself is what rules the
             // primitive out.
             p["attributes"]["POSITION"] = b.addVec3({0, 0, 0, 1, 0, 0});
             p.erase("indices");
         },
         "it has fewer than 3 vertices", 0},
        {"a NaN position",
         [nan](GlbBuilder& b, json& p) {
             // The eighth number is the y of vertex 2; one bad component is enough to reject the
             // whole primitive.
             p["attributes"]["POSITION"] = b.addVec3({0, 0, 0, 1, 0, 0, 1, nan, 0, 0, 1, 0});
         },
         "the position of vertex 2 is not finite", 0},
        {"an infinite position",
         [infinity](GlbBuilder& b, json& p) {
             p["attributes"]["POSITION"] = b.addVec3({-infinity, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0});
         },
         "the position of vertex 0 is not finite", 0},
        {"no positions", [](GlbBuilder&, json& p) { p["attributes"].erase("POSITION"); },
         "it has no POSITION attribute", 0},
        {"unreadable positions", [](GlbBuilder&, json& p) { p["attributes"]["POSITION"] = 77; },
         "its positions cannot be read: accessor 77 does not exist", 0},
        {"indices past their view",
         [](GlbBuilder& b, json& p) {
             // The view holds three shorts, 6 bytes, but the accessor claims six, 12 bytes. The
             // quad took accessors 0 to 2 and the image view 3, so these become accessor 3 and
             // view 4 in the message.
             p["indices"] =
                 b.addAccessor(b.addView(b.addValues(std::vector<uint16_t>{0, 1, 2}), 6), kShort, 6, "SCALAR");
         },
         "its indices cannot be read: accessor 3 runs past the end of buffer view 4", 0},
        {"two indices",
         [](GlbBuilder& b, json& p) {
             p["indices"] = b.addData(std::vector<uint16_t>{0, 1}, kShort, 2, "SCALAR");
         },
         "its indices form no whole triangle", 0},
        {"float indices",
         [](GlbBuilder& b, json& p) {
             // Floats are no index type. The loader prints a line for each of the three elements
             // and is then left with no indices.
             p["indices"] = b.addData(std::vector<float>{0, 1, 2}, kFloat, 3, "SCALAR");
         },
         "its indices form no whole triangle", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The bad primitive has a textured material, so a texture added before the primitive was
        // rejected would show up at the end.
        GlbBuilder b = quadWithImage(makePng(2, 2));
        // A reference into the document. The spoilers only add to other arrays, which leaves it
        // valid; the push_back to primitives below may move the elements, so it must not be used
        // after that.
        json& spoiled = b.doc["meshes"][0]["primitives"][0];
        c.spoil(b, spoiled);
        json good = glbtest::quadPrimitive(b);
        // Shifted to x = 7, so that the first position tells which of the two primitives was kept.
        // It has no material and so adds no texture of its own.
        good["attributes"]["POSITION"] = b.addVec3({7, 0, 0, 8, 0, 0, 8, 1, 0, 7, 1, 0});
        b.doc["meshes"][0]["primitives"].push_back(good);
        TempDir dir;
        const Loaded loaded = loadBuilt(b, dir);
        ASSERT_TRUE(loaded.ok) << loaded.err;
        // Counts line ends: one for the skipped primitive plus the lines printed per element.
        EXPECT_EQ(countOf(loaded.err, "\n"), 1u + c.extraLines) << loaded.err;
        EXPECT_NE(loaded.err.find("Error: Skipping primitive 0 of mesh 0 \"\" in " + (dir.path / "model.glb").string() +
                                  ": " + c.reason + "\n"),
                  std::string::npos)
            << loaded.err;
        // Only the skipped primitive names a texture, so the list must stay empty.
        EXPECT_TRUE(loaded.textures.empty());
        ASSERT_EQ(loaded.geometries.size(), 1u);
        EXPECT_EQ(loaded.geometries[0].positions.front(), glm::vec3(7, 0, 0));
    }
}

// Each node that shows a mesh yields its own geometry, and the positions stay as stored in the
// mesh.
TEST(ModelLoader, MeshUsedByTwoNodesIsReadTwiceWithoutNodeTransforms)
{
    GlbBuilder b;
    b.addMeshNode(json::array({glbtest::quadPrimitive(b)}));
    b.push("nodes", {{"mesh", 0}, {"translation", {10, 0, 0}}});
    // A third geometry would mean the loader walks the meshes rather than the nodes.
    b.push("meshes", {{"primitives", json::array({glbtest::quadPrimitive(b)})}});  // used by no node
    TempDir dir;
    const Loaded loaded = loadBuilt(b, dir);
    ASSERT_EQ(loaded.geometries.size(), 2u);
    EXPECT_EQ(loaded.geometries[0].positions, loaded.geometries[1].positions);
    // With the node's translation applied this would be (11, 0, 0).
    EXPECT_EQ(loaded.geometries[1].positions[1], glm::vec3(1, 0, 0));
}

// The extension is compared case by case and only from the last dot on. None of these files
// exists, yet the extension is the only thing reported, so it is checked before the file is
// opened.
TEST(ModelLoader, RejectsExtensionsOtherThanLowerCaseGltfAndGlbAndReleasesTheSkin)
{
    for (const std::string name : {"model.GLB", "model.gltf.bak", "model"}) {
        SCOPED_TRACE(name);
        Loaded loaded;
        // Filled in beforehand, as if from an earlier model, so that a failed load can be seen to
        // clear both.
        loaded.model.skeleton = std::make_shared<RuzAdorirUzizoz::Armature::Skeleton>();
        loaded.model.animations = std::make_shared<RuzAdorirUzizoz::SkeletalAnimations>();
        loadInto(loaded, name);
        EXPECT_FALSE(loaded.ok);
        const size_t dot = name.find_last_of('.');
        // The message ends in ".GLB", ".bak" or, for a name without a dot, nothing.
        EXPECT_EQ(loaded.err,
                  "Error: Unsupported file format: " + (dot == std::string::npos ? "" : name.substr(dot)) + "\n");
        EXPECT_EQ(loaded.model.skeleton, nullptr);
        EXPECT_EQ(loaded.model.animations, nullptr);
    }
}

TEST(ModelLoader, FilesTinygltfCannotParseFailWithItsMessage)
{
    TempDir dir;
    std::ofstream(dir.path / "garbage.glb") << "this is not a glTF binary file at all";
    // Creates the file and closes it at once, leaving it empty.
    std::ofstream(dir.path / "empty.glb");
    std::ofstream(dir.path / "broken.gltf") << "{ \"asset\": ";
    // Deep enough to overflow the stack of a recursive JSON reader.
    std::ofstream(dir.path / "deep.gltf") << "{\"asset\":{\"version\":\"2.0\"},\"extras\":" << std::string(300000, '[')
                                          << std::string(300000, ']') << "}";
    GlbBuilder deep;
    deep.doc["extras"] = json::array();
    // Builds 300 more arrays, each the only element of the one before. Nothing is added beside an
    // element once inner points at it, so the pointer stays valid.
    json* inner = &deep.doc["extras"];
    for (int i = 0; i < 300; ++i) inner = &((*inner)[0] = json::array());
    // Goes through the builder, so the header and chunk lengths are right and the nesting is all
    // that can make the load fail.
    deep.write(dir.path / "deep.glb");
    for (const char* name : {"garbage.glb", "empty.glb", "broken.gltf", "missing.glb", "deep.gltf", "deep.glb"}) {
        SCOPED_TRACE(name);
        const Loaded loaded = load(dir.path / name);
        EXPECT_FALSE(loaded.ok);
        // A search that may only match at position 0, which makes it a test for the prefix.
        EXPECT_EQ(loaded.err.rfind("GLTF Error: ", 0), 0u) << loaded.err;
        EXPECT_TRUE(loaded.geometries.empty());
    }
    EXPECT_NE(load(dir.path / "missing.glb").err.find("File not found : " + (dir.path / "missing.glb").string()),
              std::string::npos);
}

// Calls loadModel with a relative path instead of a file in a temporary folder. The message has to
// name the path as the caller gave it.
TEST(ModelLoader, AModelTheAssetSearchCannotFindIsReportedAsNotFound)
{
    ModelData model;
    std::vector<GeometryData> geometries;
    std::vector<TextureData> textures;
    testing::internal::CaptureStderr();
    const bool ok = loadModel(model, "assets/models/no_such_model.glb", geometries, textures);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(ok);
    EXPECT_EQ(err, "GLTF Error: File not found : assets/models/no_such_model.glb\n");
}

// The joint list must end up as long as the position list, because both are indexed by vertex.
TEST(ModelLoader, JointsBeyondThePositionsAreDroppedAndFewerArePadded)
{
    struct Case {
        size_t jointElements;
        size_t mismatchLines;
    };
    // Six elements for four vertices are cut to four and reported with two lines; four fit; three
    // are padded to four without a message.
    for (const Case c : {Case{6, 2}, Case{4, 0}, Case{3, 0}}) {
        SCOPED_TRACE(c.jointElements);
        GlbBuilder b;
        json primitive = glbtest::quadPrimitive(b);
        std::vector<uint8_t> joints;
        for (size_t i = 0; i < c.jointElements; ++i) joints.insert(joints.end(), {0, 0, 0, 0});
        primitive["attributes"]["JOINTS_0"] = b.addData(joints, kByte, c.jointElements, "VEC4");
        b.addMeshNode(json::array({primitive}));
        TempDir dir;
        const Loaded loaded = loadBuilt(b, dir);
        EXPECT_EQ(countOf(loaded.err, "Mismatch in geometry data sizes!\n"), c.mismatchLines);
        EXPECT_EQ(loaded.geometries.at(0).jointIndices.size(), 4u);
    }
}

// Weights are scaled so that they add up to 1, whatever type they are stored in.
TEST(ModelLoader, WeightsAreNormalisedPerComponentType)
{
    struct Case {
        const char* name;
        int componentType;
        std::vector<uint8_t> bytes;
        glm::vec4 expected;
    };
    // Gives the raw bytes of the floats, so that each case can hold its data in the same form.
    const auto floats = [](std::vector<float> v) {
        std::vector<uint8_t> bytes(v.size() * 4);
        std::memcpy(bytes.data(), v.data(), bytes.size());
        return bytes;
    };
    // Worked: 0.2 and 0.2 add up to 0.4, so each becomes 0.5. Two full shorts read as 1 and 1 and
    // are halved. All zeros stay zero, since dividing by their sum would give NaN. Type 5125 is
    // not accepted for weights, so its ones come out as zeros.
    const std::vector<Case> cases = {
        {"float pair", kFloat, floats({0.2f, 0.2f, 0, 0}), {0.5f, 0.5f, 0, 0}},
        {"float zero", kFloat, floats({0, 0, 0, 0}), {0, 0, 0, 0}},
        {"unsigned byte", kByte, {255, 0, 0, 0}, {1, 0, 0, 0}},
        {"unsigned short", kShort, {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}, {0.5f, 0.5f, 0, 0}},
        {"signed int", 5125, {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GlbBuilder b;
        // Three vertices with the same weights: the smallest primitive that is drawn.
        const int positions = b.addVec3({0, 0, 0, 1, 0, 0, 0, 1, 0});
        std::vector<uint8_t> bytes;
        for (int i = 0; i < 3; ++i) bytes.insert(bytes.end(), c.bytes.begin(), c.bytes.end());
        const int weights = b.addData(bytes, c.componentType, 3, "VEC4");
        b.addMeshNode(json::array({{{"attributes", {{"POSITION", positions}, {"WEIGHTS_0", weights}}}}}));
        TempDir dir;
        const Loaded loaded = loadBuilt(b, dir);
        ASSERT_EQ(loaded.geometries.at(0).jointWeights.size(), 3u);
        const glm::vec4 w = loaded.geometries[0].jointWeights[0];
        for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(w[i], c.expected[i]) << i;
        // One line per vertex, and there are three; the other types must not print it at all.
        EXPECT_EQ(countOf(loaded.err, "Unsupported WEIGHTS_0 component type: 5125\n"),
                  c.componentType == 5125 ? 3u : 0u);
    }
}

TEST(ModelLoader, EmbeddedPngBecomesATextureAndIndicesCountFromTheCallersList)
{
    GlbBuilder b = quadWithImage(makePng(3, 2));
    b.doc["materials"][0]["pbrMetallicRoughness"]["baseColorFactor"] = {0.5, 0.25, 1, 1};
    TempDir dir;
    Loaded loaded;
    // The new texture has to be appended behind these, and its index counts from the start of the
    // caller's list.
    loaded.textures.resize(5);  // textures of an earlier model
    b.write(dir.path / "model.glb");
    loadInto(loaded, dir.path / "model.glb");
    ASSERT_TRUE(loaded.ok) << loaded.err;
    ASSERT_EQ(loaded.textures.size(), 6u);
    const TextureData& texture = loaded.textures[5];
    EXPECT_EQ(texture.width, 3);
    EXPECT_EQ(texture.height, 2);
    // Six pixels of four bytes. Pixel (2, 1) starts at (1 * 3 + 2) * 4 = 20.
    ASSERT_EQ(texture.pixels.size(), 3u * 2u * 4u);
    // Pixel (2, 1) in a top-to-bottom, tightly packed RGBA8 layout.
    EXPECT_EQ(std::vector<uint8_t>(texture.pixels.begin() + 20, texture.pixels.begin() + 24),
              (std::vector<uint8_t>{2, 1, 7, 255}));
    // 5, not 0: the index points into the whole list and not just at this model's own textures.
    EXPECT_EQ(loaded.geometries.at(0).textureIndex, 5);
    EXPECT_EQ(loaded.geometries[0].baseColorFactor, glm::vec4(0.5f, 0.25f, 1.0f, 1.0f));
}

// Materials with this extension get their texture from a path that the caller supplies, or a white
// one if that gives nothing.
TEST(ModelLoader, SpecularGlossinessMaterialTakesTheFixedTextureOrFallsBackToWhite)
{
    TempDir dir;
    const std::vector<uint8_t> fur = makePng(2, 2);
    std::ofstream(dir.path / "fur.png", std::ios::binary).write(reinterpret_cast<const char*>(fur.data()), fur.size());

    // The diffuse texture names an embedded 1 x 1 image; the file's image is never used.
    GlbBuilder b = quadWithImage(makePng(1, 1));
    // Replaces the whole material, so the base colour texture set by quadWithImage is gone as
    // well.
    b.doc["materials"][0] = {
        {"extensions", {{"KHR_materials_pbrSpecularGlossiness", {{"diffuseTexture", {{"index", 0}}}}}}}};
    b.write(dir.path / "model.glb");

    ModelLoadOptions withFile;
    // The option is a function that returns the path. It captures dir by reference, so dir has to
    // outlive each load that uses it.
    withFile.specularGlossinessTexturePath = [&] { return (dir.path / "fur.png").string(); };
    const Loaded found = load(dir.path / "model.glb", withFile);
    ASSERT_EQ(found.textures.size(), 1u);
    // The file is 2 pixels wide and the embedded image 1, so the width tells which one was taken.
    EXPECT_EQ(found.textures[0].width, 2);
    EXPECT_EQ(found.geometries.at(0).textureIndex, 0);
    EXPECT_EQ(found.err, "");

    const Loaded missing = load(dir.path / "model.glb");  // no texture path at all
    ASSERT_EQ(missing.textures.size(), 1u);
    // A single white pixel, which leaves the colours it is multiplied with unchanged.
    EXPECT_EQ(missing.textures[0].pixels, (std::vector<uint8_t>{255, 255, 255, 255}));
    EXPECT_EQ(missing.geometries.at(0).textureIndex, 0);
    EXPECT_NE(missing.err.find("Failed to load texture for KHR_materials_pbrSpecularGlossiness.\n"), std::string::npos);
    EXPECT_NE(missing.out.find("Fallback to white texture.\n"), std::string::npos);

    // An extension without a diffuse texture, and one whose texture index is out of range.
    b.doc["materials"][0]["extensions"]["KHR_materials_pbrSpecularGlossiness"] = json::object();
    b.doc["materials"].push_back(
        {{"extensions", {{"KHR_materials_pbrSpecularGlossiness", {{"diffuseTexture", {{"index", 9}}}}}}}});
    // A second primitive with the same data, so that both materials are read in one load.
    b.doc["meshes"][0]["primitives"].push_back(b.doc["meshes"][0]["primitives"][0]);
    b.doc["meshes"][0]["primitives"][1]["material"] = 1;
    b.write(dir.path / "model.glb");
    const Loaded odd = load(dir.path / "model.glb", withFile);
    // Only the material without a diffuse texture prints this line. The one with index 9 gets no
    // texture either, even though the supplied file could be read.
    EXPECT_EQ(countOf(odd.out, "No diffuse texture in spec/gloss extension\n"), 1u);
    EXPECT_TRUE(odd.textures.empty());
    EXPECT_EQ(odd.geometries.at(1).textureIndex, -1);
}

// Lists that are too long are cut and those too short are filled up, with one line for each list.
TEST(ModelLoader, ListsThatDoNotMatchThePositionsAreFittedToThem)
{
    GlbBuilder b;
    json primitive = glbtest::quadPrimitive(b);
    primitive["attributes"]["NORMAL"] = b.addVec3({0, 0, 1, 0, 0, 1});                        // 2 of 4
    primitive["attributes"]["TEXCOORD_0"] = b.addVec2({0, 0, 1, 0, 1, 1, 0, 1, 5, 5, 6, 6});  // 6 of 4
    primitive["attributes"]["COLOR_0"] = b.addVec3({1, 0, 0});                                // 1 of 4
    b.addMeshNode(json::array({primitive}));
    TempDir dir;
    const Loaded loaded = loadBuilt(b, dir);
    const GeometryData& g = loaded.geometries.at(0);
    EXPECT_EQ(g.normals.size(), 4u);
    EXPECT_EQ(g.texCoords.size(), 4u);
    // The fourth coordinate is the file's own; only (5, 5) and (6, 6) behind it were cut.
    EXPECT_EQ(g.texCoords[3], glm::vec2(0, 1));
    // The first colour is kept and the missing three become white, as for a primitive with no
    // colours at all.
    EXPECT_EQ(g.colors, (std::vector<glm::vec3>{{1, 0, 0}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}}));
    EXPECT_EQ(countOf(loaded.err, "positions; fitted to the positions\n"), 3u) << loaded.err;
    EXPECT_NE(loaded.err.find("NORMAL of mesh 0"), std::string::npos);
}

// Each malformed piece is reported in one line and skipped; the rest of the file still loads.
TEST(ModelLoader, MalformedAccessorsAreReportedAndSkipped)
{
    struct Case {
        const char* name;
        // Runs before the primitive is put into a mesh, so it may change any part of it freely.
        std::function<void(GlbBuilder&, json&)> spoil;
        const char* message;
        std::function<void(const GeometryData&)> check;
    };
    const std::vector<Case> cases = {
        {"normal accessor past its view",
         [](GlbBuilder& b, json& p) {
             // The view has 48 bytes, exactly four normals, but the accessor starts 4 bytes in and
             // so would need 52. With the normals lost the quad gets flat ones, which is why six
             // are expected.
             p["attributes"]["NORMAL"] =
                 b.addAccessor(b.addView(b.addValues(std::vector<float>(12)), 48), kFloat, 4, "VEC3", 4);
         },
         "Skipping attribute NORMAL of mesh 0",
         [](const GeometryData& g) { EXPECT_EQ(g.normals, std::vector<glm::vec3>(6, glm::vec3(0, 0, 1))); }},
        {"view past its buffer",
         [](GlbBuilder& b, json& p) {
             // The view starts 16 bytes before the end of the buffer and claims 64, so it runs
             // past the end.
             b.addValues(std::vector<float>(8));
             p["attributes"]["TEXCOORD_0"] = b.addAccessor(b.addView(b.bin.size() - 16, 64), kFloat, 4, "VEC2");
         },
         "Skipping attribute TEXCOORD_0 of mesh 0",
         [](const GeometryData& g) { EXPECT_EQ(g.texCoords, std::vector<glm::vec2>(4, glm::vec2(0.0f))); }},
        {"stride shorter than an element",
         [](GlbBuilder& b, json& p) {
             // A stride of 4 is less than the 12 bytes of one VEC3, so the elements would overlap.
             p["attributes"]["COLOR_0"] =
                 b.addAccessor(b.addView(b.addValues(std::vector<float>(12)), 48, 4), kFloat, 4, "VEC3");
         },
         "Skipping attribute COLOR_0 of mesh 0",
         [](const GeometryData& g) { EXPECT_EQ(g.colors, std::vector<glm::vec3>(4, glm::vec3(1.0f))); }},
        {"accessor that does not exist", [](GlbBuilder&, json& p) { p["attributes"]["NORMAL"] = 99; },
         "accessor 99 does not exist",
         [](const GeometryData& g) { EXPECT_EQ(g.normals, std::vector<glm::vec3>(6, glm::vec3(0, 0, 1))); }},
        {"index past the vertices",
         [](GlbBuilder& b, json& p) {
             // Of the three triangles only 0 2 4 names a missing vertex. It is dropped whole, so
             // the indices after it still form proper triangles.
             p["indices"] = b.addData(std::vector<uint16_t>{0, 1, 2, 0, 2, 4, 1, 2, 3}, kShort, 9, "SCALAR");
         },
         "Dropped 1 triangles of mesh 0",
         [](const GeometryData& g) {
             EXPECT_EQ(g.indices, (std::vector<uint32_t>{0, 1, 2, 1, 2, 3}));
         }},
        {"indices that end inside a triangle",
         [](GlbBuilder& b, json& p) {
             // Eight indices make two triangles with two left over.
             p["indices"] = b.addData(std::vector<uint16_t>{0, 1, 2, 0, 2, 3, 0, 1}, kShort, 8, "SCALAR");
         },
         "Ignoring the last 2 indices of mesh 0",
         [](const GeometryData& g) {
             EXPECT_EQ(g.indices, (std::vector<uint32_t>{0, 1, 2, 0, 2, 3}));
         }},
        {"joint index past the skeleton",
         [](GlbBuilder& b, json& p) {
             // Each vertex names joint 3, but the file has no skin, so the indices come back as 0.
             p["attributes"]["JOINTS_0"] = b.addData(std::vector<uint8_t>(16, 3), kByte, 4, "VEC4");
         },
         "Clamped JOINTS_0 of mesh 0",
         [](const GeometryData& g) { EXPECT_EQ(g.jointIndices, std::vector<glm::ivec4>(4, glm::ivec4(0))); }},
        {"material that does not exist", [](GlbBuilder&, json& p) { p["material"] = 4; },
         "Skipping material 4 of mesh 0", [](const GeometryData& g) { EXPECT_EQ(g.textureIndex, -1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GlbBuilder b;
        json primitive = glbtest::quadPrimitive(b);
        c.spoil(b, primitive);
        b.addMeshNode(json::array({primitive}));
        TempDir dir;
        const Loaded loaded = loadBuilt(b, dir);
        ASSERT_TRUE(loaded.ok) << loaded.err;
        // Exactly one line: the fault must not set off further messages later in the load.
        EXPECT_EQ(countOf(loaded.err, "\n"), 1u) << loaded.err;
        EXPECT_NE(loaded.err.find(c.message), std::string::npos) << loaded.err;
        EXPECT_NE(loaded.err.find("model.glb"), std::string::npos) << loaded.err;
        ASSERT_EQ(loaded.geometries.size(), 1u);
        // Four vertices, or six when the normals were lost and every triangle got flat ones.
        EXPECT_GE(loaded.geometries[0].positions.size(), 4u);
        // Splitting the vertices for flat normals must keep the two lists equally long.
        EXPECT_EQ(loaded.geometries[0].normals.size(), loaded.geometries[0].positions.size());
        c.check(loaded.geometries[0]);
    }
}

TEST(ModelLoader, ImagesOtherThanPngOrJpegOrTooLargeAreRefused)
{
    std::vector<uint8_t> bmp;
    stbi_write_bmp_to_func(
        [](void* context, void* data, int size) {
            // Same as in makePng: the context is the vector the encoded bytes are appended to.
            auto& out = *static_cast<std::vector<uint8_t>*>(context);
            out.insert(out.end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
        },
        &bmp, 2, 2, 4, std::vector<uint8_t>(16, 200).data());
    // A PNG header that declares 9000 x 1 pixels; nothing past the header is needed to refuse it.
    std::vector<uint8_t> huge = makePng(1, 1);
    // A PNG starts with an 8-byte signature, then the length and type of the header chunk, 4 bytes
    // each, so the width is at bytes 16 to 19 with the highest first: 0x23 * 256 + 0x28 = 9000.
    // The chunk's checksum is left as it was, so the size has to be refused before a decoder looks
    // at that.
    huge[16] = 0, huge[17] = 0, huge[18] = 0x23, huge[19] = 0x28;  // IHDR width = 9000
    for (const auto& [name, bytes, reason] :
         {std::tuple{"bmp", bmp, "not a PNG or JPEG image"},
          std::tuple{"huge png", huge, "image size 9000 x 1 exceeds 8192 x 8192"}}) {
        SCOPED_TRACE(name);
        TempDir dir;
        // Both images are declared as image/bmp, yet the PNG is refused for its size alone: the
        // bytes decide the format, not the declared type.
        const Loaded loaded = loadBuilt(quadWithImage(bytes, "image/bmp"), dir);
        // A refused image costs the model its texture, not its geometry.
        ASSERT_TRUE(loaded.ok) << loaded.err;
        EXPECT_TRUE(loaded.textures.empty());
        EXPECT_EQ(loaded.geometries.at(0).textureIndex, -1);
        EXPECT_NE(
            loaded.err.find(std::string("Skipping image 0 of ") + (dir.path / "model.glb").string() + ": " + reason),
            std::string::npos)
            << loaded.err;
        EXPECT_NE(loaded.err.find("Failed to load texture data!\n"), std::string::npos);
    }
}

// Covers the ways a buffer's uri can lead out of the folder that holds the model.
TEST(ModelLoader, ExternalFilesOutsideTheModelsFolderAreRefused)
{
    TempDir dir;
    fs::create_directories(dir.path / "models" / "sub");
    const std::vector<float> positions = {0, 0, 0, 1, 0, 0, 1, 1, 0};
    const auto writeBin = [&](const fs::path& path) {
        // Nine floats, 36 bytes. The file outside has the same content as the one inside, so only
        // its location can make the loader refuse it.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(positions.data()), 36);
    };
    writeBin(dir.path / "secret.bin");
    writeBin(dir.path / "models" / "sub" / "inside.bin");
    // Wine's file system makes no symbolic links: there the link's case is left out.
    std::error_code linkError;
    // The overload with an error code does not throw, so the test can go on where links cannot be
    // made.
    fs::create_symlink(dir.path / "secret.bin", dir.path / "models" / "link.bin", linkError);

    const auto modelWithBuffer = [&](const std::string& uri) {
        // Nothing is added to the builder's own binary chunk, so the written file has none and
        // buffer 0 is the external file. Each call overwrites the same model.glb.
        GlbBuilder b;
        b.doc["buffers"] = json::array({{{"byteLength", 36}, {"uri", uri}}});
        const int view = b.addView(0, 36);
        b.addMeshNode(json::array({{{"attributes", {{"POSITION", b.addAccessor(view, kFloat, 3, "VEC3")}}}}}));
        b.write(dir.path / "models" / "model.glb");
        return load(dir.path / "models" / "model.glb");
    };

    // In order: straight up, up through an existing subfolder, the dots percent-encoded, and an
    // absolute path. Comparing the start of the text would not catch them all.
    std::vector<std::string> outside = {"../secret.bin", "sub/../../secret.bin", "%2E%2E/secret.bin",
                                        (dir.path / "secret.bin").string()};
    // The link itself lies in the model's folder; only following it shows that its target does
    // not.
    if (!linkError) outside.push_back("link.bin");
    for (const std::string& uri : outside) {
        SCOPED_TRACE(uri);
        const Loaded refused = modelWithBuffer(uri);
        EXPECT_FALSE(refused.ok);
        EXPECT_NE(refused.err.find("a model may only read files in its own folder"), std::string::npos) << refused.err;
        EXPECT_TRUE(refused.geometries.empty());
    }
    // The counterpart: a subfolder of the model's folder is allowed, so the refusals above are not
    // simply a ban on external files.
    const Loaded inside = modelWithBuffer("sub/inside.bin");
    ASSERT_TRUE(inside.ok) << inside.err;
    EXPECT_EQ(inside.geometries.at(0).positions.size(), 3u);
}

// A missing buffer makes a load fail, but here only an image is out of bounds, so the model loads
// and one texture is lost.
TEST(ModelLoader, JsonGltfReadsItsBufferAndImagesFromItsOwnFolderOnly)
{
    TempDir dir;
    fs::create_directories(dir.path / "models");
    const std::vector<uint8_t> png = makePng(2, 3);
    std::ofstream(dir.path / "models" / "tex.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), png.size());
    // A valid image, so nothing but its place outside the folder can keep it from loading.
    std::ofstream(dir.path / "outside.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), png.size());

    GlbBuilder b;
    json primitive = glbtest::quadPrimitive(b);
    // The builder is used here only for its document and bytes. Since glb() is not called, the
    // buffer entry has to be written by hand.
    b.doc["buffers"] = json::array({{{"byteLength", b.bin.size()}, {"uri", "model.bin"}}});
    b.push("images", {{"uri", "tex.png"}});
    b.push("images", {{"uri", "../outside.png"}});
    b.push("textures", {{"source", 0}});
    b.push("textures", {{"source", 1}});
    b.push("materials", {{"pbrMetallicRoughness", {{"baseColorTexture", {{"index", 0}}}}}});
    b.push("materials", {{"pbrMetallicRoughness", {{"baseColorTexture", {{"index", 1}}}}}});
    primitive["material"] = 0;
    // Same geometry with the other material, so each primitive tests one of the two images.
    json second = primitive;
    second["material"] = 1;
    b.addMeshNode(json::array({primitive, second}));
    std::ofstream(dir.path / "models" / "model.gltf") << b.doc.dump();
    std::ofstream(dir.path / "models" / "model.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(b.bin.data()), static_cast<std::streamsize>(b.bin.size()));

    const Loaded loaded = load(dir.path / "models" / "model.gltf");
    ASSERT_TRUE(loaded.ok) << loaded.err;
    ASSERT_EQ(loaded.geometries.size(), 2u);
    EXPECT_EQ(loaded.geometries[0].indices.size(), 6u);
    // An image from a file has no buffer view: tinygltf's decoded pixels are used.
    ASSERT_EQ(loaded.textures.size(), 1u);
    // 2 x 3 is the size of tex.png, and with one texture in the list it must be the one of the
    // first primitive.
    EXPECT_EQ(loaded.textures[0].width, 2);
    EXPECT_EQ(loaded.textures[0].height, 3);
    EXPECT_EQ(loaded.geometries[0].textureIndex, 0);
    EXPECT_EQ(loaded.geometries[1].textureIndex, -1);
    // Printed for both images, as neither has a view; only the refused one then also has no
    // pixels.
    EXPECT_EQ(countOf(loaded.err, "No bufferView found, falling back to image.image\n"), 2u);
    EXPECT_EQ(countOf(loaded.err, "Image data is empty!\n"), 1u);
    EXPECT_NE(loaded.err.find("../outside.png\" for "), std::string::npos) << loaded.err;
    EXPECT_EQ(loaded.out.rfind("GLTF Warning: ", 0), 0u) << loaded.out;
}

TEST(ModelLoader, AFileCannotAddMoreVerticesOrTextureBytesThanAllowed)
{
    // One textured quad (4 vertices, a 24-byte texture) shown by three nodes.
    GlbBuilder b = quadWithImage(makePng(3, 2));
    // quadWithImage already added one node for the mesh; these two make three.
    b.push("nodes", {{"mesh", 0}});
    b.push("nodes", {{"mesh", 0}});
    TempDir dir;
    b.write(dir.path / "model.glb");

    ModelLoadOptions options;
    // Each use of the mesh adds its own 24-byte copy of the texture. Two make 48 and fit in 50; a
    // third would make 72.
    options.maxTextureBytes = 50;
    const Loaded textureLimited = load(dir.path / "model.glb", options);
    ASSERT_EQ(textureLimited.geometries.size(), 3u);
    EXPECT_EQ(textureLimited.textures.size(), 2u);
    EXPECT_EQ(textureLimited.geometries[1].textureIndex, 1);
    // Past the limit the geometry still loads, only without a texture.
    EXPECT_EQ(textureLimited.geometries[2].textureIndex, -1);
    EXPECT_EQ(countOf(textureLimited.err, "bytes of textures; further textures are skipped\n"), 1u);

    // Back to the defaults, so that the texture limit plays no part in the vertex check.
    options = {};
    // Two quads make 8 vertices; the third would bring it to 12. A primitive goes in whole or not
    // at all.
    options.maxVertices = 10;
    const Loaded vertexLimited = load(dir.path / "model.glb", options);
    // Reaching the limit is no failure: what was read before it is kept.
    EXPECT_TRUE(vertexLimited.ok);
    EXPECT_EQ(vertexLimited.geometries.size(), 2u);
    EXPECT_NE(vertexLimited.err.find("holds more than 10 vertices; its remaining primitives are skipped\n"),
              std::string::npos);
}

TEST(ModelLoader, TextureFilesAreDecodedOnlyWhenPngOrJpeg)
{
    TempDir dir;
    const std::vector<uint8_t> png = makePng(4, 3);
    std::ofstream(dir.path / "ok.png", std::ios::binary).write(reinterpret_cast<const char*>(png.data()), png.size());
    // The name says PNG but the content starts like a GIF, so going by the extension would let it
    // through.
    std::ofstream(dir.path / "fake.png") << "GIF89a this is no png";

    testing::internal::CaptureStderr();
    const TextureData ok = loadTextureFile((dir.path / "ok.png").string());
    const TextureData fake = loadTextureFile((dir.path / "fake.png").string());
    const TextureData missing = loadTextureFile((dir.path / "missing.png").string());
    const std::string err = testing::internal::GetCapturedStderr();

    EXPECT_EQ(ok.width, 4);
    EXPECT_EQ(ok.height, 3);
    // 4 * 3 pixels of 4 bytes each.
    EXPECT_EQ(ok.pixels.size(), 48u);
    // A caller can tell a failure from the empty pixels and the zero size, the same for a wrong
    // format as for a missing file.
    for (const TextureData& failed : {fake, missing}) {
        EXPECT_TRUE(failed.pixels.empty());
        EXPECT_EQ(failed.width, 0);
        EXPECT_EQ(failed.height, 0);
    }
    EXPECT_NE(err.find("not a PNG or JPEG image"), std::string::npos);
    EXPECT_NE(err.find("Failed to load texture file: " + (dir.path / "fake.png").string() + "\n"), std::string::npos);
    EXPECT_NE(err.find("Failed to load texture file: " + (dir.path / "missing.png").string() + "\n"),
              std::string::npos);
}

}  // namespace
