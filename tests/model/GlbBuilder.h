#pragma once
// Builds small glTF binary files byte by byte for the model tests and the fuzzing corpus. It
// writes exactly what it is told, malformed offsets and strides included, which is the point.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace glbtest {

using nlohmann::json;

inline constexpr int kByte = 5121;   // unsigned byte
inline constexpr int kShort = 5123;  // unsigned short
inline constexpr int kInt = 5125;    // unsigned int
inline constexpr int kFloat = 5126;

struct GlbBuilder {
    json doc = {{"asset", {{"version", "2.0"}}}};
    std::vector<uint8_t> bin;

    // Appends bytes to the binary chunk on a 4-byte boundary; returns their offset.
    size_t addBytes(const void* data, size_t size)
    {
        while (bin.size() % 4 != 0) bin.push_back(0);
        const size_t offset = bin.size();
        bin.resize(offset + size);
        if (size > 0) std::memcpy(bin.data() + offset, data, size);
        return offset;
    }
    template <typename T>
    size_t addValues(const std::vector<T>& values)
    {
        return addBytes(values.data(), values.size() * sizeof(T));
    }

    int push(const char* array, json object)
    {
        json& list = doc[array];
        if (list.is_null()) list = json::array();
        list.push_back(std::move(object));
        return static_cast<int>(list.size()) - 1;
    }
    int addView(size_t offset, size_t length, size_t stride = 0)
    {
        json view = {{"buffer", 0}, {"byteOffset", offset}, {"byteLength", length}};
        if (stride != 0) view["byteStride"] = stride;
        return push("bufferViews", view);
    }
    int addAccessor(int view, int componentType, size_t count, const std::string& type, size_t byteOffset = 0)
    {
        json accessor = {{"componentType", componentType}, {"count", count}, {"type", type}};
        if (view >= 0) accessor["bufferView"] = view;
        if (byteOffset != 0) accessor["byteOffset"] = byteOffset;
        return push("accessors", accessor);
    }
    // A tightly packed view holding values, and an accessor of count elements over it.
    template <typename T>
    int addData(const std::vector<T>& values, int componentType, size_t count, const std::string& type)
    {
        const size_t offset = addValues(values);
        return addAccessor(addView(offset, values.size() * sizeof(T)), componentType, count, type);
    }
    int addVec3(const std::vector<float>& xyz) { return addData(xyz, kFloat, xyz.size() / 3, "VEC3"); }
    int addVec2(const std::vector<float>& xy) { return addData(xy, kFloat, xy.size() / 2, "VEC2"); }
    int addVec4(const std::vector<float>& xyzw) { return addData(xyzw, kFloat, xyzw.size() / 4, "VEC4"); }
    int addScalars(const std::vector<float>& values) { return addData(values, kFloat, values.size(), "SCALAR"); }

    // A mesh of the given primitives and a node that shows it.
    int addMeshNode(const json& primitives)
    {
        const int mesh = push("meshes", {{"primitives", primitives}});
        return push("nodes", {{"mesh", mesh}});
    }

    std::vector<uint8_t> glb() const
    {
        // The one buffer is the binary chunk; a test that writes its own "buffers" keeps them.
        json full = doc;
        if (!bin.empty() && !full.contains("buffers")) full["buffers"] = json::array({{{"byteLength", bin.size()}}});
        std::string text = full.dump();
        while (text.size() % 4 != 0) text.push_back(' ');
        std::vector<uint8_t> binary = bin;
        while (binary.size() % 4 != 0) binary.push_back(0);

        std::vector<uint8_t> out;
        const auto put32 = [&out](uint32_t value) {
            for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
        };
        const uint32_t total = 12 + 8 + static_cast<uint32_t>(text.size()) +
                               (binary.empty() ? 0 : 8 + static_cast<uint32_t>(binary.size()));
        put32(0x46546C67);  // "glTF"
        put32(2);
        put32(total);
        put32(static_cast<uint32_t>(text.size()));
        put32(0x4E4F534A);  // "JSON"
        out.insert(out.end(), text.begin(), text.end());
        if (!binary.empty()) {
            put32(static_cast<uint32_t>(binary.size()));
            put32(0x004E4942);  // "BIN\0"
            out.insert(out.end(), binary.begin(), binary.end());
        }
        return out;
    }

    void write(const std::filesystem::path& path) const
    {
        const std::vector<uint8_t> bytes = glb();
        std::ofstream file(path, std::ios::binary);
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
};

// A unit quad in the z = 0 plane facing +z: four positions with their normals, two triangles.
inline json quadPrimitive(GlbBuilder& builder)
{
    const int positions = builder.addVec3({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0});
    const int normals = builder.addVec3({0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1});
    const int indices = builder.addData(std::vector<uint16_t>{0, 1, 2, 0, 2, 3}, kShort, 6, "SCALAR");
    return {{"attributes", {{"POSITION", positions}, {"NORMAL", normals}}}, {"indices", indices}};
}

}  // namespace glbtest
