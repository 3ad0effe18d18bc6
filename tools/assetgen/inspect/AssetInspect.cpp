/*
 * Turns a binary glTF file into plain arrays per primitive and poses its first skin on the CPU.
 * loadInspectModel parses the file and walks the nodes, flattening accessors through readVecs and
 * readUints. skinMatrices works from the parsed tinygltf model instead of those arrays, and its
 * result must exist before animatedChickenPoint can place a vertex for that clip time. The
 * accessor readers report a bad accessor by returning false with text in error, while indices
 * looked up with at() throw std::out_of_range.
 */
#include "AssetInspect.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cstring>
#include <functional>
#include <map>

namespace {

// Copies one accessor into floats, checking the ranges first.
bool readFloats(const tinygltf::Model& m, int accessorIndex, int components, std::vector<float>& out,
                std::string& error)
{
    // The comma expression stores the reason and then yields false, so the message and the failure
    // leave in one statement.
    if (accessorIndex < 0 || size_t(accessorIndex) >= m.accessors.size()) return error = "bad accessor index", false;
    const tinygltf::Accessor& a = m.accessors[size_t(accessorIndex)];
    if (a.componentType != TINYGLTF_COMPONENT_TYPE_FLOAT) return error = "accessor is not float", false;
    if (tinygltf::GetNumComponentsInType(uint32_t(a.type)) != components)
        return error = "accessor has the wrong type", false;
    const tinygltf::BufferView& v = m.bufferViews.at(size_t(a.bufferView));
    const tinygltf::Buffer& b = m.buffers.at(size_t(v.buffer));
    // ByteStride gives the element size for tightly packed data and the view's own stride for
    // interleaved data, so the loop below handles both.
    size_t stride = a.ByteStride(v);
    size_t start = v.byteOffset + a.byteOffset;
    // The last element needs only its own bytes, not a whole stride. Ten vec3 values at stride 32
    // need 9 × 32 + 12 = 300 bytes, not 320. The count test keeps count - 1 from wrapping round
    // when the accessor is empty.
    if (a.count > 0 && start + stride * (a.count - 1) + size_t(components) * 4 > b.data.size())
        return error = "accessor runs past its buffer", false;
    out.resize(a.count * size_t(components));
    for (size_t i = 0; i < a.count; ++i)
        std::memcpy(&out[i * size_t(components)], &b.data[start + i * stride], size_t(components) * 4);
    return true;
}

// Widens 8-, 16- or 32-bit unsigned values to uint32_t, so joints and indices share one reader.
// The values come out flat, and components tells the caller how many belong to each element.
bool readUints(const tinygltf::Model& m, int accessorIndex, std::vector<uint32_t>& out, int& components,
               std::string& error)
{
    const tinygltf::Accessor& a = m.accessors.at(size_t(accessorIndex));
    const tinygltf::BufferView& v = m.bufferViews.at(size_t(a.bufferView));
    const tinygltf::Buffer& b = m.buffers.at(size_t(v.buffer));
    components = tinygltf::GetNumComponentsInType(uint32_t(a.type));
    int size = tinygltf::GetComponentSizeInBytes(uint32_t(a.componentType));
    size_t stride = a.ByteStride(v);
    size_t start = v.byteOffset + a.byteOffset;
    if (a.count > 0 && start + stride * (a.count - 1) + size_t(components * size) > b.data.size())
        return error = "accessor runs past its buffer", false;
    out.clear();
    for (size_t i = 0; i < a.count; ++i)
        for (int c = 0; c < components; ++c) {
            const unsigned char* p = &b.data[start + i * stride + size_t(c * size)];
            switch (a.componentType) {
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: out.push_back(p[0]); break;
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
                // memcpy is used because the bytes may not be aligned for a wider type.
                uint16_t s;
                std::memcpy(&s, p, 2);
                out.push_back(s);
                break;
            }
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: {
                uint32_t s;
                std::memcpy(&s, p, 4);
                out.push_back(s);
                break;
            }
            default: return error = "unexpected integer component type", false;
            }
        }
    return true;
}

template <typename Vec, int N>
bool readVecs(const tinygltf::Model& m, const tinygltf::Primitive& p, const char* name, std::vector<Vec>& out,
              std::string& error)
{
    auto it = p.attributes.find(name);
    // A missing attribute counts as success and leaves out empty, so users of the optional arrays
    // have to test for empty before indexing.
    if (it == p.attributes.end()) return true;
    std::vector<float> flat;
    if (!readFloats(m, it->second, N, flat, error)) return error = std::string(name) + ": " + error, false;
    for (size_t i = 0; i + N <= flat.size(); i += N) {
        Vec v;
        for (int c = 0; c < N; ++c) v[c] = flat[i + size_t(c)];
        out.push_back(v);
    }
    return true;
}

