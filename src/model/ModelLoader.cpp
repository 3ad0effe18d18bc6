#include "ModelLoader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <fstream>
#include <iostream>
#include <limits>
#include <optional>

#include <tiny_gltf.h>

#include "GltfAccess.h"
#include "ImageDecode.h"
#include "ModelFileSandbox.h"
#include "ModelLoaderInternal.h"
#include "PrimitiveCompletion.h"

namespace {

enum class FileKind { ascii, binary };

// Only the exact, lower-case extensions are glTF to us; the text from the last '.' on.
std::optional<FileKind> fileKindOf(const std::string& path)
{
    const size_t dot = path.find_last_of('.');
    const std::string extension = dot == std::string::npos ? std::string() : path.substr(dot);
    if (extension == ".gltf") return FileKind::ascii;
    if (extension == ".glb") return FileKind::binary;
    std::cerr << "Error: Unsupported file format: " << extension << std::endl;
    return std::nullopt;
}

// What tinygltf's image hook needs to know about the load in progress.
struct ImageHookContext {
    const tinygltf::Model* model = nullptr;  // being filled by tinygltf; its buffer views come first
    const std::string* file = nullptr;
};

// tinygltf decodes every embedded image through this hook. It decodes PNG and JPEG within the
// size limit to RGBA8 and refuses anything else with a message, but always returns true: one bad
// image must not make the whole model fail.
bool decodeEmbeddedImage(tinygltf::Image* image, const int imageIndex, std::string*, std::string*, int, int,
                         const unsigned char* bytes, int size, void* user)
{
    const ImageHookContext& context = *static_cast<const ImageHookContext*>(user);
    image->image.clear();
    image->width = 0;
    image->height = 0;
    std::string reason;
    size_t length = size > 0 ? static_cast<size_t>(size) : 0;
    // tinygltf hands over a pointer into the view's buffer without checking the view's range.
    if (image->bufferView >= 0 && !spanOfBufferView(*context.model, image->bufferView, bytes, length, reason)) {
        std::cerr << "Error: Skipping image " << imageIndex << " of " << *context.file << ": " << reason << std::endl;
        return true;
    }
    if (!isDecodableImage(bytes, length, reason)) {
        std::cerr << "Error: Skipping image " << imageIndex << " of " << *context.file << ": " << reason << std::endl;
        return true;
    }
    int width = 0, height = 0;
    std::vector<uint8_t> pixels = decodeImageRgba8(bytes, length, width, height);
    if (pixels.empty()) {
        std::cerr << "Error: Skipping image " << imageIndex << " of " << *context.file
                  << ": stb_image could not decode it" << std::endl;
        return true;
    }
    image->width = width;
    image->height = height;
    image->component = 4;
    image->bits = 8;
    image->pixel_type = TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE;
    image->image = std::move(pixels);
    return true;
}

// Where a primitive's messages say they come from.
struct PrimitiveSource {
    const tinygltf::Model& gltf;
    const std::string& file;
    int meshIndex;
    const std::string& meshName;
};

std::ostream& describe(std::ostream& out, const PrimitiveSource& source)
{
    return out << "mesh " << source.meshIndex << " \"" << source.meshName << "\" in " << source.file;
}

enum class AttributeRead { absent, readable, unreadable };

// The accessor of a named attribute, checked for reads of readSize bytes per element; reason
// says why an attribute the primitive names cannot be read.
AttributeRead spanOfAttribute(const PrimitiveSource& source, const tinygltf::Primitive& primitive, const char* name,
                              size_t readSize, AccessorSpan& span, std::string& reason)
{
    const auto found = primitive.attributes.find(name);
    if (found == primitive.attributes.end()) return AttributeRead::absent;
    return spanOfAccessor(source.gltf, found->second, readSize, StrideRule::bufferView, span, reason)
               ? AttributeRead::readable
               : AttributeRead::unreadable;
}

// An optional attribute's accessor; nullopt when the primitive has none, or (with one report
// line) when it cannot be read readSize bytes at a time. Either way the attribute counts as absent.
std::optional<AccessorSpan> attributeSpan(const PrimitiveSource& source, const tinygltf::Primitive& primitive,
                                          const char* name, size_t readSize)
{
    AccessorSpan span;
    std::string reason;
    switch (spanOfAttribute(source, primitive, name, readSize, span, reason)) {
    case AttributeRead::readable: return span;
    case AttributeRead::unreadable:
        describe(std::cerr << "Error: Skipping attribute " << name << " of ", source) << ": " << reason << std::endl;
        break;
    case AttributeRead::absent: break;
    }
    return std::nullopt;
}

int componentTypeOf(const tinygltf::Model& gltf, const tinygltf::Primitive& primitive, const char* name)
{
    const auto found = primitive.attributes.find(name);
    if (found == primitive.attributes.end() || found->second < 0 ||
        static_cast<size_t>(found->second) >= gltf.accessors.size())
        return -1;
    return gltf.accessors[static_cast<size_t>(found->second)].componentType;
}

// Element i of a span as N floats, whatever the accessor declares (the game's files store floats).
template <int N>
void readFloats(const AccessorSpan& span, size_t i, float (&out)[N])
{
    std::memcpy(out, span.first + i * span.stride, sizeof out);
}

// The renderer uploads every per-vertex list as its own vertex stream, so a list that does not
// match the positions is cut or padded, with one report line.
template <typename T>
void fitToPositions(const PrimitiveSource& source, const char* name, std::vector<T>& list, size_t positions,
                    const T& padding)
{
    if (list.size() == positions) return;
    describe(std::cerr << "Error: Attribute " << name << " of ", source)
        << " has " << list.size() << " elements for " << positions << " positions; fitted to the positions"
        << std::endl;
    list.resize(positions, padding);
}

template <typename T>
T readUnsigned(const unsigned char* at)
{
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// The primitive's triangles into geometry.indices: its index accessor's whole triangles that
// stay inside its vertices, or its vertices in order when it has no index accessor. False, with
// the reason, when that leaves no triangle to draw.
bool readTriangles(const PrimitiveSource& source, const tinygltf::Primitive& primitive, GeometryData& geometry,
                   std::string& refusal)
{
    const size_t vertexCount = geometry.positions.size();
    if (primitive.indices < 0) {
        geometry.indices = sequentialTriangleIndices(vertexCount);
        return true;
    }
    const tinygltf::Model& gltf = source.gltf;
    if (static_cast<size_t>(primitive.indices) >= gltf.accessors.size()) {
        refusal = "its index accessor " + std::to_string(primitive.indices) + " does not exist";
        return false;
    }
    const int type = gltf.accessors[static_cast<size_t>(primitive.indices)].componentType;
    const int componentSize = tinygltf::GetComponentSizeInBytes(static_cast<uint32_t>(type));
    AccessorSpan span;
    std::string reason;
    // Indices are tightly packed whatever the view's stride; an unknown type still gets a
    // one-byte range check so its element count is bounded by real bytes.
    if (!spanOfAccessor(gltf, primitive.indices, componentSize > 0 ? static_cast<size_t>(componentSize) : 1,
                        StrideRule::tightlyPacked, span, reason)) {
        refusal = "its indices cannot be read: " + reason;
        return false;
    }
    std::vector<uint32_t> indices;
    indices.reserve(span.count);
    for (size_t i = 0; i < span.count; ++i) {
        const unsigned char* at = span.first + i * span.stride;
        switch (type) {
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: indices.push_back(*at); break;
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: indices.push_back(readUnsigned<uint16_t>(at)); break;
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: indices.push_back(readUnsigned<uint32_t>(at)); break;
        default: std::cerr << "Unsupported index type: " << type << std::endl; break;
        }
    }

    TriangleSelection selection = keepWholeTrianglesInRange(indices, vertexCount);
    if (selection.indices.empty()) {
        refusal = selection.droppedTriangles > 0
                      ? "all " + std::to_string(selection.droppedTriangles) +
                            " of its triangles name vertices past its " + std::to_string(vertexCount)
                      : "its indices form no whole triangle";
        return false;
    }
    if (selection.droppedTriangles > 0) {
        describe(std::cerr << "Error: Dropped " << selection.droppedTriangles << " triangles of ", source)
            << " whose indices point past its " << vertexCount << " vertices" << std::endl;
    }
    if (selection.leftoverIndices > 0) {
        describe(std::cerr << "Error: Ignoring the last " << selection.leftoverIndices << " indices of ", source)
            << ", which do not make a whole triangle" << std::endl;
    }
    geometry.indices = std::move(selection.indices);
    return true;
}

// An extension's "index" member as a texture index: absent means 0, anything that is not a
// whole number in range means none.
int textureIndexOf(const tinygltf::Value& textureInfo)
{
    if (!textureInfo.IsObject() || !textureInfo.Has("index")) return 0;
    const tinygltf::Value& index = textureInfo.Get("index");
    if (index.IsInt()) return index.Get<int>();
    if (index.IsReal()) {
        const double value = index.Get<double>();
        if (std::isfinite(value) && value >= 0.0 && value <= static_cast<double>(std::numeric_limits<int>::max()))
            return static_cast<int>(value);
    }
    return -1;
}

struct TextureSink {
    std::vector<TextureData>& textures;
    const ModelLoadOptions& options;
    const std::string& file;
    std::optional<std::string> specularGlossinessPath;  // resolved on first use
    size_t bytesAdded = 0;
    bool reportedOverBudget = false;

    // Whether a texture of this many bytes still fits in what the file may add.
    bool fits(size_t bytes)
    {
        if (bytes <= options.maxTextureBytes && bytesAdded <= options.maxTextureBytes - bytes) {
            bytesAdded += bytes;
            return true;
        }
        if (!reportedOverBudget) {
            std::cerr << "Error: " << file << " asks for more than " << options.maxTextureBytes
                      << " bytes of textures; further textures are skipped" << std::endl;
            reportedOverBudget = true;
        }
        return false;
    }
};

void readMaterial(const PrimitiveSource& source, const tinygltf::Primitive& primitive, GeometryData& geometry,
                  TextureSink& sink)
{
    const tinygltf::Model& gltf = source.gltf;
    if (primitive.material < 0) return;
    if (static_cast<size_t>(primitive.material) >= gltf.materials.size()) {
        describe(std::cerr << "Error: Skipping material " << primitive.material << " of ", source)
            << ": it does not exist" << std::endl;
        return;
    }
    const tinygltf::Material& material = gltf.materials[static_cast<size_t>(primitive.material)];

    const auto specularGlossiness = material.extensions.find("KHR_materials_pbrSpecularGlossiness");
    if (specularGlossiness != material.extensions.end()) {
        const tinygltf::Value& extension = specularGlossiness->second;
        if (extension.IsObject() && extension.Has("diffuseTexture")) {
            const int t = textureIndexOf(extension.Get("diffuseTexture"));
            const bool textureValid = t >= 0 && static_cast<size_t>(t) < gltf.textures.size();
            const int s = textureValid ? gltf.textures[static_cast<size_t>(t)].source : -1;
            if (textureValid && s >= 0 && static_cast<size_t>(s) < gltf.images.size()) {
                // Our specular-glossiness models all wear the squirrel's fur, whatever image they name.
                if (!sink.specularGlossinessPath)
                    sink.specularGlossinessPath =
                        sink.options.specularGlossinessTexturePath ? sink.options.specularGlossinessTexturePath() : "";
                TextureData texture = loadTextureFile(*sink.specularGlossinessPath);
                if (!texture.pixels.empty()) {
                    if (sink.fits(texture.pixels.size())) {
                        geometry.textureIndex = static_cast<int32_t>(sink.textures.size());
                        sink.textures.push_back(std::move(texture));
                    }
                } else {
                    geometry.textureIndex = static_cast<int32_t>(sink.textures.size());
                    std::cerr << "Failed to load texture for KHR_materials_pbrSpecularGlossiness.\n";
                    sink.textures.push_back(TextureData{{255, 255, 255, 255}, 1, 1});
                    std::cout << "Fallback to white texture.\n";
                }
            }
        } else {
            std::cout << "No diffuse texture in spec/gloss extension" << std::endl;
        }
    }

    const std::vector<double>& factor = material.pbrMetallicRoughness.baseColorFactor;
    if (factor.size() >= 4) {
        geometry.baseColorFactor = glm::vec4(static_cast<float>(factor[0]), static_cast<float>(factor[1]),
                                             static_cast<float>(factor[2]), static_cast<float>(factor[3]));
    } else if (!factor.empty()) {
        describe(std::cerr << "Error: Ignoring a base colour factor of " << factor.size() << " values in ", source)
            << std::endl;
    }

    const int baseColorTexture = material.pbrMetallicRoughness.baseColorTexture.index;
    if (baseColorTexture >= 0) {
        int width = 0, height = 0;
        std::vector<uint8_t> pixels = decodeGltfTexture(gltf, baseColorTexture, width, height);
        if (pixels.empty()) {
            std::cerr << "Failed to load texture data!" << std::endl;
        } else if (sink.fits(pixels.size())) {
            sink.textures.push_back(TextureData{std::move(pixels), width, height});
            geometry.textureIndex = static_cast<int32_t>(sink.textures.size()) - 1;
        }
    }
}

// JOINTS_0 and WEIGHTS_0 element sizes for the component types we read.
size_t fourComponentSize(int componentType)
{
    const int size = tinygltf::GetComponentSizeInBytes(static_cast<uint32_t>(componentType));
    return size > 0 ? static_cast<size_t>(size) * 4 : 1;
}

void readJoints(const PrimitiveSource& source, const tinygltf::Primitive& primitive, GeometryData& geometry,
                int32_t jointCount)
{
    const int type = componentTypeOf(source.gltf, primitive, "JOINTS_0");
    const std::optional<AccessorSpan> span = attributeSpan(source, primitive, "JOINTS_0", fourComponentSize(type));
    if (!span) return;
    const size_t positions = geometry.positions.size();
    bool clamped = false;
    for (size_t i = 0; i < span->count; ++i) {
        const unsigned char* at = span->first + i * span->stride;
        glm::ivec4 joints(0);
        if (type == TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE) {
            for (int c = 0; c < 4; ++c) joints[c] = at[c];
        } else if (type == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT) {
            for (int c = 0; c < 4; ++c) joints[c] = readUnsigned<uint16_t>(at + 2 * c);
        } else {
            std::cerr << "Unsupported JOINTS_0 component type: " << type << std::endl;
        }
        // The skinning shader indexes the joint matrices with these: keep them inside the skeleton.
        for (int c = 0; c < 4; ++c) {
            const int limit = jointCount > 0 ? jointCount - 1 : 0;
            if (joints[c] < 0 || joints[c] > limit) {
                joints[c] = joints[c] < 0 ? 0 : limit;
                clamped = true;
            }
        }
        if (geometry.jointIndices.size() < positions) {
            geometry.jointIndices.push_back(joints);
        } else {
            std::cerr << "Mismatch in geometry data sizes!" << std::endl;
        }
    }
    if (clamped) {
        describe(std::cerr << "Error: Clamped JOINTS_0 of ", source)
            << " to the skeleton's " << jointCount << " joints" << std::endl;
    }
    // Fewer joint entries than positions: the rest are bound to joint 0 with no weight.
    geometry.jointIndices.resize(positions, glm::ivec4(0));
}

void readWeights(const PrimitiveSource& source, const tinygltf::Primitive& primitive, GeometryData& geometry)
{
    const int type = componentTypeOf(source.gltf, primitive, "WEIGHTS_0");
    const std::optional<AccessorSpan> span = attributeSpan(source, primitive, "WEIGHTS_0", fourComponentSize(type));
    if (!span) return;
    for (size_t i = 0; i < span->count; ++i) {
        const unsigned char* at = span->first + i * span->stride;
        glm::vec4 weights(0.0f);
        if (type == TINYGLTF_COMPONENT_TYPE_FLOAT) {
            float stored[4];
            readFloats(*span, i, stored);
            weights = glm::vec4(stored[0], stored[1], stored[2], stored[3]);
        } else if (type == TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE) {
            for (int c = 0; c < 4; ++c) weights[c] = static_cast<float>(at[c]) / 255.0f;
        } else if (type == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT) {
            for (int c = 0; c < 4; ++c) weights[c] = static_cast<float>(readUnsigned<uint16_t>(at + 2 * c)) / 65535.0f;
        } else {
            std::cerr << "Unsupported WEIGHTS_0 component type: " << type << std::endl;
        }
        const float sum = weights.x + weights.y + weights.z + weights.w;
        if (sum > 0.0f) weights /= sum;
        geometry.jointWeights.push_back(weights);
    }
    fitToPositions(source, "WEIGHTS_0", geometry.jointWeights, geometry.positions.size(), glm::vec4(0.0f));
}

// The positions, or the reason why the primitive has none the game can use.
bool readPositions(const PrimitiveSource& source, const tinygltf::Primitive& primitive, GeometryData& geometry,
                   std::string& refusal)
{
    AccessorSpan span;
    std::string reason;
    switch (spanOfAttribute(source, primitive, "POSITION", 3 * sizeof(float), span, reason)) {
    case AttributeRead::absent: refusal = "it has no POSITION attribute"; return false;
    case AttributeRead::unreadable: refusal = "its positions cannot be read: " + reason; return false;
    case AttributeRead::readable: break;
    }
    geometry.positions.reserve(span.count);
    for (size_t i = 0; i < span.count; ++i) {
        float p[3];
        readFloats(span, i, p);
        geometry.positions.emplace_back(p[0], p[1], p[2]);
    }
    if (geometry.positions.size() < 3) {
        refusal = "it has fewer than 3 vertices";
        return false;
    }
    // One NaN would reach the physics world's shapes and the fit of the shadow map's bounds.
    if (const std::optional<size_t> bad = firstNonFinitePosition(geometry.positions)) {
        refusal = "the position of vertex " + std::to_string(*bad) + " is not finite";
        return false;
    }
    return true;
}

// One primitive as the game's mesh record; nullopt, with one report line, when the primitive
// leaves nothing to draw. That is decided before its material adds any texture.
std::optional<GeometryData> readPrimitive(const PrimitiveSource& source, size_t primitiveIndex,
                                          const tinygltf::Primitive& primitive, TextureSink& sink, int32_t jointCount)
{
    GeometryData geometry;
    std::string refusal;
    if (!readPositions(source, primitive, geometry, refusal) || !readTriangles(source, primitive, geometry, refusal)) {
        describe(std::cerr << "Error: Skipping primitive " << primitiveIndex << " of ", source)
            << ": " << refusal << std::endl;
        return std::nullopt;
    }
    const size_t positions = geometry.positions.size();

    if (const auto span = attributeSpan(source, primitive, "NORMAL", 3 * sizeof(float))) {
        geometry.normals.reserve(span->count);
        for (size_t i = 0; i < span->count; ++i) {
            float n[3];
            readFloats(*span, i, n);
            glm::vec3 normal(n[0], n[1], n[2]);
            // A zero normal stays zero rather than turning into NaNs that would spread through lighting.
            const float length = glm::length(normal);
            if (length > 0.0f) normal /= length;
            geometry.normals.push_back(normal);
        }
        fitToPositions(source, "NORMAL", geometry.normals, positions, glm::vec3(0.0f, 1.0f, 0.0f));
    }

    if (const auto span = attributeSpan(source, primitive, "TEXCOORD_0", 2 * sizeof(float))) {
        geometry.texCoords.reserve(span->count);
        for (size_t i = 0; i < span->count; ++i) {
            float uv[2];
            readFloats(*span, i, uv);
            geometry.texCoords.emplace_back(uv[0], uv[1]);
        }
        fitToPositions(source, "TEXCOORD_0", geometry.texCoords, positions, glm::vec2(0.0f));
    } else {
        geometry.texCoords.assign(positions, glm::vec2(0.0f));
    }

    readMaterial(source, primitive, geometry, sink);

    if (const auto span = attributeSpan(source, primitive, "COLOR_0", 3 * sizeof(float))) {
        geometry.colors.reserve(span->count);
        for (size_t i = 0; i < span->count; ++i) {
            float c[3];
            readFloats(*span, i, c);
            geometry.colors.emplace_back(c[0], c[1], c[2]);
        }
        fitToPositions(source, "COLOR_0", geometry.colors, positions, glm::vec3(1.0f));
    } else {
        geometry.colors.assign(positions, glm::vec3(1.0f));
    }

    readJoints(source, primitive, geometry, jointCount);
    readWeights(source, primitive, geometry);
    // glTF asks for flat normals where a primitive has none.
    if (geometry.normals.empty()) giveFlatNormals(geometry);
    return geometry;
}

}  // namespace

bool loadModelResolved(ModelData& modelData, const std::string& requestedPath, const std::string& resolvedPath,
                       std::vector<GeometryData>& geometries, std::vector<TextureData>& textures,
                       const ModelLoadOptions& options)
{
    // The previous file's skin goes even when this one is refused.
    modelData.skeleton.reset();
    modelData.animations.reset();
    const std::optional<FileKind> kind = fileKindOf(requestedPath);
    if (!kind) return false;
    // The asset search found nothing: say so, rather than let the sandbox refuse an empty path.
    if (resolvedPath.empty()) {
        std::cerr << "GLTF Error: File not found : " << requestedPath << std::endl;
        return false;
    }

    tinygltf::TinyGLTF loader;
    tinygltf::Model gltf;
    ModelFileSandbox sandbox;
    initModelFileSandbox(sandbox, resolvedPath);
    installModelFileSandbox(loader, sandbox);
    ImageHookContext imageContext{&gltf, &resolvedPath};
    loader.SetImageLoader(&decodeEmbeddedImage, &imageContext);

    std::string warning;
    std::string error;
    bool loaded = false;
    try {
        loaded = *kind == FileKind::ascii ? loader.LoadASCIIFromFile(&gltf, &error, &warning, resolvedPath)
                                          : loader.LoadBinaryFromFile(&gltf, &error, &warning, resolvedPath);
    } catch (const std::exception& exception) {
        // tinygltf indexes some buffers with at(): a malformed file may throw instead of failing.
        loaded = false;
        error += exception.what();
    }
    if (!warning.empty()) std::cout << "GLTF Warning: " << warning << std::endl;
    if (!error.empty()) std::cerr << "GLTF Error: " << error << std::endl;
    if (!loaded) return false;

    loadSkinsAndAnimations(modelData, gltf);
    const int32_t jointCount = modelData.skeleton ? static_cast<int32_t>(modelData.skeleton->joints.size()) : 0;

    TextureSink sink{textures, options, resolvedPath, std::nullopt};
    size_t verticesAdded = 0;
    for (size_t n = 0; n < gltf.nodes.size(); ++n) {
        const int meshIndex = gltf.nodes[n].mesh;
        if (meshIndex < 0) continue;
        if (static_cast<size_t>(meshIndex) >= gltf.meshes.size()) {
            std::cerr << "Error: Node " << n << " of " << resolvedPath << " names mesh " << meshIndex
                      << ", which does not exist" << std::endl;
            continue;
        }
        // A mesh used by several nodes is read once per node: node transforms are not applied.
        const tinygltf::Mesh& mesh = gltf.meshes[static_cast<size_t>(meshIndex)];
        const PrimitiveSource source{gltf, resolvedPath, meshIndex, mesh.name};
        for (size_t p = 0; p < mesh.primitives.size(); ++p) {
            std::optional<GeometryData> read = readPrimitive(source, p, mesh.primitives[p], sink, jointCount);
            if (!read) continue;
            GeometryData& geometry = *read;
            if (geometry.positions.size() > options.maxVertices - verticesAdded) {
                std::cerr << "Error: " << resolvedPath << " holds more than " << options.maxVertices
                          << " vertices; its remaining primitives are skipped" << std::endl;
                return true;
            }
            verticesAdded += geometry.positions.size();
            geometries.push_back(std::move(geometry));
        }
    }
    return true;
}

bool loadModelFromFile(ModelData& modelData, const std::string& resolvedPath, std::vector<GeometryData>& geometries,
                       std::vector<TextureData>& textures, const ModelLoadOptions& options)
{
    return loadModelResolved(modelData, resolvedPath, resolvedPath, geometries, textures, options);
}

TextureData loadTextureFile(const std::string& path)
{
    TextureData texture;
    std::vector<unsigned char> bytes;
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (file) {
        const std::streamoff size = file.tellg();
        if (size > 0 && size <= std::numeric_limits<int>::max()) {
            bytes.resize(static_cast<size_t>(size));
            file.seekg(0);
            file.read(reinterpret_cast<char*>(bytes.data()), size);
            if (file.gcount() != size) bytes.clear();
        }
    }
    std::string reason;
    if (!bytes.empty() && !isDecodableImage(bytes.data(), bytes.size(), reason)) {
        std::cerr << "Error: Refused texture file " << path << ": " << reason << std::endl;
    } else if (!bytes.empty()) {
        int width = 0, height = 0;
        texture.pixels = decodeImageRgba8(bytes.data(), bytes.size(), width, height);
        texture.width = width;
        texture.height = height;
    }
    if (texture.pixels.empty()) {
        std::cerr << "Failed to load texture file: " << path << std::endl;
        texture = TextureData{};
    }
    return texture;
}

std::vector<uint8_t> decodeGltfTexture(const tinygltf::Model& model, int textureIndex, int& width, int& height)
{
    width = 0;
    height = 0;
    if (textureIndex < 0 || static_cast<size_t>(textureIndex) >= model.textures.size()) {
        std::cerr << "Invalid texture index!" << std::endl;
        return {};
    }
    const int imageIndex = model.textures[static_cast<size_t>(textureIndex)].source;
    if (imageIndex < 0 || static_cast<size_t>(imageIndex) >= model.images.size()) {
        std::cerr << "Invalid image index!" << std::endl;
        return {};
    }
    const tinygltf::Image& image = model.images[static_cast<size_t>(imageIndex)];

    if (image.bufferView >= 0) {
        const unsigned char* bytes = nullptr;
        size_t size = 0;
        std::string reason;
        if (!spanOfBufferView(model, image.bufferView, bytes, size, reason) || !isDecodableImage(bytes, size, reason)) {
            std::cerr << "Error: Skipping image " << imageIndex << ": " << reason << std::endl;
            return {};
        }
        std::vector<uint8_t> pixels = decodeImageRgba8(bytes, size, width, height);
        if (pixels.empty()) std::cerr << "stbi failed to decode bufferView image\n";
        return pixels;
    }

    std::cerr << "No bufferView found, falling back to image.image\n";
    if (image.image.empty()) {
        std::cerr << "Image data is empty!" << std::endl;
        return {};
    }
    // Decoded pixels are taken as RGBA8: anything else would be read past its end.
    const bool rgba8 = image.width > 0 && image.height > 0 &&
                       image.image.size() == static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4;
    if (!rgba8) {
        std::cerr << "Error: Skipping image " << imageIndex << ": its pixels are not " << image.width << " x "
                  << image.height << " RGBA8" << std::endl;
        return {};
    }
    width = image.width;
    height = image.height;
    return image.image;
}
