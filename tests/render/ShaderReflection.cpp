/*
 * Compiles a GLSL shader with glslangValidator, turns the tool's text dump and the SPIR-V it wrote
 * into a ShaderReflection, and lists where that differs from a PipelineContract. reflectShader
 * drives the reading: parseReflectionDump fills blocks and samplers, then readInputLocations adds
 * the input locations of a vertex shader. compareWithContract takes the filled reflection
 * afterwards and does no I/O. The readers return a message on failure and nullopt on success. They
 * add to the caller's reflection without clearing it, so each shader needs a fresh one, and a
 * failed read may leave it partly filled.
 */
#include "ShaderReflection.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

namespace {

// None lasts until the first header has been seen. Interface entries are checked for form and then
// dropped, while an entry under Buffers is an error.
enum class Section { None, Uniforms, UniformBlocks, Interface, Buffers };

// A header must match the whole line. Anything else gives nullopt, and the caller then has to make
// sense of the line as the file name or as an entry.
std::optional<Section> sectionOf(const std::string& line)
{
    if (line == "Uniform reflection:") return Section::Uniforms;
    if (line == "Uniform block reflection:") return Section::UniformBlocks;
    // This glslangValidator lists storage blocks with the uniform blocks (their arrays' members as
    // "Block.array[0].field"); an entry under these headers would be something else, and fails
    // the parse below.
    if (line == "Buffer variable reflection:" || line == "Buffer block reflection:") return Section::Buffers;
    // Stage inputs and outputs are listed without their locations; those come from the SPIR-V.
    if (line == "Pipeline input reflection:" || line == "Pipeline output reflection:") return Section::Interface;
    return std::nullopt;
}

// "name: offset 16, type 8b5c, size 1, index 0, binding -1, stages 1" → name and its fields.
bool parseEntry(const std::string& line, std::string& name, std::map<std::string, std::string>& fields)
{
    // The name ends at the first colon followed by a space, so the names themselves may contain
    // dots and brackets. An empty name is refused.
    const size_t colon = line.find(": ");
    if (colon == std::string::npos || colon == 0) return false;
    name = line.substr(0, colon);
    std::istringstream rest(line.substr(colon + 2));
    // Each comma-separated piece loses one leading space and is split at its next one: " type
    // 8b5c" gives the key "type" and the value "8b5c". A piece lacking either half rejects the
    // whole line.
    for (std::string field; std::getline(rest, field, ',');) {
        if (!field.empty() && field.front() == ' ') field.erase(0, 1);
        const size_t space = field.find(' ');
        if (space == std::string::npos || space == 0 || space + 1 == field.size()) return false;
        fields[field.substr(0, space)] = field.substr(space + 1);
    }
    // These are the three fields the caller converts to numbers. Others, such as type or stages,
    // may be missing and are ignored.
    return fields.count("offset") && fields.count("size") && fields.count("binding");
}

// Accepts text only if the number fills it: "-1" passes, while "16x" stops after 2 of 3 characters
// and fails. The exceptions stoi throws for text without a number or out of int's range become
// false.
bool toInt(const std::string& text, int& value)
{
    size_t used = 0;
    try {
        value = std::stoi(text, &used);
    } catch (const std::exception&) {
        return false;
    }
    return used == text.size();
}

// SPIR-V packs a string four characters to a word, lowest byte first, with a zero byte at the end:
// the word 0x6E69616D reads "main". Both limits are word indices, end excluded, so a string
// without its zero byte still stops at the end of its instruction.
std::string spirvString(const std::vector<uint32_t>& words, size_t first, size_t end)
{
    std::string text;
    for (size_t i = first; i < end; ++i) {
        for (int byte = 0; byte < 4; ++byte) {
            const char c = static_cast<char>((words[i] >> (8 * byte)) & 0xFF);
            if (c == '\0') return text;
            text += c;
        }
    }
    return text;
}

bool coversStage(const VkDescriptorSetLayoutBinding& binding, VkShaderStageFlagBits stage)
{
    // stageFlags can name several stages at once, hence a test for one bit and not for equality.
    return (binding.stageFlags & stage) != 0;
}

std::string stageWord(VkShaderStageFlagBits stage)
{
    return stage == VK_SHADER_STAGE_VERTEX_BIT ? "vertex" : "fragment";
}

// The result points into contract.bindings and must not outlive the contract. nullptr means the
// set layout has nothing at that number.
const VkDescriptorSetLayoutBinding* bindingAt(const PipelineContract& contract, int number)
{
    for (const VkDescriptorSetLayoutBinding& binding : contract.bindings)
        if (static_cast<int>(binding.binding) == number) return &binding;
    return nullptr;
}

}  // namespace

