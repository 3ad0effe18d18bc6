/*
 * Gathers binary data and glTF objects side by side and packs them into one GLB. Vertex, index and
 * other arrays are appended to bin, described by a view, and in turn by an accessor whose index
 * the primitives store. Since objects refer to each other by position in the model's vectors,
 * entries may be appended but not removed or reordered. Callers push meshes, scenes and textures
 * onto model themselves, and call glb() last, when bin is copied into the single buffer that the
 * views point into.
 */
#include "GltfWriter.h"

#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>
#include <stdexcept>

GltfWriter::GltfWriter()
{
    model.asset.version = "2.0";
    model.asset.generator = "Henwarden assetgen";
}

// The padding goes in before the view, so it counts towards no view's length: with 10 bytes in
// bin, two zeros are added and the new view starts at offset 12. Returns the view's index, not a
// byte offset.
int GltfWriter::addView(const void* data, size_t bytes, int target)
{
    while (bin.size() % 4 != 0) bin.push_back(0);
    tinygltf::BufferView view;
    view.buffer = 0;
    view.byteOffset = bin.size();
    view.byteLength = bytes;
    view.target = target;
    const unsigned char* p = static_cast<const unsigned char*>(data);
    bin.insert(bin.end(), p, p + bytes);
    model.bufferViews.push_back(view);
    return int(model.bufferViews.size() - 1);
}

// values is a flat list whose length must be a multiple of the type's component count; 12 floats
// stored as VEC3 make an accessor with a count of 4.
int GltfWriter::addFloatAccessor(const std::vector<float>& values, int type, int target, bool withBounds)
{
    int components = tinygltf::GetNumComponentsInType(uint32_t(type));
    tinygltf::Accessor accessor;
    accessor.bufferView = addView(values.data(), values.size() * sizeof(float), target);
    accessor.componentType = TINYGLTF_COMPONENT_TYPE_FLOAT;
    accessor.count = values.size() / size_t(components);
    accessor.type = type;
    if (withBounds) {
        // The bounds must equal the stored floats exactly, so they come from the data itself.
        accessor.minValues.assign(size_t(components), std::numeric_limits<double>::max());
        accessor.maxValues.assign(size_t(components), std::numeric_limits<double>::lowest());
        // Components take turns in the flat list, so for VEC3 the value at index 7 counts towards
        // component 1, the y bounds. Widening a float to double loses nothing.
        for (size_t i = 0; i < values.size(); ++i) {
            size_t c = i % size_t(components);
            accessor.minValues[c] = std::min(accessor.minValues[c], double(values[i]));
            accessor.maxValues[c] = std::max(accessor.maxValues[c], double(values[i]));
        }
    }
    model.accessors.push_back(accessor);
    return int(model.accessors.size() - 1);
}

// Bounds are written every time because glTF requires them on the key times of an animation.
int GltfWriter::addScalarAccessor(const std::vector<float>& values)
{
    return addFloatAccessor(values, TINYGLTF_TYPE_SCALAR, 0, true);
}

int GltfWriter::addVec3Accessor(const std::vector<glm::vec3>& values, int target, bool withBounds)
{
    std::vector<float> flat;
    for (const glm::vec3& v : values) flat.insert(flat.end(), {v.x, v.y, v.z});
    return addFloatAccessor(flat, TINYGLTF_TYPE_VEC3, target, withBounds);
}

int GltfWriter::addVec4Accessor(const std::vector<glm::vec4>& values, int target, bool withBounds)
{
    std::vector<float> flat;
    for (const glm::vec4& v : values) flat.insert(flat.end(), {v.x, v.y, v.z, v.w});
    return addFloatAccessor(flat, TINYGLTF_TYPE_VEC4, target, withBounds);
}

// glm stores matrices column by column, the order glTF expects, so the 16 floats are copied
// without a transpose.
int GltfWriter::addMat4Accessor(const std::vector<glm::mat4>& values)
{
    std::vector<float> flat;
    for (const glm::mat4& m : values) flat.insert(flat.end(), glm::value_ptr(m), glm::value_ptr(m) + 16);
    return addFloatAccessor(flat, TINYGLTF_TYPE_MAT4, 0, false);
}