// The rightmost factor acts first: scale, then rotation, then translation.
glm::mat4 trs(const glm::vec3& t, const glm::quat& r, const glm::vec3& s)
{
    return glm::translate(glm::mat4(1.0f), t) * glm::mat4_cast(r) * glm::scale(glm::mat4(1.0f), s);
}

}  // namespace

bool loadInspectModel(const std::string& path, InspectModel& model, std::string& error)
{
    tinygltf::TinyGLTF loader;
    std::string warning;
    if (!loader.LoadBinaryFromFile(&model.gltf, &error, &warning, path)) return false;
    const tinygltf::Model& m = model.gltf;
    // The list follows node order, so a mesh used by two nodes appears twice. Positions stay in
    // mesh space, since the node's own transform is not applied here.
    for (const tinygltf::Node& node : m.nodes) {
        if (node.mesh < 0) continue;
        for (const tinygltf::Primitive& p : m.meshes.at(size_t(node.mesh)).primitives) {
            InspectPrimitive out;
            if (p.material >= 0) {
                const tinygltf::Material& mat = m.materials.at(size_t(p.material));
                out.material = mat.name;
                const auto& f = mat.pbrMetallicRoughness.baseColorFactor;
                out.baseColor = glm::vec4(float(f[0]), float(f[1]), float(f[2]), float(f[3]));
            }
            if (!readVecs<glm::vec3, 3>(m, p, "POSITION", out.positions, error) ||
                !readVecs<glm::vec3, 3>(m, p, "NORMAL", out.normals, error) ||
                !readVecs<glm::vec2, 2>(m, p, "TEXCOORD_0", out.uvs, error) ||
                !readVecs<glm::vec3, 3>(m, p, "COLOR_0", out.colors, error) ||
                !readVecs<glm::vec4, 4>(m, p, "WEIGHTS_0", out.weights, error))
                return false;
            auto joints = p.attributes.find("JOINTS_0");
            if (joints != p.attributes.end()) {
                std::vector<uint32_t> flat;
                int components = 0;
                if (!readUints(m, joints->second, flat, components, error) || components != 4) return false;
                // Four consecutive values make one vertex, which keeps joints[i] in step with
                // positions[i] and weights[i].
                for (size_t i = 0; i + 4 <= flat.size(); i += 4)
                    out.joints.push_back({flat[i], flat[i + 1], flat[i + 2], flat[i + 3]});
            }
            if (p.indices >= 0) {
                int components = 0;
                if (!readUints(m, p.indices, out.indices, components, error)) return false;
            }
            model.primitives.push_back(std::move(out));
        }
    }
    return true;
}

float clipLength(const tinygltf::Model& gltf)
{
    // No animation, no sampler or unreadable keys all give 0, so a caller can scale by the length
    // without checking first.
    if (gltf.animations.empty() || gltf.animations[0].samplers.empty()) return 0.0f;
    std::vector<float> times;
    std::string error;
    if (!readFloats(gltf, gltf.animations[0].samplers[0].input, 1, times, error) || times.empty()) return 0.0f;
    return times.back();
}

