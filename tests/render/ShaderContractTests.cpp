// The shaders against the C++ side: every uniform block's binding, size and member offsets, every
// sampler's binding and every vertex input's location, as glslangValidator reads them from the
// shader files, compared with ShaderContract.h (built from ShaderInterface.h and the renderer's
// binding lists). Then the comparison itself on small hand-written reflection dumps.
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ShaderReflection.h"
#include "render/ShaderContract.h"

namespace {

// Puts each line on a row of its own, including a newline after the last, so the list starts
// cleanly under the pipeline's name in a failure message. An empty list gives an empty string.
std::string joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// Goes by the file extension alone: ".frag" is the fragment stage and everything else counts as a
// vertex shader. A shader of any other stage would be compared as a vertex shader and also be
// expected to have vertex inputs, so a new stage needs a case here first.
VkShaderStageFlagBits stageOf(const std::string& path)
{
    return std::filesystem::path(path).extension() == ".frag" ? VK_SHADER_STAGE_FRAGMENT_BIT
                                                              : VK_SHADER_STAGE_VERTEX_BIT;
}

TEST(ShaderContract, EveryShaderDeclaresWhatTheRendererBindsWhereItBindsIt)
{
    // The compiled SPIR-V goes to the test's temporary directory, named after the shader's file
    // name without its folder. Shaders with the same file name therefore reuse one output path.
    const std::filesystem::path scratch = testing::TempDir();
    for (const PipelineContract& contract : shaderContracts()) {
        // Both collections span all the shaders of one pipeline. A block counts as declared when a
        // single stage declares it, so the vertex shader need not mention what only the fragment
        // shader reads.
        std::vector<std::string> problems;
        std::set<std::string> declared;
        for (const std::string& file : contract.shaderFiles) {
            const std::string path = std::string(HENWARDEN_SOURCE_DIR) + "/" + file;
            const std::string name = std::filesystem::path(file).filename().string();
            const VkShaderStageFlagBits stage = stageOf(file);
            ShaderReflection reflection;
            const std::optional<std::string> error = reflectShader(
                GLSLANG_VALIDATOR, path, (scratch / (name + ".contract.spv")).string(), stage, reflection);
            // A shader that cannot be reflected ends the whole test. Going on with an empty
            // reflection would report its blocks and samplers as undeclared and hide the real
            // error. The error is dereferenced only when the assertion fails, which is when it
            // holds a value.
            ASSERT_FALSE(error) << name << ": " << *error;
            const std::vector<std::string> found = compareWithContract(name, stage, reflection, contract);
            // Mismatches are gathered rather than asserted one by one, so a single run lists them
            // for the whole pipeline.
            problems.insert(problems.end(), found.begin(), found.end());
            for (const auto& [block, _] : reflection.blocks) declared.insert(block);
            for (const auto& [sampler, _] : reflection.samplerBindings) declared.insert(sampler);
            // The comparison says nothing about a contract input that the reflection lacks.
            // Without this check, a failure to read the inputs back would look like agreement.
            if (stage == VK_SHADER_STAGE_VERTEX_BIT) {
                EXPECT_FALSE(reflection.inputLocations.empty()) << name << ": no vertex input read back";
            }
        }
        // The other way round: what the C++ side binds for this pipeline is read by its shaders.
        for (const UniformBlockContract& block : contract.blocks)
            if (!declared.count(block.name))
                problems.push_back("block " + block.name + ": bound for the " + contract.name +
                                   " pipeline, declared by none of its shaders");
        // Samplers get the same reverse check as blocks. Vertex inputs do not, so a stream that no
        // shader of the pipeline reads is not reported.
        for (const NamedSlot& sampler : contract.samplers)
            if (!declared.count(sampler.name))
                problems.push_back("sampler " + sampler.name + ": bound for the " + contract.name +
                                   " pipeline, declared by none of its shaders");
        EXPECT_TRUE(problems.empty()) << "the " << contract.name << " pipeline:\n" << joined(problems);
    }
}

// Each case runs its text through the parser and then the comparison, so the expected messages
// depend on both.
TEST(ShaderContract, MismatchesNameTheShaderTheBlockTheMemberAndBothNumbers)
{
    PipelineContract contract;
    contract.name = "test";
    // The set layout and the named records below are separate lists, and a shader is held to both.
    // That is why a block on the wrong binding yields two messages: one for differing from its
    // record, one for finding no matching descriptor in the layout.
    contract.bindings = {{0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1, VK_SHADER_STAGE_VERTEX_BIT, nullptr},
                         {1, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1, VK_SHADER_STAGE_FRAGMENT_BIT, nullptr}};
    contract.vertexStreams = 1;
    contract.blocks = {{"Block", 0, 32, {{"a", 0}, {"b", 16}}}};
    contract.samplers = {{"tex", 1}};
    contract.vertexInputs = {{"inPosition", 0}};

    const std::string header = "/somewhere/test.vert\nUniform reflection:\n";
    // Member lines carry binding -1 because the binding belongs to the block. The value compared
    // comes from the block's own line in the second section.
    const std::string members = "Block.a: offset 0, type 8b52, size 1, index 0, binding -1, stages 1\n"
                                "Block.b: offset 16, type 8b52, size 1, index 0, binding -1, stages 1\n";
    const std::string blocks = "\nUniform block reflection:\n";
    const std::string block = "Block: offset -1, type ffffffff, size 32, index 0, binding 0, stages 1, numMembers 2\n";
    struct Case {
        const char* what;
        std::string dump;
        VkShaderStageFlagBits stage;
        std::vector<std::string> expected;
    };
    // What a dump leaves out is not a problem in itself: the agreeing dump lacks the sampler and
    // the sampler dump lacks the block, since one stage need not declare everything. The sampler
    // at binding 0 meets a uniform buffer meant for the vertex stage, so type and stage are both
    // wrong, yet one message covers them. The unknown block is recognised from its member line
    // alone and reported once, with no further complaint about that member.
    const Case cases[] = {
        {"agreeing", header + members + blocks + block, VK_SHADER_STAGE_VERTEX_BIT, {}},
        {"member moved",
         header +
             "Block.a: offset 0, type 8b52, size 1, index 0, binding -1, stages 1\n"
             "Block.b: offset 20, type 1404, size 1, index 0, binding -1, stages 1\n" +
             blocks + block,
         VK_SHADER_STAGE_VERTEX_BIT,
         {"test.vert: block Block member b: shader offset 20, C++ offset 16"}},
        {"member missing, block smaller",
         header + "Block.a: offset 0, type 8b52, size 1, index 0, binding -1, stages 1\n" + blocks +
             "Block: offset -1, type ffffffff, size 16, index 0, binding 0, stages 1, numMembers 1\n",
         VK_SHADER_STAGE_VERTEX_BIT,
         {"test.vert: block Block: shader size 16, C++ size 32",
          "test.vert: block Block member b: C++ offset 16, not declared by the shader"}},
        {"block on another binding",
         header + members + blocks +
             "Block: offset -1, type ffffffff, size 32, index 0, binding 2, stages 1, numMembers 2\n",
         VK_SHADER_STAGE_VERTEX_BIT,
         {"test.vert: block Block: shader binding 2, C++ binding 0",
          "test.vert: block Block: the test pipeline's set layout has no uniform buffer at binding 2 for the vertex "
          "stage"}},
        {"sampler on the block's binding, in a stage the layout leaves out",
         header + "tex: offset -1, type 8b5e, size 1, index -1, binding 0, stages 16\n",
         VK_SHADER_STAGE_FRAGMENT_BIT,
         {"test.vert: sampler tex: shader binding 0, C++ binding 1",
          "test.vert: sampler tex: the test pipeline's set layout has no combined image sampler at binding 0 for the "
          "fragment stage"}},
        {"unknown block",
         header + "Other.x: offset 0, type 8b52, size 1, index 0, binding -1, stages 1\n",
         VK_SHADER_STAGE_VERTEX_BIT,
         {"test.vert: block Other: the test pipeline has no C++ record for it"}},
    };
    for (const Case& c : cases) {
        // A fresh reflection for each case keeps the blocks of one dump out of the next
        // comparison.
        ShaderReflection reflection;
        const std::optional<std::string> error = parseReflectionDump(c.dump, reflection);
        ASSERT_FALSE(error) << c.what << ": " << *error;
        // The match is exact but ignores order: a missing or an additional message fails the case.
        EXPECT_THAT(compareWithContract("test.vert", c.stage, reflection, contract),
                    testing::UnorderedElementsAreArray(c.expected))
            << c.what;
    }

    // Inputs come from the SPIR-V: a location the pipeline does not feed is named with both
    // numbers; the copy stream feeds its own locations past the vertex streams.
    contract.vertexInputs.push_back({"inCopyModel", 6});
    // With one vertex stream at location 0, the pipeline now feeds locations 0, 6, 7, 8 and 9.
    contract.copyLocations = {6, 7, 8, 9};
    // Location 3 lies between the stream and the copy input, and location 10 is one past the last
    // copy location. Each breaks two rules, the location recorded for that name and the set of
    // locations fed, and so gives two messages.
    const struct {
        std::map<std::string, uint32_t> locations;
        std::vector<std::string> expected;
    } inputCases[] = {
        {{{"inPosition", 0}, {"inCopyModel", 6}}, {}},
        {{{"inPosition", 3}},
         {"test.vert: vertex input inPosition: shader location 3, C++ location 0",
          "test.vert: vertex input inPosition: shader location 3, the test pipeline feeds 1 streams and no copy "
          "input there"}},
        {{{"inCopyModel", 10}},
         {"test.vert: vertex input inCopyModel: shader location 10, C++ location 6",
          "test.vert: vertex input inCopyModel: shader location 10, the test pipeline feeds 1 streams and no copy "
          "input there"}},
    };
    for (const auto& c : inputCases) {
        ShaderReflection inputs;
        // The locations are filled in directly, without SPIR-V, so this loop exercises only the
        // comparison. Here the order of the messages counts too: the name's mismatch comes before
        // the unfed location.
        inputs.inputLocations = c.locations;
        EXPECT_THAT(compareWithContract("test.vert", VK_SHADER_STAGE_VERTEX_BIT, inputs, contract),
                    testing::ElementsAreArray(c.expected));
    }
}

TEST(ShaderContract, AStorageArrayIsHeldToItsElementAndToAStorageBinding)
{
    // glslangValidator lists a storage array's element members twice, with and without "[0]".
    const std::string dump = "/somewhere/test.vert\nUniform reflection:\n"
                             "Joints.joints[0].m: offset 0, type 8b5c, size 1, index 0, binding -1, stages 0, "
                             "topLevelArrayStride 80\n"
                             "Joints.joints[0].w: offset 64, type 1406, size 1, index 0, binding -1, stages 0, "
                             "topLevelArrayStride 80\n"
                             "Joints.joints.m: offset 0, type 8b5c, size 1, index 0, binding -1, stages 1, "
                             "topLevelArrayStride 80\n"
                             "\nUniform block reflection:\n"
                             "Joints: offset -1, type ffffffff, size 80, index 0, binding 2, stages 1, numMembers 2\n";
    ShaderReflection reflection;
    ASSERT_FALSE(parseReflectionDump(dump, reflection));
    // The "[0]" is dropped from the names, so the three member lines give two entries. Member w,
    // listed only in the indexed form, must still be recorded.
    EXPECT_THAT(reflection.blocks["Joints"].memberOffsets,
                testing::ElementsAre(testing::Pair("joints.m", 0), testing::Pair("joints.w", 64)));

    PipelineContract contract;
    contract.name = "test";
    // The size of 80 is one element's stride, not the length of the array. The last field asks for
    // a storage buffer; the block in the previous test leaves it out and is held to a uniform
    // buffer.
    contract.blocks = {{"Joints", 2, 80, {{"joints.m", 0}, {"joints.w", 64}}, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER}};
    // Only the layout's descriptor type changes between the two rounds. Binding, stage, size and
    // offsets still agree, so the second round must give exactly one message.
    for (const VkDescriptorType type : {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER}) {
        contract.bindings = {{2, type, 1, VK_SHADER_STAGE_VERTEX_BIT, nullptr}};
        const std::vector<std::string> problems =
            compareWithContract("test.vert", VK_SHADER_STAGE_VERTEX_BIT, reflection, contract);
        if (type == VK_DESCRIPTOR_TYPE_STORAGE_BUFFER)
            EXPECT_THAT(problems, testing::IsEmpty());
        else
            EXPECT_THAT(problems, testing::ElementsAre("test.vert: block Joints: the test pipeline's set layout has "
                                                       "no storage buffer at binding 2 for the vertex stage"));
    }
}

// The parser returns an error text on refusal and nothing on success, so a true value here means
// refused. If unreadable lines were skipped, the comparison would have fewer members to check and
// could pass wrongly.
TEST(ShaderContract, ReflectionDumpsAreReadStrictly)
{
    const std::string header = "/somewhere/test.vert\nUniform reflection:\n";
    // The buffer section is refused although its line is well formed; the storage block above was
    // read from the uniform block section. The loose uniform has no block name before a dot, as
    // the sampler line earlier had none, but it is not a sampler and so has no place in the
    // contract.
    const std::string malformed[] = {
        header + "Block.a: offset zero, type 8b52, size 1, index 0, binding -1, stages 1\n",
        header + "Block.a offset 0\n",
        header + "Block.a: offset 0, type 8b52\n",  // no size or binding
        header +
            "\nBuffer block reflection:\nStorage: offset -1, type ffffffff, size 16, index 0, binding 3, stages 1\n",
        "/somewhere/test.vert\nSomething new:\n",
        "/somewhere/test.vert\nUniform reflection:\nlooseUniform: offset 0, type 1406, size 1, index 0, binding -1, "
        "stages 1\n",
    };
    for (const std::string& dump : malformed) {
        ShaderReflection reflection;
        EXPECT_TRUE(parseReflectionDump(dump, reflection)) << dump;
    }

    // SPIR-V that is not, or is cut short, is refused too.
    ShaderReflection reflection;
    // Five words are a full SPIR-V header, so only the wrong magic number can be the reason for
    // refusal.
    EXPECT_TRUE(readInputLocations({0x12345678, 0, 0, 0, 0}, reflection));
    // The header is valid, but the instruction after it claims five words in its upper 16 bits and
    // only two are left. Trusting that count would read three words past the end of the vector.
    EXPECT_TRUE(readInputLocations({0x07230203, 0x00010300, 0, 10, 0, (5u << 16) | 59u, 1}, reflection));
}

}  // namespace
