// Framework behaviour that needs no device: configuration checks, the memory-type choice, mesh
// merging and the checks that guard uploads, draws and an uninitialised framework.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "VulkanTestContext.h"
#include "tavrin/Geometry.h"
#include "tavrin/Tavrin.h"

namespace {

// Turns a plain integer into a Vulkan handle that no driver ever issued. The result may be stored,
// copied and compared with VK_NULL_HANDLE, but it must never reach a real Vulkan call. A non-zero
// value is what makes it pass for a valid handle in the null checks.
template <typename Handle>
Handle fakeHandle(uintptr_t value)
{
    return reinterpret_cast<Handle>(value);
}

// With both defaults this describes a colour image with a non-null handle, a defined format and a
// non-zero usage, so a case can spoil one property at a time. Each image in a configuration gets
// its own number, which keeps the handles distinct.
TvrSwapchainImageDetails colorDetails(uintptr_t image, VkFormat format = VK_FORMAT_B8G8R8A8_SRGB,
                                      VkImageUsageFlags usage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT)
{
    TvrSwapchainImageDetails details;
    details.imageHandle = fakeHandle<VkImage>(image);
    details.imageFormat = format;
    details.imageUsage = usage;
    return details;
}

// Reuses colorDetails for the assignments and swaps in a depth format and depth usage. Only the
// arguments make the result a depth image.
TvrSwapchainImageDetails depthDetails(uintptr_t image)
{
    return colorDetails(image, VK_FORMAT_D32_SFLOAT, VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT);
}

// The starting point for every configuration case. The empty second member of each entry leaves
// the depth details at their defaults, so neither image has depth. The 800 by 800 extent lies well
// above the minimum of 128, and both images share one format and one usage, so a failure comes
// from what the case changed.
TvrSwapchainConfig twoImageConfig()
{
    TvrSwapchainConfig config;
    config.swapchainHandle = fakeHandle<VkSwapchainKHR>(0x50);
    config.imageExtent = {800, 800};
    config.swapchainImages = {{colorDetails(0x100), {}}, {colorDetails(0x101), {}}};
    return config;
}

// All defaults are non-null, so a case has to clear only the one handle it is about.
struct Handles {
    VkInstance instance = fakeHandle<VkInstance>(0x10);
    VkSurfaceKHR surface = fakeHandle<VkSurfaceKHR>(0x20);
    VkPhysicalDevice physicalDevice = fakeHandle<VkPhysicalDevice>(0x30);
    VkDevice device = fakeHandle<VkDevice>(0x40);
    VkQueue queue = fakeHandle<VkQueue>(0x48);
};

}  // namespace