// Goes line by line: a header switches the section, and other non-empty lines are read by the
// rules of the current one. It stops at the first bad line, when the entries above it have already
// been stored.
std::optional<std::string> parseReflectionDump(const std::string& dump, ShaderReflection& reflection)
{
    std::istringstream lines(dump);
    Section section = Section::None;
    // Lets a single line pass as the file name; a second such line before the first header falls
    // through to the error.
    bool named = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.empty()) continue;
        if (const std::optional<Section> next = sectionOf(line)) {
            section = *next;
            continue;
        }
        // glslangValidator names the file it compiled before the first section.
        if (section == Section::None && !named && line.find(": ") == std::string::npos) {
            named = true;
            continue;
        }
        std::string name;
        std::map<std::string, std::string> fields;
        int offset = 0, size = 0, binding = 0;
        // The order of these tests matters: the section is judged first, and parseEntry has to
        // fill the fields before toInt looks them up.
        if (section == Section::None || section == Section::Buffers || !parseEntry(line, name, fields) ||
            !toInt(fields["offset"], offset) || !toInt(fields["size"], size) || !toInt(fields["binding"], binding))
            return "unexpected reflection line: '" + line + "'";
        if (section == Section::Interface) continue;
        if (section == Section::UniformBlocks) {
            // The block may already exist, made by one of its members below, so the two sections
            // can come in either order. A block known only by its members keeps -1 as binding and
            // size.
            ReflectedBlock& block = reflection.blocks[name];
            block.binding = binding;
            block.size = size;
        } else if (const size_t dot = name.find('.'); dot != std::string::npos) {
            // A storage array's element is listed twice, as "copies[0].model" and, where the
            // shader reads it, "copies.model": both are the contract's "copies.model".
            std::string member = name.substr(dot + 1);
            // "Block.copies[0].model" is cut at its first dot into "Block" and "copies[0].model",
            // which becomes "copies.model" here. Both listings thus share one map key, and the
            // later offset is the one kept.
            for (size_t at; (at = member.find("[0]")) != std::string::npos;) member.erase(at, 3);
            reflection.blocks[name.substr(0, dot)].memberOffsets[member] = offset;
        } else {
            // What is outside a block is recorded as a sampler, and a sampler is of use to the
            // comparison only with its binding.
            if (binding < 0) return "uniform outside a block without a binding: '" + line + "'";
            reflection.samplerBindings[name] = binding;
        }
    }
    return std::nullopt;
}