std::vector<glm::mat4> skinMatrices(const tinygltf::Model& gltf, float t)
{
    const tinygltf::Skin& skin = gltf.skins.at(0);
    size_t n = skin.joints.size();
    std::map<int, int> nodeToJoint;
    // Channels and child lists name nodes, while the arrays below are indexed by joint; this map
    // translates between the two.
    for (size_t j = 0; j < n; ++j) nodeToJoint[skin.joints[j]] = int(j);

    // tinygltf leaves these node vectors empty when the file omits them, so each joint starts from
    // the glTF defaults: no translation, no rotation, unit scale.
    std::vector<glm::vec3> translation(n, glm::vec3(0.0f)), scale(n, glm::vec3(1.0f));
    std::vector<glm::quat> rotation(n, glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    for (size_t j = 0; j < n; ++j) {
        const tinygltf::Node& node = gltf.nodes.at(size_t(skin.joints[j]));
        if (node.translation.size() == 3)
            translation[j] =
                glm::vec3(float(node.translation[0]), float(node.translation[1]), float(node.translation[2]));
        // glTF stores quaternions as x, y, z, w, but the glm constructor takes w first, hence
        // element 3 leading. The animation values below are reordered in the same way.
        if (node.rotation.size() == 4)
            rotation[j] = glm::quat(float(node.rotation[3]), float(node.rotation[0]), float(node.rotation[1]),
                                    float(node.rotation[2]));
        if (node.scale.size() == 3)
            scale[j] = glm::vec3(float(node.scale[0]), float(node.scale[1]), float(node.scale[2]));
    }

    if (t >= 0.0f && !gltf.animations.empty()) {
        std::string error;
        for (const tinygltf::AnimationChannel& ch : gltf.animations[0].channels) {
            const tinygltf::AnimationSampler& s = gltf.animations[0].samplers.at(size_t(ch.sampler));
            std::vector<float> times, values;
            int components = ch.target_path == "rotation" ? 4 : 3;
            if (!readFloats(gltf, s.input, 1, times, error) || !readFloats(gltf, s.output, components, values, error))
                continue;
            auto joint = nodeToJoint.find(ch.target_node);
            if (joint == nodeToJoint.end()) continue;
            size_t j = size_t(joint->second);
            for (size_t i = 0; i + 1 < times.size(); ++i) {
                // A time equal to an inner key matches the segments on both sides, with a = 1 and
                // then a = 0, and both give that key's value. A time outside the keys matches
                // none, so the joint keeps its node's pose.
                if (t < times[i] || t > times[i + 1]) continue;
                // With keys at 0.25 and 0.375, t = 0.3125 gives a = 0.0625 / 0.125 = 0.5, halfway
                // between them.
                float a = (t - times[i]) / (times[i + 1] - times[i]);
                const float* A = &values[i * size_t(components)];
                const float* B = &values[(i + 1) * size_t(components)];
                if (components == 4)
                    rotation[j] = glm::normalize(
                        glm::slerp(glm::quat(A[3], A[0], A[1], A[2]), glm::quat(B[3], B[0], B[1], B[2]), a));
                else if (ch.target_path == "translation")
                    translation[j] = glm::mix(glm::vec3(A[0], A[1], A[2]), glm::vec3(B[0], B[1], B[2]), a);
                else
                    scale[j] = glm::mix(glm::vec3(A[0], A[1], A[2]), glm::vec3(B[0], B[1], B[2]), a);
            }
        }
    }

    // Joint 0 is the root, whatever its glTF parent; children follow the node hierarchy.
    std::vector<glm::mat4> global(n, glm::mat4(1.0f));
    // A std::function is needed because the lambda calls itself by name. Each parent's global
    // matrix is finished before its children use it. A child that is not a joint is skipped with
    // everything below it, and joints not reached from joint 0 keep the identity.
    std::function<void(size_t, const glm::mat4&)> walk = [&](size_t j, const glm::mat4& parent) {
        global[j] = parent * trs(translation[j], rotation[j], scale[j]);
        for (int child : gltf.nodes.at(size_t(skin.joints[j])).children) {
            auto c = nodeToJoint.find(child);
            if (c != nodeToJoint.end()) walk(size_t(c->second), global[j]);
        }
    };
    if (n > 0) walk(0, glm::mat4(1.0f));

    std::vector<float> ibm;
    std::string error;
    // The return value is ignored on purpose of the fallback below: when the read fails, ibm stays
    // empty and each inverse remains the identity.
    readFloats(gltf, skin.inverseBindMatrices, 16, ibm, error);
    std::vector<glm::mat4> result(n);
    for (size_t j = 0; j < n; ++j) {
        glm::mat4 inverse(1.0f);
        // glTF and glm both store matrices column by column, so the 16 floats, 64 bytes, copy
        // straight across.
        if (ibm.size() >= (j + 1) * 16) std::memcpy(&inverse[0][0], &ibm[j * 16], 64);
        result[j] = global[j] * inverse;
    }
    return result;
}

glm::vec3 staticChickenPoint(const glm::vec3& position) { return 0.1f * position; }

glm::vec3 animatedChickenPoint(const glm::vec3& position, const glm::uvec4& joints, const glm::vec4& weights,
                               const std::vector<glm::mat4>& skin)
{
    // Zero-weight slots are skipped, so their joint index is never looked up. The weights are not
    // rescaled: they must add up to 1 for w to be 1 and the translation below to count in full.
    glm::vec4 skinned(0.0f);
    for (int k = 0; k < 4; ++k)
        if (weights[k] > 0.0f) skinned += weights[k] * (skin.at(joints[k]) * glm::vec4(position, 1.0f));
    // Scales first, then turns, then lifts. At the chicken's bind pose, the point (0, 5, 0) is
    // skinned to (0, 0, 2), scaled to (0, 0, 0.2), turned to (0, -0.2, 0) and lifted to (0, 0.5,
    // 0), which is what staticChickenPoint returns.
    glm::mat4 place = glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 0.7f, 0.0f)) *
                      glm::rotate(glm::mat4(1.0f), 1.5707964f, glm::vec3(1.0f, 0.0f, 0.0f)) *
                      glm::scale(glm::mat4(1.0f), glm::vec3(0.1f));
    return glm::vec3(place * skinned);
}