// Alpha is coverage rather than a colour, so it skips the curve. A channel of 0.5 is stored as
// 0.218, while 0 and 1 stay as they are.
int GltfWriter::addMaterial(const std::string& name, glm::vec4 baseColor, float roughness)
{
    tinygltf::Material material;
    material.name = name;
    // Three decimals keep the JSON short and the value independent of pow's last bit.
    auto linear = [](float c) { return std::round(std::pow(double(c), 2.2) * 1000.0) / 1000.0; };
    material.pbrMetallicRoughness.baseColorFactor = {linear(baseColor.r), linear(baseColor.g), linear(baseColor.b),
                                                     baseColor.a};
    // glTF takes a missing metallic factor as 1, so the zero has to be set explicitly for a
    // non-metal.
    material.pbrMetallicRoughness.metallicFactor = 0.0;
    material.pbrMetallicRoughness.roughnessFactor = roughness;
    model.materials.push_back(material);
    return int(model.materials.size() - 1);
}

// Fills target in place and does not add it to the model. Each optional stream that is not empty
// must hold one entry per position, because all attributes of a primitive share the same indices.
void GltfWriter::addPrimitive(tinygltf::Mesh& target, const Mesh& mesh, int material)
{
    size_t n = mesh.positions.size();
    if (n == 0 || mesh.normals.size() != n) throw std::runtime_error("primitive without positions or normals");
    tinygltf::Primitive primitive;
    primitive.mode = TINYGLTF_MODE_TRIANGLES;
    primitive.material = material;
    // glTF requires bounds on POSITION; the other attributes go without.
    primitive.attributes["POSITION"] = addVec3Accessor(mesh.positions, TINYGLTF_TARGET_ARRAY_BUFFER, true);
    primitive.attributes["NORMAL"] = addVec3Accessor(mesh.normals, TINYGLTF_TARGET_ARRAY_BUFFER, false);
    if (!mesh.uvs.empty()) {
        std::vector<float> flat;
        for (const glm::vec2& v : mesh.uvs) flat.insert(flat.end(), {v.x, v.y});
        primitive.attributes["TEXCOORD_0"] =
            addFloatAccessor(flat, TINYGLTF_TYPE_VEC2, TINYGLTF_TARGET_ARRAY_BUFFER, false);
    }
    if (!mesh.colors.empty())
        primitive.attributes["COLOR_0"] = addVec3Accessor(mesh.colors, TINYGLTF_TARGET_ARRAY_BUFFER, false);
    // Joints and weights are written as a pair, since skinning needs both. Each joint entry is
    // four unsigned bytes, hence the factor of 4.
    if (!mesh.joints.empty()) {
        tinygltf::Accessor joints;
        joints.bufferView = addView(mesh.joints.data(), mesh.joints.size() * 4, TINYGLTF_TARGET_ARRAY_BUFFER);
        joints.componentType = TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE;
        joints.count = mesh.joints.size();
        joints.type = TINYGLTF_TYPE_VEC4;
        model.accessors.push_back(joints);
        primitive.attributes["JOINTS_0"] = int(model.accessors.size() - 1);
        primitive.attributes["WEIGHTS_0"] = addVec4Accessor(mesh.weights, TINYGLTF_TARGET_ARRAY_BUFFER, false);
    }
    tinygltf::Accessor indices;
    // With 65535 vertices the highest index is 65534. One more vertex would need 65535, which glTF
    // reserves in 16-bit indices as the primitive restart value.
    if (n <= 65535) {
        std::vector<uint16_t> small(mesh.indices.begin(), mesh.indices.end());
        indices.bufferView = addView(small.data(), small.size() * 2, TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER);
        indices.componentType = TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT;
    } else {
        indices.bufferView =
            addView(mesh.indices.data(), mesh.indices.size() * 4, TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER);
        indices.componentType = TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT;
    }
    indices.count = mesh.indices.size();
    indices.type = TINYGLTF_TYPE_SCALAR;
    model.accessors.push_back(indices);
    primitive.indices = int(model.accessors.size() - 1);
    target.primitives.push_back(primitive);
}

int GltfWriter::addNode(tinygltf::Node node)
{
    model.nodes.push_back(std::move(node));
    return int(model.nodes.size() - 1);
}

std::vector<unsigned char> GltfWriter::glb()
{
    while (bin.size() % 4 != 0) bin.push_back(0);
    tinygltf::Buffer buffer;
    buffer.data = bin;
    // Assigned rather than appended, so there is one buffer, number 0, as addView assumes, even if
    // glb() is called again.
    model.buffers = {buffer};
    if (model.scenes.empty()) throw std::runtime_error("model without a scene");
    model.defaultScene = 0;
    tinygltf::TinyGLTF writer;
    std::ostringstream out(std::ios::binary);
    // The flags ask for compact JSON and the binary container.
    if (!writer.WriteGltfSceneToStream(&model, out, false, true)) throw std::runtime_error("GLB writing failed");
    std::string bytes = out.str();
    return std::vector<unsigned char>(bytes.begin(), bytes.end());
}