// Gathers names, locations, built-in marks and input variables by id in one pass, and joins them
// only afterwards, so the order of the instructions does not matter.
std::optional<std::string> readInputLocations(const std::vector<uint32_t>& words, ShaderReflection& reflection)
{
    constexpr uint32_t kMagic = 0x07230203, kOpName = 5, kOpVariable = 59, kOpDecorate = 71;
    constexpr uint32_t kStorageInput = 1, kDecorationBuiltIn = 11, kDecorationLocation = 30;
    // The SPIR-V header takes five words, the magic number first, so instructions start at word 5.
    // A module in the opposite byte order fails here too.
    if (words.size() < 5 || words[0] != kMagic) return std::string("not a SPIR-V module");
    std::map<uint32_t, std::string> names;
    std::map<uint32_t, uint32_t> locations;
    std::map<uint32_t, bool> builtIns;
    std::vector<uint32_t> inputs;
    for (size_t i = 5; i < words.size();) {
        // An instruction's first word has the opcode in its low half and the length in words,
        // itself included, in its high half: 0x0004003B is an OpVariable of four words.
        const uint32_t opcode = words[i] & 0xFFFF;
        const uint32_t count = words[i] >> 16;
        // A count of zero would keep the loop on the same word forever, and one past the end would
        // let the lines below read outside the vector.
        if (count == 0 || i + count > words.size()) return std::string("SPIR-V instruction cut short");
        // The count tests on these lines guarantee the operands they read. OpName and OpDecorate
        // give their target id first; OpVariable gives its type first, then its own id, then the
        // storage class.
        if (opcode == kOpName && count >= 3) names[words[i + 1]] = spirvString(words, i + 2, i + count);
        if (opcode == kOpDecorate && count >= 4 && words[i + 2] == kDecorationLocation)
            locations[words[i + 1]] = words[i + 3];
        if (opcode == kOpDecorate && count >= 3 && words[i + 2] == kDecorationBuiltIn) builtIns[words[i + 1]] = true;
        if (opcode == kOpVariable && count >= 4 && words[i + 3] == kStorageInput) inputs.push_back(words[i + 2]);
        i += count;
    }
    for (uint32_t id : inputs) {
        // Built-ins carry no Location, so they must be passed over before the test that demands
        // one.
        if (builtIns[id]) continue;
        if (!locations.count(id) || !names.count(id))
            return "input %" + std::to_string(id) + " has no name or location";
        reflection.inputLocations[names[id]] = locations[id];
    }
    return std::nullopt;
}

std::optional<std::string> reflectShader(const std::string& glslangValidator, const std::string& path,
                                         const std::string& spirvPath, VkShaderStageFlagBits stage,
                                         ShaderReflection& reflection)
{
    // Every block member, used or not: a member the shader never reads must still sit where the
    // C++ side writes it.
    const std::string command = "'" + glslangValidator +
                                "' -V --target-env vulkan1.1 -q --reflect-all-block-variables"
                                " -o '" +
                                spirvPath + "' '" + path + "' 2>&1";
    // The command sends error output into the same pipe, so a failed compile can be quoted in
    // full. It also means that whatever a successful run prints must get through the strict
    // parser.
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return "cannot run " + command;
    std::string dump;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) dump.append(buffer, n);
    // The exit status comes before the parse: otherwise a compile error would show up as an
    // unexpected reflection line.
    if (pclose(pipe) != 0) return "glslangValidator failed on " + path + ":\n" + dump;
    if (std::optional<std::string> error = parseReflectionDump(dump, reflection)) return error;

    if (stage != VK_SHADER_STAGE_VERTEX_BIT) return std::nullopt;
    std::ifstream file(spirvPath, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The words start at zero, which the |= below relies on. A file that cannot be opened gives no
    // words, and readInputLocations then refuses the module.
    std::vector<uint32_t> words(bytes.size() / 4);
    // Puts each word together lowest byte first, whatever the host's byte order: the bytes 03 02
    // 23 07 become 0x07230203. The cast through uint8_t keeps a byte of 0x80 or more from
    // spreading its sign bit over the word.
    for (size_t i = 0; i < words.size(); ++i)
        for (int byte = 0; byte < 4; ++byte)
            words[i] |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[4 * i + byte])) << (8 * byte);
    return readInputLocations(words, reflection);
}