// Every handle here is fake: the checks must all run before the first Vulkan call, or the test
// crashes instead of failing.
TEST(SwapchainConfigValidation, EachBrokenConfigurationEndsWithItsOwnMessage)
{
    // One broken configuration with the message it must produce. The message is used twice: for
    // the fatal error itself and as part of the line printed to stdout.
    struct Case {
        const char* what;
        Handles handles;
        TvrSwapchainConfig config;
        std::string message;
    };
    std::vector<Case> cases;
    // Every case starts from fresh handles and a fresh configuration, and the change is applied
    // before the case is stored, so no case sees the damage done by another. The parameter is auto
    // because each lambda passed in has its own type.
    auto add = [&](const char* what, auto change, std::string message) {
        Case c{what, Handles{}, twoImageConfig(), std::move(message)};
        change(c.handles, c.config);
        cases.push_back(std::move(c));
    };
    using C = TvrSwapchainConfig;
    add(
        "null instance", [](Handles& h, C&) { h.instance = VK_NULL_HANDLE; },
        "Invalid VkInstance passed to tvrInitFramework");
    add(
        "null surface", [](Handles& h, C&) { h.surface = VK_NULL_HANDLE; },
        "Invalid VkSurfaceKHR passed to tvrInitFramework");
    add(
        "null physical device", [](Handles& h, C&) { h.physicalDevice = VK_NULL_HANDLE; },
        "Invalid VkPhysicalDevice passed to tvrInitFramework");
    add(
        "null device", [](Handles& h, C&) { h.device = VK_NULL_HANDLE; },
        "Invalid VkDevice passed to tvrInitFramework");
    add(
        "null queue", [](Handles& h, C&) { h.queue = VK_NULL_HANDLE; }, "Invalid VkQueue passed to tvrInitFramework");
    add(
        "null swapchain", [](Handles&, C& c) { c.swapchainHandle = VK_NULL_HANDLE; },
        "Invalid VkSwapchainKHR passed to tvrInitFramework");
    // A width of 0 is also less than 128, so this message can only appear if the zero check runs
    // before the minimum size check.
    add(
        "zero width is invalid, not too small",
        [](Handles&, C& c) {
            c.imageExtent = {0, 800};
        },
        "Invalid VkExtent2D passed to tvrInitFramework through TvrSwapchainConfig::imageExtent");
    // 127 is the largest width that must be refused. The height stays at 800, so one short side is
    // enough.
    add(
        "127 wide is too small",
        [](Handles&, C& c) {
            c.imageExtent = {127, 800};
        },
        "VkExtent2D passed to tvrInitFramework through TvrSwapchainConfig::imageExtent are too small (less than 128)");
    // The accepted side of the limit. Clearing the images makes the next check fail, which shows
    // that 128 passed while still stopping before the fake handles reach Vulkan.
    add(
        "128 by 128 passes the size checks",
        [](Handles&, C& c) {
            c.imageExtent = {128, 128};
            c.swapchainImages.clear();
        },
        "No data about swapchain images passed to tvrInitFramework through TvrSwapchainConfig::swapchainImages");
    // Two faults are planted: an undefined format in image 0 and a null handle in image 1. The
    // expected message names image 1, so the handles of all images are examined before the format
    // of image 0.
    add(
        "null colour image, checked for all images before any format",
        [](Handles&, C& c) {
            c.swapchainImages[0].colorAttachmentImageDetails.imageFormat = VK_FORMAT_UNDEFINED;
            c.swapchainImages[1].colorAttachmentImageDetails.imageHandle = VK_NULL_HANDLE;
        },
        "No/invalid color attachment image details passed to tvrInitFramework through "
        "TvrSwapchainConfig::swapchainImages[1]::colorAttachmentImageDetails");
    // In this message imageDetails[1] means the depth attachment and imageDetails[0] the colour
    // attachment. The depth handle must be set here, since depth details without an image are not
    // validated.
    add(
        "undefined depth format",
        [](Handles&, C& c) {
            c.swapchainImages[0].depthAttachmentImageDetails = depthDetails(0x200);
            c.swapchainImages[0].depthAttachmentImageDetails.imageFormat = VK_FORMAT_UNDEFINED;
        },
        "Invalid VkFormat passed to tvrInitFramework through "
        "TvrSwapchainConfig::swapchainImages[0]::imageDetails[1]::imageFormat");
    add(
        "zero colour usage", [](Handles&, C& c) { c.swapchainImages[1].colorAttachmentImageDetails.imageUsage = 0; },
        "Invalid VkImageUsageFlags passed to tvrInitFramework through "
        "TvrSwapchainConfig::swapchainImages[1]::imageDetails[0]::imageUsage");
    // Images 0 and 2 have no depth and image 1 does. The message reports the pair 0 and 1, and the
    // comparison is exact, so its spacing and wording count too.
    add(
        "only the second of three images has depth",
        [](Handles&, C& c) {
            c.swapchainImages.push_back({colorDetails(0x102), {}});
            c.swapchainImages[1].depthAttachmentImageDetails = depthDetails(0x200);
        },
        "If one TvrSwapchainFramebufferComposition entry has a valid depth image handle set, all other "
        "TvrSwapchainFramebufferComposition entries must have valid depth image handles set, too. However, "
        "swapchainImages[0] has a invalid handle, while swapchainImages[1]  has a valid handle");
    // Image 0 gets a depth usage but no depth handle, which must not count as having depth. The
    // colour formats then differ, and element[1, 0] reads as image 1, attachment 0, compared
    // against image 0.
    add(
        "a depth detail without image is not validated, so the format mismatch is what fails",
        [](Handles&, C& c) {
            c.swapchainImages[0].depthAttachmentImageDetails.imageUsage = VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT;
            c.swapchainImages[1].colorAttachmentImageDetails.imageFormat = VK_FORMAT_B8G8R8A8_UNORM;
        },
        "Corresponding TvrSwapchainImageDetails::imageFormat entries must be set to the same formats! However, "
        "element[1, 0] is set to B8G8R8A8Unorm, while element[0, 0] is set to B8G8R8A8Srgb");
    // The extra bit goes into image 0, yet the message still lists image 1 first, because image 0
    // is the reference the other is compared with. Image 1 keeps the plain ColorAttachment usage.
    add(
        "usages differ",
        [](Handles&, C& c) {
            c.swapchainImages[0].colorAttachmentImageDetails.imageUsage |= VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
        },
        "Corresponding TvrSwapchainImageDetails::imageUsage entries must be set to the same values! However, "
        "element[1, 0] is set to { ColorAttachment }, while element[0, 0] is set to { TransferSrc | ColorAttachment }");

    for (const Case& c : cases) {
        // Google Test allows one stdout capture at a time, so each one started here has to be
        // collected before the next iteration begins.
        testing::internal::CaptureStdout();
        const std::string message = fatalMessageOf([&] {
            tvrInitFramework(c.handles.instance, c.handles.surface, c.handles.physicalDevice, c.handles.device,
                             c.handles.queue, c.config);
        });
        const std::string output = testing::internal::GetCapturedStdout();
        EXPECT_EQ(message, c.message) << c.what;
        // Calling rfind with position 0 tests for a prefix: it yields 0 only if the output starts
        // with the text. The prefix stops right after the # sign, so the line number in the
        // library source may change without breaking this test.
        EXPECT_EQ(output.rfind("ERROR:   " + c.message + " (in TavrinLifecycle at line #", 0), 0u) << c.what << "\n"
                                                                                                   << output;
    }
}

