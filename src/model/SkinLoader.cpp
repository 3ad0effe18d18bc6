// Skin 0 and the animations of a parsed glTF file into the game's skeleton and clip records.
#include <cstring>
#include <iostream>
#include <set>

#include <tiny_gltf.h>

#include "GltfAccess.h"
#include "ModelLoader.h"

using RuzAdorirUzizoz::AnimationChannel;
using RuzAdorirUzizoz::AnimationSampler;
using RuzAdorirUzizoz::SkeletalAnimation;
using RuzAdorirUzizoz::SkeletalAnimations;
using RuzAdorirUzizoz::Armature::Joint;
using RuzAdorirUzizoz::Armature::Skeleton;

namespace {

// Indices in a parsed glTF file are signed, with -1 for absent, so the sign is tested before the
// cast; otherwise -1 would turn into a huge size_t.
bool isNode(const tinygltf::Model& gltf, int node)
{
    return node >= 0 && static_cast<size_t>(node) < gltf.nodes.size();
}

// True means that nodeToJoint has an entry for the node and that the entry is a valid index into
// joints. Callers rely on both when they index without a further check. It uses find because
// operator[] would add an entry for an unknown node.
bool isJointNode(const Skeleton& skeleton, int node)
{
    const auto found = skeleton.nodeToJoint.find(node);
    return found != skeleton.nodeToJoint.end() && found->second >= 0 &&
           static_cast<size_t>(found->second) < skeleton.joints.size();
}

// The node the joint hierarchy starts at: the skin's own skeleton root when it is one of its
// joints; otherwise the first joint (in skin order) that no other joint lists as a child; when
// every joint is somebody's child (a cycle), the first joint.
int hierarchyRoot(const tinygltf::Model& gltf, const tinygltf::Skin& skin, const Skeleton& skeleton)
{
    // A skin without a skeleton root holds -1 here, which is never a key of nodeToJoint, so the
    // search below takes over.
    if (isJointNode(skeleton, skin.skeleton)) return skin.skeleton;
    std::set<int> children;
    for (const int joint : skin.joints) {
        if (!isJointNode(skeleton, joint)) continue;
        for (const int child : gltf.nodes[static_cast<size_t>(joint)].children) children.insert(child);
    }
    // With skin joints 5, 4, 6 and node 4 listing 5 and 6 as children, 5 is remembered as first
    // but 4 is returned. If 4 and 5 list each other and nothing else is in the skin, the first one
    // in skin order is returned. The result stays -1 when no joint of the skin is in nodeToJoint.
    int first = -1;
    for (const int joint : skin.joints) {
        if (!isJointNode(skeleton, joint)) continue;
        if (first < 0) first = joint;
        if (children.count(joint) == 0) return joint;
    }
    return first;
}

// Time stamps and values are read independently: a failure in one is reported and leaves that list
// empty, while the other may still be filled. The interpolation is set in either case.
void readSampler(const tinygltf::Model& gltf, const std::string& animationName, size_t samplerIndex,
                 const tinygltf::AnimationSampler& source, AnimationSampler& sampler)
{
    if (source.interpolation == "CUBICSPLINE") {
        sampler.interpolation = AnimationSampler::CUBICSPLINE;
    } else if (source.interpolation == "STEP") {
        sampler.interpolation = AnimationSampler::STEP;
    } else {
        // Any other interpolation string ends up here too, so an unknown mode plays as linear.
        sampler.interpolation = AnimationSampler::LINEAR;
    }
    const auto where = [&] {
        return "sampler " + std::to_string(samplerIndex) + " of animation \"" + animationName + "\"";
    };

    // This only guards the component type lookup. An index outside the accessor list goes on to
    // spanOfAccessor, and a refusal there is reported with the sampler's name.
    const bool inputExists = source.input >= 0 && static_cast<size_t>(source.input) < gltf.accessors.size();
    if (inputExists &&
        gltf.accessors[static_cast<size_t>(source.input)].componentType != TINYGLTF_COMPONENT_TYPE_FLOAT) {
        std::cerr << "Error: Timestamp buffer is not of type float." << std::endl;
    } else {
        AccessorSpan span;
        std::string reason;
        if (!spanOfAccessor(gltf, source.input, sizeof(float), StrideRule::tightlyPacked, span, reason)) {
            std::cerr << "Error: Skipping the time stamps of " << where() << ": " << reason << std::endl;
        } else {
            sampler.timestamps.resize(span.count);
            // An empty vector may return a null data pointer, which memcpy must not be given even
            // for zero bytes. The single block copy depends on the floats lying next to each
            // other, hence the tightlyPacked rule above.
            if (span.count > 0) std::memcpy(sampler.timestamps.data(), span.first, span.count * sizeof(float));
        }
    }

    // Unlike the input, the output index must be checked here, because the accessor's type is read
    // before spanOfAccessor is called.
    if (source.output < 0 || static_cast<size_t>(source.output) >= gltf.accessors.size()) {
        std::cerr << "Error: Skipping the values of " << where() << ": accessor " << source.output << " does not exist"
                  << std::endl;
        return;
    }
    const int type = gltf.accessors[static_cast<size_t>(source.output)].type;
    if (type != TINYGLTF_TYPE_VEC3 && type != TINYGLTF_TYPE_VEC4) {
        std::cerr << "Error: Unsupported output type: " << type << std::endl;
        return;
    }
    const size_t components = type == TINYGLTF_TYPE_VEC3 ? 3 : 4;
    AccessorSpan span;
    std::string reason;
    if (!spanOfAccessor(gltf, source.output, components * sizeof(float), StrideRule::tightlyPacked, span, reason)) {
        std::cerr << "Error: Skipping the values of " << where() << ": " << reason << std::endl;
        return;
    }
    // One entry is stored per accessor element, not per key. A CUBICSPLINE sampler has three
    // elements for each key (in-tangent, value, out-tangent), so 10 keys give 30 entries in file
    // order.
    sampler.values.reserve(span.count);
    for (size_t i = 0; i < span.count; ++i) {
        // Zeroed for each element, so a VEC3 (1, 2, 3) is stored as (1, 2, 3, 0). A rotation keeps
        // the file's x, y, z, w order, unlike the quaternion built in loadJoint, where w goes
        // first.
        float v[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        std::memcpy(v, span.first + i * span.stride, components * sizeof(float));
        sampler.values.emplace_back(v[0], v[1], v[2], v[3]);
    }
}

// Samplers are read before channels because each channel's sampler index is checked against the
// finished list. The skeleton's nodeToJoint must already be filled, or every supported channel is
// counted as not targeting a joint.
std::shared_ptr<SkeletalAnimation> readAnimation(const tinygltf::Model& gltf, const tinygltf::Animation& source,
                                                 const Skeleton& skeleton)
{
    auto animation = std::make_shared<SkeletalAnimation>(source.name);
    // Sized up front so that each sampler keeps its index from the file, even when reading it
    // fails; the channels refer to samplers by that index.
    animation->samplers.resize(source.samplers.size());
    for (size_t s = 0; s < source.samplers.size(); ++s) {
        readSampler(gltf, source.name, s, source.samplers[s], animation->samplers[s]);
    }
    // The clip's range is taken from sampler 0: stamps 0.0, 0.5 and 1.25 give 0.0 to 1.25. With
    // fewer than two stamps there is no span to play, and both times keep their initial values.
    if (!animation->samplers.empty() && animation->samplers[0].timestamps.size() >= 2) {
        animation->firstKeyFrameTime = animation->samplers[0].timestamps.front();
        animation->lastKeyFrameTime = animation->samplers[0].timestamps.back();
    }

    size_t notJoints = 0, badSamplers = 0;
    for (const tinygltf::AnimationChannel& sourceChannel : source.channels) {
        AnimationChannel channel;
        channel.samplerIndex = sourceChannel.sampler;
        channel.node = sourceChannel.target_node;
        if (sourceChannel.target_path == "translation") {
            channel.path = AnimationChannel::TRANSLATION;
        } else if (sourceChannel.target_path == "rotation") {
            channel.path = AnimationChannel::ROTATION;
        } else if (sourceChannel.target_path == "scale") {
            channel.path = AnimationChannel::SCALE;
        } else {
            // The channel's path is left at its initial value, which the test below expects to be
            // kUnsupportedPath. glTF's morph target path "weights" ends up here.
            std::cerr << "Error: Unsupported channel target path: " << sourceChannel.target_path << std::endl;
        }
        if (channel.path != AnimationChannel::kUnsupportedPath) {
            // The two tests are independent, so one channel can add to both counts.
            if (!isJointNode(skeleton, channel.node)) ++notJoints;
            if (channel.samplerIndex < 0 || static_cast<size_t>(channel.samplerIndex) >= animation->samplers.size())
                ++badSamplers;
        }
        // Faulty channels are stored as well, so code that walks this list must test the path,
        // node and sampler index before using them.
        animation->channels.push_back(channel);
    }
    // Playback skips these channels; say so once per clip rather than once per frame.
    if (notJoints > 0) {
        std::cerr << "Error: Animation \"" << source.name << "\" has " << notJoints
                  << " channels whose node is not a joint of the skin; they are skipped" << std::endl;
    }
    if (badSamplers > 0) {
        std::cerr << "Error: Animation \"" << source.name << "\" has " << badSamplers
                  << " channels whose sampler does not exist; they are skipped" << std::endl;
    }
    return animation;
}

}  // namespace

// Expects joints and nodeToJoint to be filled already. It writes only the local pose and the
// children lists; the inverse bind matrices stay as they are, and Skeleton::Update derives the
// local and global matrices later.
void loadJoint(ModelData& modelData, const tinygltf::Model& gltf, int nodeIndex)
{
    if (!modelData.skeleton) return;
    Skeleton& skeleton = *modelData.skeleton;
    // Both tests are needed: the first lets the operator[] lookups below find an existing entry
    // instead of inserting one, the second keeps the index into gltf.nodes in range. Children pass
    // the same pair before they are pushed.
    if (!isJointNode(skeleton, nodeIndex) || !isNode(gltf, nodeIndex)) {
        std::cerr << "Error: Node " << nodeIndex << " is not a joint of the skin" << std::endl;
        return;
    }

    // Depth first with an explicit stack, each joint at most once: a hostile file can make the
    // hierarchy loop or run deep enough to overflow a recursive walk.
    std::vector<bool> claimed(skeleton.joints.size(), false);
    // The start joint is claimed before the walk, so a descendant that lists it as a child cannot
    // make it a child in its own hierarchy.
    claimed[static_cast<size_t>(skeleton.nodeToJoint[nodeIndex])] = true;
    std::vector<int> pending{nodeIndex};
    bool reportedNonJoint = false, reportedRevisit = false;
    while (!pending.empty()) {
        const int node = pending.back();
        pending.pop_back();
        const tinygltf::Node& source = gltf.nodes[static_cast<size_t>(node)];
        Joint& joint = skeleton.joints[static_cast<size_t>(skeleton.nodeToJoint[node])];

        joint.translation = source.translation.size() == 3 ? glm::vec3(static_cast<float>(source.translation[0]),
                                                                       static_cast<float>(source.translation[1]),
                                                                       static_cast<float>(source.translation[2]))
                                                           : glm::vec3(0.0f);
        // glTF stores x, y, z, w but glm's constructor takes w first, so element 3 leads. A
        // quarter turn about y, stored as (0, 0.7071, 0, 0.7071), becomes quat(0.7071, 0, 0.7071,
        // 0).
        joint.rotation = source.rotation.size() == 4
                             ? glm::quat(static_cast<float>(source.rotation[3]), static_cast<float>(source.rotation[0]),
                                         static_cast<float>(source.rotation[1]), static_cast<float>(source.rotation[2]))
                             : glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
        joint.scale = source.scale.size() == 3
                          ? glm::vec3(static_cast<float>(source.scale[0]), static_cast<float>(source.scale[1]),
                                      static_cast<float>(source.scale[2]))
                          : glm::vec3(1.0f);

        // Cleared so that loading the same joint again replaces its children instead of appending
        // them a second time.
        joint.children.clear();
        // Holds node indices for the walk, while joint.children receives joint indices; the two
        // numberings differ.
        std::vector<int> next;
        for (const int child : source.children) {
            if (!isJointNode(skeleton, child) || !isNode(gltf, child)) {
                if (!reportedNonJoint) {
                    std::cerr << "Error: Child node " << child << " of joint node " << node
                              << " is not a joint of the skin; such children are skipped" << std::endl;
                    reportedNonJoint = true;
                }
                continue;
            }
            const int32_t childJoint = skeleton.nodeToJoint[child];
            if (claimed[static_cast<size_t>(childJoint)]) {
                if (!reportedRevisit) {
                    std::cerr << "Error: Joint node " << child
                              << " is reached twice in the skin's hierarchy; it keeps its first parent" << std::endl;
                    reportedRevisit = true;
                }
                continue;
            }
            // Claimed when it is pushed, not when it is popped; otherwise a child listed twice, or
            // by two parents, could be linked twice before its turn came.
            claimed[static_cast<size_t>(childJoint)] = true;
            joint.children.push_back(childJoint);
            next.push_back(child);
        }
        // Reversed onto the stack so that children are read in their listed order.
        pending.insert(pending.end(), next.rbegin(), next.rend());
    }
}

// The order matters: the joints and nodeToJoint come first, then the hierarchy, then the clips,
// whose channels are checked against nodeToJoint. A file without skins returns before modelData is
// touched; every later return leaves both records allocated, with no clips.
void loadSkinsAndAnimations(ModelData& modelData, const tinygltf::Model& gltf)
{
    if (gltf.skins.empty()) return;
    modelData.animations = std::make_shared<SkeletalAnimations>();
    modelData.skeleton = std::make_shared<Skeleton>();
    Skeleton& skeleton = *modelData.skeleton;

    // Only the first skin is read.
    const tinygltf::Skin& skin = gltf.skins[0];
    bool instantiated = false;
    for (const tinygltf::Node& node : gltf.nodes) instantiated = instantiated || node.skin == 0;
    if (!instantiated) {
        std::cerr << "Unable to find the node that instantiates this skin!\n";
        return;
    }

    if (skin.inverseBindMatrices < 0) {
        std::cout << "No inverse bind matrices found in the skin." << std::endl;
    } else {
        const size_t jointCount = skin.joints.size();
        // Sized before the accessor is checked, so each return below leaves one default joint per
        // skin joint, with zero inverse bind and final matrices and an empty nodeToJoint.
        skeleton.joints.resize(jointCount);
        skeleton.finalJointMatrices.assign(jointCount, glm::mat4(0.0f));

        if (static_cast<size_t>(skin.inverseBindMatrices) >= gltf.accessors.size()) {
            std::cerr << "Error: Inverse bind matrices accessor " << skin.inverseBindMatrices << " does not exist."
                      << std::endl;
            return;
        }
        const tinygltf::Accessor& accessor = gltf.accessors[static_cast<size_t>(skin.inverseBindMatrices)];
        if (accessor.componentType != TINYGLTF_COMPONENT_TYPE_FLOAT) {
            std::cerr << "Error: Inverse bind matrices are not of type float." << std::endl;
            return;
        }
        if (accessor.type != TINYGLTF_TYPE_MAT4) {
            std::cerr << "Error: Inverse bind matrices are not of type mat4." << std::endl;
            return;
        }
        // The loop below reads one matrix per joint, so a shorter accessor would be read past its
        // end.
        if (accessor.count != jointCount) {
            std::cerr << "Error: Inverse bind matrices count does not match number of joints." << std::endl;
            return;
        }
        AccessorSpan span;
        std::string reason;
        if (!spanOfAccessor(gltf, skin.inverseBindMatrices, sizeof(glm::mat4), StrideRule::tightlyPacked, span,
                            reason)) {
            std::cerr << "Error: Inverse bind matrices cannot be read: " << reason << std::endl;
            return;
        }
        size_t missingNodes = 0;
        for (size_t j = 0; j < jointCount; ++j) {
            // glTF and glm both store matrices column by column, so the 64 bytes are copied
            // without transposing. This comes before the node check, so a joint with a missing
            // node still gets its matrix.
            std::memcpy(&skeleton.joints[j].inverseBindMatrix, span.first + j * span.stride, sizeof(glm::mat4));
            const int node = skin.joints[j];
            if (!isNode(gltf, node)) {
                ++missingNodes;
                continue;
            }
            // The joint index is the position in the skin's list, so skipped nodes do not shift
            // later ones. If a node is listed twice, the last position wins: joints 4, 9, 4 map
            // node 4 to joint 2.
            skeleton.nodeToJoint[node] = static_cast<int32_t>(j);
        }
        if (missingNodes > 0) {
            std::cerr << "Error: " << missingNodes
                      << " joints of the skin name nodes that do not exist; they keep their rest pose" << std::endl;
        }
        const int root = hierarchyRoot(gltf, skin, skeleton);
        // The root is negative when none of the skin's joints names an existing node; the joints
        // then keep their default pose.
        if (root >= 0) loadJoint(modelData, gltf, root);
    }

    for (const tinygltf::Animation& animation : gltf.animations) {
        modelData.animations->Push(readAnimation(gltf, animation, skeleton));
    }
}