// Collects the problems instead of stopping at the first one. It starts from what the shader
// declares, so a block, sampler or input that only the contract has is not reported; one stage may
// use just a part of its pipeline.
std::vector<std::string> compareWithContract(const std::string& shaderName, VkShaderStageFlagBits stage,
                                             const ShaderReflection& reflection, const PipelineContract& contract)
{
    std::vector<std::string> problems;
    const auto problem = [&](const std::string& text) { problems.push_back(shaderName + ": " + text); };

    for (const auto& [blockName, block] : reflection.blocks) {
        const UniformBlockContract* expected = nullptr;
        for (const UniformBlockContract& candidate : contract.blocks)
            if (candidate.name == blockName) expected = &candidate;
        if (expected == nullptr) {
            problem("block " + blockName + ": the " + contract.name + " pipeline has no C++ record for it");
            continue;
        }
        const std::string where = "block " + blockName;
        if (block.binding != static_cast<int>(expected->binding))
            problem(where + ": shader binding " + std::to_string(block.binding) + ", C++ binding " +
                    std::to_string(expected->binding));
        if (block.size != static_cast<int>(expected->size))
            problem(where + ": shader size " + std::to_string(block.size) + ", C++ size " +
                    std::to_string(expected->size));
        // Looked up by the shader's binding, not the contract's. A wrong binding therefore often
        // gives a second line here, unless a buffer of the same type for this stage sits at that
        // number.
        const VkDescriptorSetLayoutBinding* layout = bindingAt(contract, block.binding);
        const bool storage = expected->type == VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
        if (layout == nullptr || layout->descriptorType != expected->type || !coversStage(*layout, stage))
            problem(where + ": the " + contract.name + " pipeline's set layout has no " +
                    (storage ? "storage" : "uniform") + " buffer at binding " + std::to_string(block.binding) +
                    " for the " + stageWord(stage) + " stage");
        for (const auto& [member, offset] : block.memberOffsets) {
            const UniformMemberContract* record = nullptr;
            for (const UniformMemberContract& candidate : expected->members)
                if (candidate.name == member) record = &candidate;
            if (record == nullptr)
                problem(where + " member " + member + ": shader offset " + std::to_string(offset) +
                        ", not in the C++ record");
            else if (offset != static_cast<int>(record->offset))
                problem(where + " member " + member + ": shader offset " + std::to_string(offset) + ", C++ offset " +
                        std::to_string(record->offset));
        }
        // The opposite direction: members that only the C++ record has. This needs
        // --reflect-all-block-variables, without which a declared but unread member would be
        // missing from the dump and be reported here.
        for (const UniformMemberContract& record : expected->members)
            if (!block.memberOffsets.count(record.name))
                problem(where + " member " + record.name + ": C++ offset " + std::to_string(record.offset) +
                        ", not declared by the shader");
    }

    for (const auto& [sampler, binding] : reflection.samplerBindings) {
        const NamedSlot* expected = nullptr;
        for (const NamedSlot& candidate : contract.samplers)
            if (candidate.name == sampler) expected = &candidate;
        if (expected == nullptr) {
            problem("sampler " + sampler + ": the " + contract.name + " pipeline has no binding for it");
            continue;
        }
        if (binding != static_cast<int>(expected->number))
            problem("sampler " + sampler + ": shader binding " + std::to_string(binding) + ", C++ binding " +
                    std::to_string(expected->number));
        const VkDescriptorSetLayoutBinding* layout = bindingAt(contract, binding);
        if (layout == nullptr || layout->descriptorType != VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER ||
            !coversStage(*layout, stage))
            problem("sampler " + sampler + ": the " + contract.name +
                    " pipeline's set layout has no combined image sampler at binding " + std::to_string(binding) +
                    " for the " + stageWord(stage) + " stage");
    }

    for (const auto& [input, location] : reflection.inputLocations) {
        const NamedSlot* expected = nullptr;
        for (const NamedSlot& candidate : contract.vertexInputs)
            if (candidate.name == input) expected = &candidate;
        if (expected == nullptr) {
            problem("vertex input " + input + ": no C++ stream for it");
            continue;
        }
        if (location != expected->number)
            problem("vertex input " + input + ": shader location " + std::to_string(location) + ", C++ location " +
                    std::to_string(expected->number));
        // A location is fed by one of the streams, numbered from 0, or by a per-copy input. With 3
        // vertex streams, location 2 passes by itself, while location 3 has to be in
        // copyLocations.
        const bool perCopy = std::find(contract.copyLocations.begin(), contract.copyLocations.end(), location) !=
                             contract.copyLocations.end();
        if (location >= contract.vertexStreams && !perCopy)
            problem("vertex input " + input + ": shader location " + std::to_string(location) + ", the " +
                    contract.name + " pipeline feeds " + std::to_string(contract.vertexStreams) +
                    " streams and no copy input there");
    }
    return problems;
}