TEST(SwapchainConfigValidation, RequiredInstanceExtensionIsDebugUtilsAlone)
{
    uint32_t count = 0;
    const char** names = tvrListRequiredInstanceExtensions(&count);
    // Stops the test on a wrong count, since names[0] may be read only if there is at least one
    // name.
    ASSERT_EQ(count, 1u);
    EXPECT_STREQ(names[0], "VK_EXT_debug_utils");
}

TEST(MemoryTypeSearch, EveryRequiredPropertyMustBePresentAndTheLowestAllowedTypeWins)
{
    constexpr VkDeviceSize MiB = 1024 * 1024;
    constexpr VkMemoryPropertyFlags hostVisible = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
    constexpr VkMemoryPropertyFlags hostCoherent = VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
    constexpr VkMemoryPropertyFlags deviceLocal = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;

    // type 0: device local; 1: host visible only; 2: host visible and coherent on the small heap;
    // 3: all three on the large heap. Type 4 exists in the array but not in the count.
    VkPhysicalDeviceMemoryProperties properties{};
    properties.memoryHeapCount = 2;
    properties.memoryHeaps[0].size = 8192 * MiB;
    properties.memoryHeaps[1].size = 256 * MiB;
    properties.memoryTypeCount = 4;
    properties.memoryTypes[0] = {deviceLocal, 0};
    properties.memoryTypes[1] = {hostVisible, 1};
    properties.memoryTypes[2] = {hostVisible | hostCoherent, 1};
    properties.memoryTypes[3] = {deviceLocal | hostVisible | hostCoherent, 0};
    // This type would satisfy a visible and coherent request, so only the type count of 4 keeps it
    // out of the search.
    properties.memoryTypes[4] = {hostVisible | hostCoherent, 0};

    struct Case {
        const char* what;
        uint32_t typeBits;
        VkMemoryPropertyFlags required;
        int32_t expected;
    };
    // Bit i of typeBits allows type i, and -1 means that nothing matched. For 0b1111 with visible
    // and coherent, type 0 has neither flag and type 1 lacks coherence, so type 2 wins. For 0b1100
    // types 2 and 3 both match and 2 still wins, although its heap has 256 MiB against 8192. For
    // 0b10000 only type 4 is allowed, which lies past the count, so the answer is -1.
    const Case cases[] = {
        {"visible but not coherent does not do", 0b1111, hostVisible | hostCoherent, 2},
        {"the lowest index wins over a larger heap", 0b1100, hostVisible | hostCoherent, 2},
        {"device local and mappable only where both are", 0b1111, deviceLocal | hostVisible, 3},
        {"nothing required: the lowest allowed type", 0b0110, 0, 1},
        {"type bits rule out every match", 0b0011, hostVisible | hostCoherent, -1},
        {"no allowed type at all", 0, deviceLocal, -1},
        {"bits past the type count are never read", 0b10000, 0, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tvrFindMemoryTypeIndex(properties, c.typeBits, c.required), c.expected) << c.what;
}

TEST(GeometryMerge, IndicesShiftAndMissingColoursComeFromTheBaseColour)
{
    GeometryData first;
    // Four vertices, but the indices below use only the first three. The shift for the next mesh
    // must therefore be the vertex count of 4; the index count or the highest index plus one would
    // both give 3 and fail the test.
    first.positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    first.normals.assign(4, {0, 0, 1});
    first.texCoords = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    first.indices = {0, 1, 2};
    // This mesh has no colours of its own, so each of its vertices must receive the red, green and
    // blue parts of this factor. The alpha is dropped because merged colours have three
    // components.
    first.baseColorFactor = {0.5f, 0.2f, 0.1f, 1.0f};
    // The texture index and the joint weights are set to non-default values so that their absence
    // from the result proves they were dropped.
    first.textureIndex = 3;
    first.jointWeights.assign(4, glm::vec4(1, 0, 0, 0));

    GeometryData second;
    second.positions = {{5, 0, 0}, {6, 0, 0}, {6, 1, 0}};
    second.normals.assign(3, {0, 1, 0});
    second.texCoords.assign(3, {0.5f, 0.5f});
    // Own colours take precedence, so these three must come through unchanged.
    second.colors = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    second.indices = {0, 1, 2};

    const GeometryData merged = mergeGeometryData({first, second});
    // The second mesh's 0, 1, 2 become 4, 5, 6 after adding the four vertices of the first.
    EXPECT_EQ(merged.indices, (std::vector<uint32_t>{0, 1, 2, 4, 5, 6}));
    ASSERT_EQ(merged.positions.size(), 7u);
    EXPECT_EQ(merged.positions[4], glm::vec3(5, 0, 0));
    ASSERT_EQ(merged.normals.size(), 7u);
    EXPECT_EQ(merged.normals[6], glm::vec3(0, 1, 0));
    ASSERT_EQ(merged.texCoords.size(), 7u);
    // Four copies of the first mesh's base colour, one per vertex, followed by the second mesh's
    // own three, in the same order as the positions.
    const std::vector<glm::vec3> colors = {{0.5f, 0.2f, 0.1f}, {0.5f, 0.2f, 0.1f}, {0.5f, 0.2f, 0.1f},
                                           {0.5f, 0.2f, 0.1f}, {1, 0, 0},          {0, 1, 0},
                                           {0, 0, 1}};
    EXPECT_EQ(merged.colors, colors);
    // The merge is a collision shape, not a drawable: it carries no texture, skin or material.
    EXPECT_TRUE(merged.jointWeights.empty());
    EXPECT_TRUE(merged.jointIndices.empty());
    EXPECT_EQ(merged.textureIndex, -1);
    EXPECT_EQ(merged.baseColorFactor, glm::vec4(1.0f));

    // Merging no meshes at all is allowed and gives an empty result.
    EXPECT_TRUE(mergeGeometryData({}).positions.empty());
}

TEST(JointWeights, PositiveSumsAreNormalisedOthersKept)
{
    struct Case {
        glm::vec4 in;
        glm::vec4 out;
    };
    // Weights are divided by their sum when it is positive: {2, 1, 1, 0} sums to 4 and becomes
    // {0.5, 0.25, 0.25, 0}. A sum of zero cannot be divided by, and {-1, 0.5, 0, 0} sums to -0.5,
    // so both stay as they are.
    const Case cases[] = {
        {{0.5f, 0.5f, 0.5f, 0.5f}, {0.25f, 0.25f, 0.25f, 0.25f}},
        {{0, 0, 0, 0}, {0, 0, 0, 0}},
        {{1, 0, 0, 0}, {1, 0, 0, 0}},
        {{2, 1, 1, 0}, {0.5f, 0.25f, 0.25f, 0}},
        {{-1, 0.5f, 0, 0}, {-1, 0.5f, 0, 0}},
    };
    std::vector<glm::vec4> in;
    for (const Case& c : cases) in.push_back(c.in);
    const std::vector<glm::vec4> out = normalizedJointWeights(in);
    // The loop indexes cases and the result with the same i, so the sizes must agree first.
    ASSERT_EQ(out.size(), in.size());
    for (size_t i = 0; i < out.size(); ++i) {
        for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(out[i][k], cases[i].out[k]) << "case " << i << " component " << k;
    }
}

// The upload refuses records the GPU could not draw safely, before it makes a single buffer. A
// sound record gets as far as the first buffer, which an uninitialised framework refuses.
TEST(GeometryUpload, UnsoundRecordsAreRefusedBeforeAnyBuffer)
{
    // The smallest record that passes: one triangle with normals and texture coordinates. Colours
    // and joint data are left empty because they are optional.
    GeometryData sound;
    sound.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    sound.normals.assign(3, {0, 0, 1});
    sound.texCoords.assign(3, {0, 0});
    sound.indices = {0, 1, 2};

    struct Case {
        const char* what;
        // A plain function pointer is enough, since none of the lambdas below captures anything.
        void (*change)(GeometryData&);
        std::string message;
    };
    const Case cases[] = {
        {"neither positions nor indices: positions first",
         [](GeometryData& g) {
             // Both vectors are emptied so that the message reveals which of them is checked
             // first.
             g.positions.clear();
             g.indices.clear();
         },
         "An empty GeometryData::positions vector has been passed to createAndUploadIntoGpuMemory(...)"},
        {"no indices", [](GeometryData& g) { g.indices.clear(); },
         "An empty GeometryData::indices vector has been passed to createAndUploadIntoGpuMemory(...)"},
        {"no normals", [](GeometryData& g) { g.normals.clear(); },
         "A GeometryData without normals has been passed to createAndUploadIntoGpuMemory(...)"},
        {"no texture coordinates", [](GeometryData& g) { g.texCoords.clear(); },
         "A GeometryData without texture coordinates has been passed to createAndUploadIntoGpuMemory(...)"},
        {"short normals", [](GeometryData& g) { g.normals.pop_back(); },
         "GeometryData::normals holds 2 entries for 3 positions in the GeometryData passed to "
         "createAndUploadIntoGpuMemory(...)"},
        {"colours for some vertices only",
         [](GeometryData& g) {
             // Empty colours are accepted, but once there are some, there must be one per
             // position; 1 against 3 is refused.
             g.colors.assign(1, {1, 1, 1});
         },
         "GeometryData::colors holds 1 entries for 3 positions in the GeometryData passed to "
         "createAndUploadIntoGpuMemory(...)"},
        {"joint weights for too many vertices",
         [](GeometryData& g) {
             // The count must match exactly, so too many entries are refused just as too few are.
             g.jointWeights.assign(4, {1, 0, 0, 0});
         },
         "GeometryData::jointWeights holds 4 entries for 3 positions in the GeometryData passed to "
         "createAndUploadIntoGpuMemory(...)"},
        {"an index past the last vertex",
         [](GeometryData& g) {
             // With three positions the valid indices are 0 to 2, so 3 is the first one out of
             // range.
             g.indices = {0, 1, 3};
         },
         "GeometryData::indices refers to vertex 3 of only 3 positions in the GeometryData passed to "
         "createAndUploadIntoGpuMemory(...)"},
        {"sound, without colours", [](GeometryData&) {},
         "Framework not initialized. Ensure to invoke tvrInitFramework beforehand!"},
    };
    for (const Case& c : cases) {
        // Each case changes its own copy, so the sound record stays intact for the next one.
        GeometryData geometry = sound;
        c.change(geometry);
        testing::internal::CaptureStdout();
        EXPECT_EQ(fatalMessageOf([&] { createAndUploadIntoGpuMemory(geometry); }), c.message) << c.what;
        const std::string output = testing::internal::GetCapturedStdout();
        EXPECT_EQ(output.rfind("ERROR:   " + c.message + " (in ", 0), 0u) << c.what << "\n" << output;
    }
}

// These expectations hold only while no framework is initialised in the test process. The same
// goes for the sound record in the upload test above.
TEST(FrameworkGuards, UninitialisedFrameworkAndMissingBuffersEndWithTheirMessages)
{
    // Two wordings exist: calls that create or use something point to a missing initialisation,
    // while calls that release something point to a framework destroyed too early.
    const std::string use = "Framework not initialized. Ensure to invoke tvrInitFramework beforehand!";
    const std::string destruction = "Framework not initialized. Ensure to not invoke tvrDestroyFramework beforehand!";
    const VkBuffer someBuffer = fakeHandle<VkBuffer>(0x99);
    const VkPipeline somePipeline = fakeHandle<VkPipeline>(0x98);
    TvrPipelineDescription description;
    description.vertexShader = "no.vert";
    description.fragmentShader = "no.frag";
    // Only the positions buffer is set here. The copy below adds colours, so missing colours
    // cannot be what the skinned draw complains about.
    GeometryBuffers withoutColors;
    withoutColors.positionsBuffer = someBuffer;
    GeometryBuffers withoutJoints = withoutColors;
    withoutJoints.colorsBuffer = someBuffer;
    const int data = 0;

    struct Case {
        const char* what;
        // std::function is needed here because several of the calls capture locals. They do so by
        // reference, which is fine as those locals outlive the loop.
        std::function<void()> call;
        std::string message;
    };
    // The last entries do not report the framework. The active command buffer and the descriptor
    // set binding report that no recording was started. The two draws have no command buffer
    // either, yet they report the missing vertex buffers, so that check comes first.
    const Case cases[] = {
        {"create buffer", [] { tvrCreateHostCoherentBufferWithBackingMemory(16, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT); },
         use},
        {"create buffer with data",
         [&] { tvrCreateHostCoherentBufferWithData(&data, sizeof data, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT); }, use},
        {"copy", [&] { tvrCopyDataIntoHostCoherentBuffer(someBuffer, &data, sizeof data); }, use},
        {"destroy buffer", [&] { tvrDestroyHostCoherentBufferAndItsBackingMemory(someBuffer); }, destruction},
        {"destroy image", [] { tvrDestroyImageAndItsBackingMemory(fakeHandle<VkImage>(0x97)); }, destruction},
        {"allocate memory",
         [] {
             tvrAllocateMemoryForRequirements(16, VkMemoryRequirements{16, 16, 1}, 0);
         },
         use},
        {"pipeline from files", [&] { tvrCreateGraphicsPipeline(description); }, use},
        {"pipeline from memory", [&] { tvrCreateGraphicsPipeline(description, true); }, use},
        {"dispose pipeline", [&] { tvrDisposeGraphicsPipeline(somePipeline); }, destruction},
        {"acquire", [] { tvrAcquireNextFrame(); }, use},
        {"start recording", [] { tvrStartRecordingCommands(); }, use},
        {"submit", [] { tvrSubmitRecordedCommands(); }, use},
        {"present", [] { tvrPresentFrame(); }, use},
        {"active command buffer, framework or not", [] { tvrActiveCommandBuffer(); },
         "There are no command buffers. Have you called tvrStartRecordingCommands beforehand?"},
        {"bind descriptor set outside a frame", [&] { tvrBindDescriptorSetToPipeline(VK_NULL_HANDLE, somePipeline); },
         "There are no command buffers. Have you called tvrStartRecordingCommands beforehand?"},
        {"static draw without colours", [&] { drawStaticGeometry(somePipeline, withoutColors, VK_NULL_HANDLE, 1); },
         "drawStaticGeometry(...) needs a colors buffer, but the GeometryBuffers passed to it have none"},
        {"skinned draw without joints", [&] { drawSkinnedGeometry(somePipeline, withoutJoints, VK_NULL_HANDLE, 1); },
         "drawSkinnedGeometry(...) needs joint indices and joint weights, but the GeometryBuffers passed to it lack "
         "one of them"},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(fatalMessageOf(c.call), c.message) << c.what;
        // The text is discarded because only the message matters here, but the call is still
        // required to end the capture before the next case starts one.
        testing::internal::GetCapturedStdout();
    }
}
