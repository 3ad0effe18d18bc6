// The framework on a real driver (lavapipe under Xvfb): frames, buffers, pipelines, hot reload
// and mesh draws, checked by reading results back. Every test also asserts that the validation
// layer stayed silent, including about objects left alive when the device goes.
#include <gtest/gtest.h>

#include <GLFW/glfw3.h>
#include <stdlib.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <fstream>
#include <iostream>
#include <string>

#include "VulkanTestContext.h"
#include "tavrin/CacheFiles.h"
#include "tavrin/FrameworkFunctions.h"
#include "tavrin/Geometry.h"
#include "tavrin/Report.h"
#include "tavrin/Tavrin.h"

namespace {

// Renders with the Tavrin framework on a Vulkan device and checks the outcome from pixels and
// buffers read back, captured console output, and the framework's counts of pipelines, layouts and
// compilations. A typical test brings up a VulkanTestContext, builds pipelines from one-colour
// shaders, draws a triangle over the whole viewport and compares the centre pixel. Objects are
// destroyed once the GPU is idle, and tearDown() comes before the validation messages are read,
// since leaks are reported when the device goes. Fatal exits run in a death test's child process,
// which leaves the parent's context usable.
struct Rgba {
    uint8_t r, g, b, a;
    bool operator==(const Rgba&) const = default;
};

// GoogleTest prints mismatching colours through this operator. The casts to int are needed because
// a uint8_t would be written as a character.
std::ostream& operator<<(std::ostream& out, const Rgba& c)
{
    return out << "(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ", " << int(c.a) << ")";
}

constexpr Rgba kRed{255, 0, 0, 255};
constexpr Rgba kGreen{0, 255, 0, 255};
// Equals the context's default clear colour, so a frame in which nothing is drawn reads back as
// kBlue.
constexpr Rgba kBlue{0, 0, 255, 255};
constexpr Rgba kYellow{255, 255, 0, 255};

// Takes the row length from the options the context was made with, so it does not suit an image
// read after a resize. At 800 x 800, pixel (799, 799) starts at byte (799 * 800 + 799) * 4 =
// 2559996, the last pixel of 2560000 bytes. Reading outside the image throws through at().
Rgba pixelAt(const std::vector<uint8_t>& pixels, const VulkanTestContext& gpu, uint32_t x, uint32_t y)
{
    const size_t i = (size_t(y) * gpu.options.width + x) * 4;
    return {pixels.at(i), pixels.at(i + 1), pixels.at(i + 2), pixels.at(i + 3)};
}

Rgba centre(const std::vector<uint8_t>& pixels, const VulkanTestContext& gpu)
{
    return pixelAt(pixels, gpu, gpu.options.width / 2, gpu.options.height / 2);
}

// The position passes through as clip coordinates with w = 1, so the z of a vertex is directly its
// depth value.
const char* kPositionVertexShader = R"(#version 450
layout(location = 0) in vec3 position;
void main() { gl_Position = vec4(position, 1.0); }
)";

// Scales the 0 to 255 components to 0.0 to 1.0. The colours used here have components of 0 or 255,
// which survive the way to the 8-bit image and back exactly. The alpha of `c` is ignored, and the
// shader writes 1.0.
std::string solidFragmentShader(const Rgba& c)
{
    return "#version 450\nlayout(location = 0) out vec4 color;\nvoid main() { color = vec4(" +
           std::to_string(c.r / 255.0f) + ", " + std::to_string(c.g / 255.0f) + ", " + std::to_string(c.b / 255.0f) +
           ", 1.0); }\n";
}

// The two strings may be file paths or GLSL source. The second argument of
// tvrCreateGraphicsPipeline tells which, and true means source.
TvrPipelineDescription positionOnlyDescription(const char* vertexShader, const char* fragmentShader)
{
    TvrPipelineDescription description;
    description.vertexShader = vertexShader;
    description.fragmentShader = fragmentShader;
    // The stride of 12 bytes is three 32-bit floats, which is how screenTriangle packs its
    // corners.
    description.vertexBindings = {{0, 12, VK_VERTEX_INPUT_RATE_VERTEX}};
    description.vertexAttributes = {{0, 0, VK_FORMAT_R32G32B32_SFLOAT, 0}};
    return description;
}

// One triangle that covers the whole viewport at depth z.
VkBuffer screenTriangle(float z)
{
    // The corners (-1, -1), (3, -1) and (-1, 3) put the long edge on the line x + y = 2, which
    // just touches the viewport's corner (1, 1), so the whole viewport is covered. The caller owns
    // the returned buffer and has to destroy it before tearDown().
    const float corners[] = {-1, -1, z, 3, -1, z, -1, 3, z};
    return tvrCreateHostCoherentBufferWithData(corners, sizeof corners, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT);
}

// Must run while a frame is being recorded, as inside the callback of runFrame, because it records
// into the framework's active command buffer.
void drawTriangle(VkPipeline pipeline, VkBuffer vertices)
{
    const VkCommandBuffer commands = tvrActiveCommandBuffer();
    const VkDeviceSize offset = 0;
    // Binding goes through the framework and not through vkCmdBindPipeline, because after a hot
    // reload the handle a test holds stands for a replacement pipeline.
    tvrCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
    vkCmdBindVertexBuffers(commands, 0, 1, &vertices, &offset);
    vkCmdDraw(commands, 3, 1, 0, 0);
}

// A private folder for shader files, removed with the fixture.
class ShaderFolder {
public:
    ShaderFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "tavrin-shaders-XXXXXX").string();
        // mkdtemp writes the unique name over the six X characters in place, which is why the
        // pattern is kept in a string that can be modified.
        path_ = mkdtemp(pattern.data());
    }
    ~ShaderFolder() { removeAll(); }
    // Can be called on its own for death tests, whose child process ends without running the
    // destructor. Removing a folder that is already gone does no harm.
    void removeAll() const { std::filesystem::remove_all(path_); }
    // The name may contain a subfolder, as in parts/tone.glsl, which is created when needed. An
    // existing file is overwritten, which is how tests edit a shader. The stream closes within the
    // statement, so the file is complete when its path is returned.
    std::string write(const std::string& name, const std::string& text) const
    {
        const std::filesystem::path file = path_ / name;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << text;
        return file.string();
    }
    void remove(const std::string& name) const { std::filesystem::remove(path_ / name); }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// The opening most pipeline tests share: a GPU without a depth attachment, a private folder for
// shader files, and the plain position-only vertex shader written into it. Tests take its parts
// by name: auto& [gpu, folder, vertexPath] = files;
struct PipelineFiles {
    // The order of the members matters twice: vertexPath is initialised by writing into folder,
    // which must exist by then, and the structured bindings in the tests take the members in this
    // order.
    VulkanTestContext gpu{VulkanTestOptions{.depth = false}};
    ShaderFolder folder;
    std::string vertexPath = folder.write("plain.vert", kPositionVertexShader);
};

class TavrinGpu : public testing::Test {
protected:
    void SetUp() override
    {
        if (!VulkanTestContext::displayAvailable())
            GTEST_SKIP() << "DISPLAY is unset: the GPU tests need an X server (test.sh starts Xvfb)";
        // In this style the child process starts the program again and runs the test from its
        // beginning up to the death test. It therefore has its own window, device and shader
        // folder, and ending GLFW there does not touch the parent's.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }
};

}  // namespace

TEST_F(TavrinGpu, FrameLoopClearsPresentsAndKeepsAtMostOneMoreCommandBufferThanImages)
{
    VulkanTestContext gpu({.width = 800, .height = 800, .depth = true});
    const size_t imageCount = gpu.swapchainImages.size();
    ASSERT_GE(imageCount, 1u);
    // No frame has been acquired yet. The number rises with the acquire, so the first frame is
    // number 0.
    EXPECT_EQ(tvrCurrentFrameNumber(), -1);

    // The fence starts signalled, so the very first acquire does not wait for anything.
    EXPECT_LT(tvrAcquireNextFrame(), 1.0);
    EXPECT_EQ(tvrCurrentFrameNumber(), 0);
    tvrStartRecordingCommands();
    const VkCommandBuffer recorded = tvrActiveCommandBuffer();
    tvrSubmitRecordedCommands();
    EXPECT_EQ(tvrActiveCommandBuffer(), recorded) << "the submitted buffer stays active until the next start";
    tvrPresentFrame();

    // The first count is taken during frame 1, which is the second start of recording, hence the i
    // + 2 below. With 3 swapchain images the loop runs frames 1 to 8 and the counts must be 2, 3,
    // 4, 4 and so on: one new command buffer per start until there is one more than there are
    // images, and reuse from then on.
    std::vector<size_t> counts;
    for (size_t frame = 1; frame < 2 * imageCount + 3; ++frame) {
        gpu.runFrame([&] { counts.push_back(tvrRecordedCommandBufferCount()); });
        EXPECT_EQ(tvrCurrentFrameNumber(), static_cast<int64_t>(frame));
    }
    for (size_t i = 0; i < counts.size(); ++i)
        EXPECT_EQ(counts[i], std::min(i + 2, imageCount + 1)) << "after start number " << i + 2;

    // Nothing is recorded, so two opposite corners showing the clear colour mean that the render
    // pass cleared the image to its edges.
    const std::vector<uint8_t> pixels = gpu.runFrameAndReadBack();
    EXPECT_EQ(pixelAt(pixels, gpu, 0, 0), kBlue);
    EXPECT_EQ(pixelAt(pixels, gpu, 799, 799), kBlue);

    // Calls the four frame functions directly and not through runFrame, because the loop needs the
    // seconds that tvrAcquireNextFrame returns for its waiting.
    const int frames = 100;
    double acquireSeconds = 0.0;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) {
        acquireSeconds += tvrAcquireNextFrame();
        tvrStartRecordingCommands();
        tvrSubmitRecordedCommands();
        tvrPresentFrame();
    }
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / frames;
    // Stores the figure in GoogleTest's result report, next to the line printed for a reader of
    // the console.
    RecordProperty("bare_frame_ms", std::to_string(ms));
    std::cout << "bare clear-and-present frame at 800x800: " << ms << " ms, of which "
              << acquireSeconds * 1000.0 / frames << " ms waiting in acquire" << std::endl;
    // Generous: this only catches a frame that waits on something it should not (a time-out, a vsync).
    EXPECT_LT(ms, 50.0);

    gpu.tearDown();
    EXPECT_TRUE(gpu.validationProblems().empty()) << gpu.validationReport();
}

TEST_F(TavrinGpu, BuffersHoldWhatWasCopiedAndUntrackedHandlesOnlyWarnOnDestruction)
{
    VulkanTestContext gpu;
    // The transfer usage is there for readBuffer, which copies from the buffer on the GPU.
    const VkBufferUsageFlags usage = VK_BUFFER_USAGE_VERTEX_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_SRC_BIT;
    std::vector<uint8_t> bytes(256);
    // Since 7 is odd, the 256 bytes all differ, so data that arrives shifted or repeated cannot
    // compare equal.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    const VkBuffer buffer = tvrCreateHostCoherentBufferWithData(bytes.data(), bytes.size(), usage);
    EXPECT_EQ(gpu.readBuffer(buffer, bytes.size()), bytes);

    const uint8_t patch[4] = {0xde, 0xad, 0xbe, 0xef};
    tvrCopyDataIntoHostCoherentBuffer(buffer, 100, patch, sizeof patch);
    // Applies the same patch to the expected bytes. Comparing all 256 then also shows that the
    // bytes before 100 and from 104 on were left alone.
    std::memcpy(bytes.data() + 100, patch, sizeof patch);
    EXPECT_EQ(gpu.readBuffer(buffer, bytes.size()), bytes);

    // Smaller than any driver's minimum allocation: the allocation takes the larger size.
    const uint8_t one = 0x5a;
    const VkBuffer tiny = tvrCreateHostCoherentBufferWithData(&one, 1, usage);
    EXPECT_EQ(gpu.readBuffer(tiny, 1), std::vector<uint8_t>{0x5a});
    tvrDestroyHostCoherentBufferAndItsBackingMemory(tiny);
    tvrDestroyHostCoherentBufferAndItsBackingMemory(buffer);

    // Handles made with plain Vulkan: the framework warns, then still destroys them.
    VkBufferCreateInfo bufferInfo{};
    bufferInfo.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    bufferInfo.size = 64;
    bufferInfo.usage = VK_BUFFER_USAGE_VERTEX_BUFFER_BIT;
    VkBuffer plainBuffer = VK_NULL_HANDLE;
    // No memory is bound to this buffer or to the image below, so destroying the handle is all
    // there is to clean up.
    ASSERT_EQ(vkCreateBuffer(gpu.device, &bufferInfo, nullptr, &plainBuffer), VK_SUCCESS);
    VkImageCreateInfo imageInfo{};
    imageInfo.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
    imageInfo.imageType = VK_IMAGE_TYPE_2D;
    imageInfo.format = VK_FORMAT_R8G8B8A8_UNORM;
    imageInfo.extent = {4, 4, 1};
    imageInfo.mipLevels = 1;
    imageInfo.arrayLayers = 1;
    imageInfo.samples = VK_SAMPLE_COUNT_1_BIT;
    imageInfo.usage = VK_IMAGE_USAGE_SAMPLED_BIT;
    VkImage plainImage = VK_NULL_HANDLE;
    ASSERT_EQ(vkCreateImage(gpu.device, &imageInfo, nullptr, &plainImage), VK_SUCCESS);

    // Both calls run under one capture, so both warnings are looked for in the same output.
    testing::internal::CaptureStdout();
    tvrDestroyHostCoherentBufferAndItsBackingMemory(plainBuffer);
    tvrDestroyImageAndItsBackingMemory(plainImage);
    const std::string output = testing::internal::GetCapturedStdout();
    // The expected text stops at the line number, so edits that move code within the framework do
    // not break the test.
    EXPECT_NE(
        output.find("WARNING: VkDeviceMemory for the given VkBuffer not found. Are you sure that you have created "
                    "this buffer with tvrCreateHostCoherentBufferWithBackingMemory(...)? Are you sure that you "
                    "haven't already destroyed this VkBuffer? (in TavrinMemory at line #"),
        std::string::npos)
        << output;
    EXPECT_NE(output.find("WARNING: VkDeviceMemory for the given VkImage not found. Are you sure that you have created "
                          "this buffer with tvrCreateDeviceLocalImageWithBackingMemory(...)? Are you sure that you "
                          "haven't already destroyed this VkImage? (in TavrinMemory at line #"),
              std::string::npos)
        << output;

    // Anything not destroyed above would be reported here, when the device goes.
    gpu.tearDown();
    EXPECT_TRUE(gpu.validationProblems().empty()) << gpu.validationReport();
}

TEST_F(TavrinGpu, CopyingIntoAnUntrackedBufferIsFatal)
{
    VulkanTestContext gpu;
    VkBufferCreateInfo bufferInfo{};
    bufferInfo.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    bufferInfo.size = 64;
    bufferInfo.usage = VK_BUFFER_USAGE_VERTEX_BUFFER_BIT;
    VkBuffer plainBuffer = VK_NULL_HANDLE;
    ASSERT_EQ(vkCreateBuffer(gpu.device, &bufferInfo, nullptr, &plainBuffer), VK_SUCCESS);
    const int data = 1;
    // The body runs in the child. The buffer is known to Vulkan but not to the framework, so the
    // lookup of its memory has to end in a fatal exit before anything is copied.
    EXPECT_EXIT(runExpectingFatalExit([&] { tvrCopyDataIntoHostCoherentBuffer(plainBuffer, &data, sizeof data); },
                                      "Couldn't find backing memory for the given VkBuffer => Can't copy data. Have "
                                      "you created the buffer via tvrCreateHostCoherentBufferWithBackingMemory(...)?"),
                testing::ExitedWithCode(0), "");
    // The buffer was made with plain Vulkan, so it is destroyed the same way, without the
    // framework's warning for untracked handles.
    vkDestroyBuffer(gpu.device, plainBuffer, nullptr);
    gpu.tearDown();
    EXPECT_TRUE(gpu.validationProblems().empty()) << gpu.validationReport();
}

TEST_F(TavrinGpu, CopyingPastTheEndOfABufferIsFatal)
{
    VulkanTestContext gpu;
    const uint8_t bytes[20] = {};
    // The 16 bytes are the limit for both copies below: offset 16 with 0 bytes ends exactly at 16
    // and is allowed, while offset 12 with 8 bytes ends at 20 and is fatal.
    const VkBuffer buffer = tvrCreateHostCoherentBufferWithBackingMemory(16, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT);
    tvrCopyDataIntoHostCoherentBuffer(buffer, 16, bytes, 0);  // an empty copy at the very end is fine
    EXPECT_EXIT(runExpectingFatalExit([&] { tvrCopyDataIntoHostCoherentBuffer(buffer, 12, bytes, 8); },
                                      "Copying 8 bytes at offset 12 would run past the end of the buffer's 16 bytes "
                                      "in tvrCopyDataIntoHostCoherentBuffer(...)"),
                testing::ExitedWithCode(0), "");
    tvrDestroyHostCoherentBufferAndItsBackingMemory(buffer);
    gpu.tearDown();
    EXPECT_TRUE(gpu.validationProblems().empty()) << gpu.validationReport();
}

TEST_F(TavrinGpu, PipelinesFromMemoryAndFromFilesDraw)
{
    PipelineFiles files;
    auto& [gpu, folder, vertexPath] = files;
    const std::string fragmentPath = folder.write("green.frag", solidFragmentShader(kGreen));
    const std::string redSource = solidFragmentShader(kRed);

    testing::internal::CaptureStdout();
    // With true as the second argument the strings are taken as shader source. The next call
    // leaves it out and passes paths.
    const VkPipeline fromMemory =
        tvrCreateGraphicsPipeline(positionOnlyDescription(kPositionVertexShader, redSource.c_str()), true);
    const VkPipeline fromFiles =
        tvrCreateGraphicsPipeline(positionOnlyDescription(vertexPath.c_str(), fragmentPath.c_str()));
    const std::string output = testing::internal::GetCapturedStdout();
    ASSERT_NE(fromMemory, VK_NULL_HANDLE);
    ASSERT_NE(fromFiles, VK_NULL_HANDLE);
    // Both files must be announced with their full path in the framework's log format.
    for (const std::string& path : {vertexPath, fragmentPath})
        EXPECT_NE(output.find("LOG:     Loading shader file from path[" + path + "]... (in TavrinPipelines at line #"),
                  std::string::npos)
            << output;

    const VkBuffer triangle = screenTriangle(0.5f);
    // Two frames with the same triangle and different pipelines: the colour changes from red to
    // green only if each handle draws with its own fragment shader.
    EXPECT_EQ(centre(gpu.runFrameAndReadBack([&] { drawTriangle(fromMemory, triangle); }), gpu), kRed);
    EXPECT_EQ(centre(gpu.runFrameAndReadBack([&] { drawTriangle(fromFiles, triangle); }), gpu), kGreen);

    // The last frame may still be running on the GPU. Destroying a buffer or pipeline that it uses
    // would be a validation error, which the check at the end would report.
    vkDeviceWaitIdle(gpu.device);
    tvrDestroyHostCoherentBufferAndItsBackingMemory(triangle);
    tvrDisposeGraphicsPipeline(fromMemory);
    tvrDisposeGraphicsPipeline(fromFiles);
    gpu.tearDown();
    EXPECT_TRUE(gpu.validationProblems().empty()) << gpu.validationReport();
}

TEST_F(TavrinGpu, AVertexShaderThatDoesNotCompileEndsCreationBeforeTheFragmentShaderIsRead)
{
    VulkanTestContext gpu({.depth = false});
    ShaderFolder folder;
    // The missing expression after the equals sign is the syntax error that the expected output
    // refers to.
    const std::string vertexPath = folder.write("broken.vert", "#version 450\nvoid main() { gl_Position = ; }\n");
    const std::string fragmentPath = folder.write("fine.frag", solidFragmentShader(kRed));
    EXPECT_EXIT(
        runExpectingFatalExit(
            [&] {
                // The death test's child ends without destructors: tidy up on the way out.
                struct Tidy {
                    // A local struct cannot use the lambda's captured variables directly, so it
                    // gets the folder through a member. The clean-up relies on the fatal exit
                    // unwinding this lambda, which runs the destructor.
                    const ShaderFolder& folder;
                    ~Tidy() { folder.removeAll(); }
                } tidy{folder};
                // Must not return normally. The path of the fragment shader is listed among the
                // absent pieces, so the test fails if that file is announced after the vertex
                // shader has failed.
                tvrCreateGraphicsPipeline(positionOnlyDescription(vertexPath.c_str(), fragmentPath.c_str()));
            },
            "Failed to create graphics pipeline. Check console output if there were any problems with shader "
            "compilation!",
            {"LOG:     Loading shader file from path[" + vertexPath + "]...",
             "\nERROR:   Failed to parse shader[" + vertexPath + "] of kind[GLSLANG_STAGE_VERTEX]\n         Log[",
             "syntax error", "]\n         Debug-Log[",
             "ERROR:   Failed to create graphics pipeline. Check console output if there were any problems "
             "with shader compilation! (in TavrinPipelines at line #"},
            {fragmentPath}),
        testing::ExitedWithCode(0), "");
}

TEST_F(TavrinGpu, ABatchBuildsWhileTheCallerGoesOnAndTheConsoleReadsAsIfItHadBuiltFirst)
{
    PipelineFiles files;
    auto& [gpu, folder, vertexPath] = files;
    const std::string redPath = folder.write("red.frag", solidFragmentShader(kRed));
    const std::string greenPath = folder.write("green.frag", solidFragmentShader(kGreen));
    // The framework has a pipeline of its own with a layout, so the test compares against this
    // starting count and not against zero.
    const size_t layoutsBefore = tvrPipelineLayoutCount();

    testing::internal::CaptureStdout();
    TvrPipelineBatch batch;
    {
        // The descriptions' paths may go before the batch is finished.
        const std::string red = redPath, green = greenPath;
        // Both strings end with this block, possibly while the pipelines are still being built, so
        // the batch has to keep its own copies of the paths.
        batch = tvrStartGraphicsPipelines({positionOnlyDescription(vertexPath.c_str(), red.c_str()),
                                           positionOnlyDescription(vertexPath.c_str(), green.c_str())});
    }
    // One line goes through the framework's report and one straight to std::cout. Both are written
    // between start and finish, and both must come out behind the batch's own lines.
    tvrReport(kPrefixLog, "the caller goes on");
    std::cout << "and writes on its own" << std::endl;
    // The handles come back in the order of the descriptions, red first and green second, which
    // the draws below depend on.
    const std::vector<VkPipeline> pipelines = tvrFinishGraphicsPipelines(batch);
    std::cout << "after the batch" << std::endl;
    const std::string output = testing::internal::GetCapturedStdout();

    ASSERT_EQ(pipelines.size(), 2u);
    // The paths differ per pipeline, so the two positions also show that red's messages come
    // before green's, whichever was built first.
    const size_t red = output.find("Loading shader file from path[" + redPath + "]");
    const size_t green = output.find("Loading shader file from path[" + greenPath + "]");
    const size_t caller = output.find("LOG:     the caller goes on");
    const size_t own = output.find("and writes on its own");
    const size_t after = output.find("after the batch");
    // A failed search gives npos, the largest size_t. Once `after` is known to be found, the
    // strictly rising chain below can hold only if the four other pieces were found as well.
    ASSERT_NE(after, std::string::npos) << output;
    EXPECT_TRUE(red < green && green < caller && caller < own && own < after) << output;

    // Known as created ones are: they bind, draw, have their layouts and reload.
    EXPECT_EQ(tvrPipelineLayoutCount(), layoutsBefore + 2);
    const VkBuffer triangle = screenTriangle(0.5f);
    EXPECT_EQ(centre(gpu.runFrameAndReadBack([&] { drawTriangle(pipelines[0], triangle); }), gpu), kRed);
    EXPECT_EQ(centre(gpu.runFrameAndReadBack([&] { drawTriangle(pipelines[1], triangle); }), gpu), kGreen);
    // Editing the file and reloading shows that a pipeline from a batch is registered for hot
    // reload under the handle the batch returned.
    folder.write("green.frag", solidFragmentShader(kBlue));
    testing::internal::CaptureStdout();
    tvrReloadKnownPipelines();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(centre(gpu.runFrameAndReadBack([&] { drawTriangle(pipelines[1], triangle); }), gpu), kBlue);

    vkDeviceWaitIdle(gpu.device);
    tvrDestroyHostCoherentBufferAndItsBackingMemory(triangle);
    for (const VkPipeline pipeline : pipelines) tvrDisposeGraphicsPipeline(pipeline);
    gpu.tearDown();
    EXPECT_TRUE(gpu.validationProblems().empty()) << gpu.validationReport();
}

TEST_F(TavrinGpu, ABatchLeftUnfinishedDestroysWhatItBuiltAndPrintsWhatItHeld)
{
    PipelineFiles files;
    auto& [gpu, folder, vertexPath] = files;
    const std::string redPath = folder.write("red.frag", solidFragmentShader(kRed));
    // Taken before the batch, so that a layout left behind by the abandoned pipeline would show up
    // as a difference.
    const size_t layoutsBefore = tvrPipelineLayoutCount();

    testing::internal::CaptureStdout();
    {
        // As when the caller's own set-up exits fatally before it gets to finish the batch.
        TvrPipelineBatch batch =
            tvrStartGraphicsPipelines({positionOnlyDescription(vertexPath.c_str(), redPath.c_str())});
        // Written while the batch is still held. The block then ends without finishing it, so the
        // destructor has to do the clean-up and release the held output.
        tvrReport(kPrefixError, "the caller gives up");
    }
    const std::string output = testing::internal::GetCapturedStdout();
    const size_t loaded = output.find("Loading shader file from path[" + redPath + "]");
    const size_t gaveUp = output.find("ERROR:   the caller gives up");
    ASSERT_NE(gaveUp, std::string::npos) << output;
    // `gaveUp` was found, so a smaller `loaded` means the loading line was found too. The held
    // lines therefore come out ahead of the caller's error, as if the pipeline had been built
    // first.
    EXPECT_LT(loaded, gaveUp) << output;
    EXPECT_EQ(tvrPipelineLayoutCount(), layoutsBefore);

    gpu.tearDown();
    EXPECT_TRUE(gpu.validationProblems().empty()) << gpu.validationReport();
}

TEST_F(TavrinGpu, ABatchStopsAtAPipelineThatDoesNotBuildAndFinishingItIsFatal)
{
    PipelineFiles files;
    auto& [gpu, folder, vertexPath] = files;
    const std::string redPath = folder.write("red.frag", solidFragmentShader(kRed));
    // Stands between a good red and a good green shader, to tell apart what a batch does before
    // and after the failure.
    const std::string brokenPath = folder.write("broken.frag", "#version 450\nvoid main() { x = ; }\n");
    const std::string greenPath = folder.write("green.frag", solidFragmentShader(kGreen));
    EXPECT_EXIT(runExpectingFatalExit(
                    [&] {
                        // Created before the batch and so destroyed after it: the files stay in
                        // place until the batch has let go of its work.
                        struct Tidy {
                            const ShaderFolder& folder;
                            ~Tidy() { folder.removeAll(); }
                        } tidy{folder};
                        TvrPipelineBatch batch =
                            tvrStartGraphicsPipelines({positionOnlyDescription(vertexPath.c_str(), redPath.c_str()),
                                                       positionOnlyDescription(vertexPath.c_str(), brokenPath.c_str()),
                                                       positionOnlyDescription(vertexPath.c_str(), greenPath.c_str())});
                        // This line is among the expected pieces, which shows that starting a
                        // batch with a broken shader is not fatal in itself.
                        tvrReport(kPrefixLog, "the caller goes on");
                        // The failure becomes fatal here, in the caller's hands. Red was loaded
                        // and the broken file reported, while green's path must be absent from the
                        // output because the batch stopped before it.
                        tvrFinishGraphicsPipelines(batch);
                    },
                    "Failed to create graphics pipeline. Check console output if there were any problems with shader "
                    "compilation!",
                    {"Loading shader file from path[" + redPath + "]",
                     "\nERROR:   Failed to parse shader[" + brokenPath + "] of kind[GLSLANG_STAGE_FRAGMENT]",
                     "LOG:     the caller goes on",
                     "ERROR:   Failed to create graphics pipeline. Check console output if there were any problems "
                     "with shader compilation! (in TavrinPipelines at line #"},
                    {greenPath}),
                testing::ExitedWithCode(0), "");
}

TEST_F(TavrinGpu, HotReloadReplacesWhatCompilesAndRetiresTheOldPipelinesThreeFramesLater)
{
    PipelineFiles files;
    auto& [gpu, folder, vertexPath] = files;
    const std::string pathA = folder.write("a.frag", solidFragmentShader(kRed));
    const std::string pathB = folder.write("b.frag", solidFragmentShader(kGreen));
    const std::string pathC = folder.write("c.frag", solidFragmentShader(kBlue));
    testing::internal::CaptureStdout();
    const VkPipeline a = tvrCreateGraphicsPipeline(positionOnlyDescription(vertexPath.c_str(), pathA.c_str()));
    const VkPipeline b = tvrCreateGraphicsPipeline(positionOnlyDescription(vertexPath.c_str(), pathB.c_str()));
    const VkPipeline c = tvrCreateGraphicsPipeline(positionOnlyDescription(vertexPath.c_str(), pathC.c_str()));
    testing::internal::GetCapturedStdout();
    const VkBuffer triangle = screenTriangle(0.5f);
    // Completes frame 0, so the reload below happens between frame 0 and frame 1. The retirement
    // counts further down are measured from there.
    gpu.runFrame([&] { drawTriangle(c, triangle); });
    ASSERT_EQ(tvrCurrentFrameNumber(), 0);

    // The three edits cover both outcomes of one reload: a turns yellow, b turns blue, and c no
    // longer compiles because its parenthesis is left open.
    folder.write("a.frag", solidFragmentShader(kYellow));
    folder.write("b.frag", solidFragmentShader(kBlue));
    folder.write("c.frag", "#version 450\nlayout(location = 0) out vec4 color;\nvoid main() { color = vec4(1.0 }\n");
    testing::internal::CaptureStdout();
    // One broken shader must not stop the others. The output names the failing file, and the old
    // pipelines of a and b are queued for destruction.
    tvrReloadKnownPipelines();
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_NE(output.find("LOG:     About to hot-reload 3 known graphics pipelines... (in TavrinPipelines at line #"),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("\nERROR:   Failed to parse shader[" + pathC + "] of kind[GLSLANG_STAGE_FRAGMENT]"),
              std::string::npos)
        << output;
    EXPECT_EQ(tvrPendingPipelineDestructionCount(), 2u) << "a and b were replaced, c kept its pipeline";

    // The handles first given out now draw with the replacements; the broken one with its old pipeline.
    std::vector<uint8_t> pixels = gpu.runFrameAndReadBack([&] { drawTriangle(a, triangle); });
    // Drawn through the old handle a, which was red before the reload.
    EXPECT_EQ(centre(pixels, gpu), kYellow);
    EXPECT_EQ(tvrPendingPipelineDestructionCount(), 2u) << "frame 1";
    pixels = gpu.runFrameAndReadBack([&] { drawTriangle(c, triangle); });
    EXPECT_EQ(centre(pixels, gpu), kBlue);
    EXPECT_EQ(tvrPendingPipelineDestructionCount(), 2u) << "frame 2";
    pixels = gpu.runFrameAndReadBack([&] { drawTriangle(b, triangle); });
    // This is frame 3 and the queue is empty after it. The two retired pipelines stayed through
    // frames 1 and 2, since work submitted earlier might still have used them.
    EXPECT_EQ(centre(pixels, gpu), kBlue);
    EXPECT_EQ(tvrPendingPipelineDestructionCount(), 0u) << "frame 3 starts after two fence waits";
    // A retired pipeline takes its layouts with it: the built-in pipeline's, a's, b's and c's remain.
    EXPECT_EQ(tvrPipelineLayoutCount(), 4u);

    // Two reloads in one frame queue every superseded pipeline; disposing of a replaced handle
    // destroys its replacement while the queue still holds the first one.
    folder.write("c.frag", solidFragmentShader(kGreen));
    testing::internal::CaptureStdout();
    // The queue is empty at this point. The first reload retires the three current pipelines and
    // the second retires the three replacements it has just made, which gives 2 * 3 = 6 entries.
    tvrReloadKnownPipelines();
    tvrReloadKnownPipelines();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(tvrPendingPipelineDestructionCount(), 6u);
    // Destroys the newest replacement of a, which no frame has drawn with yet, so no wait is
    // needed. The six queued pipelines are separate objects and stay queued.
    tvrDisposeGraphicsPipeline(a);
    EXPECT_EQ(tvrPendingPipelineDestructionCount(), 6u);
    pixels = gpu.runFrameAndReadBack([&] { drawTriangle(c, triangle); });
    EXPECT_EQ(centre(pixels, gpu), kGreen);
    // Together with the frame above, four frames have run since the two reloads, which is enough
    // for all six queued pipelines to be retired.
    for (int i = 0; i < 3; ++i) gpu.runFrame();
    EXPECT_EQ(tvrPendingPipelineDestructionCount(), 0u);
    EXPECT_EQ(tvrPipelineLayoutCount(), 4u) << "the built-in pipeline's, b's, c's and those of a's last, disposed of";

    vkDeviceWaitIdle(gpu.device);
    tvrDestroyHostCoherentBufferAndItsBackingMemory(triangle);
    tvrDisposeGraphicsPipeline(b);
    tvrDisposeGraphicsPipeline(c);
    EXPECT_EQ(tvrPipelineLayoutCount(), 4u) << "a disposed pipeline's layouts stay until the framework ends";
    gpu.tearDown();
    EXPECT_TRUE(gpu.validationProblems().empty()) << gpu.validationReport();
}

TEST_F(TavrinGpu, IncludesResolveBesideTheIncludingFileAndAReloadThatCannotReadAFileKeepsThePipeline)
{
    PipelineFiles files;
    auto& [gpu, folder, vertexPath] = files;
    // The nested include names its neighbour in parts/, not a file beside the shader.
    const std::string fragmentPath = folder.write("shared.frag", "#version 450\n"
                                                                 "#extension GL_GOOGLE_include_directive : require\n"
                                                                 "#include \"parts/colour.glsl\"\n"
                                                                 "layout(location = 0) out vec4 color;\n"
                                                                 "void main() { color = colour(); }\n");
    // tone.glsl is named without its folder, so it is found only if the search starts from the
    // folder of the including file, not from that of the shader.
    folder.write("parts/colour.glsl", "#include \"tone.glsl\"\nvec4 colour() { return tone(); }\n");
    // Rewrites the innermost include so that it returns the given colour. The shader and the
    // middle include stay untouched, so a change of colour must have come through both levels.
    const auto writeTone = [&](const Rgba& c) {
        folder.write("parts/tone.glsl", "vec4 tone() { return vec4(" + std::to_string(c.r / 255.0f) + ", " +
                                            std::to_string(c.g / 255.0f) + ", " + std::to_string(c.b / 255.0f) +
                                            ", 1.0); }\n");
    };
    writeTone(kRed);
    testing::internal::CaptureStdout();
    const VkPipeline pipeline =
        tvrCreateGraphicsPipeline(positionOnlyDescription(vertexPath.c_str(), fragmentPath.c_str()));
    testing::internal::GetCapturedStdout();
    const VkBuffer triangle = screenTriangle(0.5f);
    EXPECT_EQ(centre(gpu.runFrameAndReadBack([&] { drawTriangle(pipeline, triangle); }), gpu), kRed);

    // An edit to an included file reaches the pipeline at the next reload.
    writeTone(kGreen);
    testing::internal::CaptureStdout();
    tvrReloadKnownPipelines();
    testing::internal::GetCapturedStdout();
    // One entry means that the pipeline really was replaced, although its own shader files had not
    // changed.
    EXPECT_EQ(tvrPendingPipelineDestructionCount(), 1u);
    EXPECT_EQ(centre(gpu.runFrameAndReadBack([&] { drawTriangle(pipeline, triangle); }), gpu), kGreen);

    // A missing include and a missing shader file (an editor saving by renaming) are reported as
    // a shader that does not compile is; the green pipeline keeps drawing.
    struct Case {
        // Each case names the file to remove and the pieces of text the failed reload has to
        // print.
        const char* what;
        std::string file;
        std::vector<std::string> report;
    };
    const Case cases[] = {
        {"missing include",
         "parts/tone.glsl",
         {"\nERROR:   Failed to preprocess shader[" + fragmentPath + "] of kind[GLSLANG_STAGE_FRAGMENT]\n         Log[",
          "tone.glsl"}},
        {"missing shader file",
         "shared.frag",
         {"\nERROR:   Failed to load shader[" + fragmentPath +
          "] of kind[GLSLANG_STAGE_FRAGMENT]\n         Log[Unable to "
          "load file[" +
          fragmentPath + "].]\n         Debug-Log[]\n"}},
    };
    for (const Case& c : cases) {
        // The file is not put back. The second case therefore runs with the include still missing,
        // but it fails earlier, at loading the shader itself, and so gives a different report.
        folder.remove(c.file);
        // Taken anew for each case, because the frames drawn in between move earlier retired
        // pipelines towards their destruction.
        const size_t pendingBefore = tvrPendingPipelineDestructionCount();
        testing::internal::CaptureStdout();
        tvrReloadKnownPipelines();
        const std::string output = testing::internal::GetCapturedStdout();
        for (const std::string& piece : c.report)
            EXPECT_NE(output.find(piece), std::string::npos) << c.what << "\n" << output;
        // A reload that fails must not queue the old pipeline for destruction, since it is the one
        // that keeps drawing.
        EXPECT_EQ(tvrPendingPipelineDestructionCount(), pendingBefore) << c.what;
        EXPECT_EQ(centre(gpu.runFrameAndReadBack([&] { drawTriangle(pipeline, triangle); }), gpu), kGreen) << c.what;
    }

    vkDeviceWaitIdle(gpu.device);
    tvrDestroyHostCoherentBufferAndItsBackingMemory(triangle);
    tvrDisposeGraphicsPipeline(pipeline);
    gpu.tearDown();
    EXPECT_TRUE(gpu.validationProblems().empty()) << gpu.validationReport();
}

// The framework's cache folder for one test; the process-wide setting is put back afterwards.
class CacheFolderInUse {
public:
    // Create this before the framework is initialised and ahead of the context. It is then
    // destroyed after the context, so the folder is still set when the framework goes and writes
    // its pipeline cache.
    explicit CacheFolderInUse(const std::filesystem::path& folder) { tvrSetCacheFolder(folder.string()); }
    ~CacheFolderInUse() { tvrSetCacheFolder(""); }
};

size_t filesIn(const std::filesystem::path& folder)
{
    // A folder that has not been created yet counts as empty, because a directory_iterator on a
    // missing path would throw.
    if (!std::filesystem::is_directory(folder)) return 0;
    return static_cast<size_t>(
        std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()));
}

TEST_F(TavrinGpu, CompiledShadersComeBackFromTheCacheWhileTheirFilesReadTheSameAndReloadAlwaysCompiles)
{
    ShaderFolder folder;
    const std::filesystem::path cache = folder.path() / "cache";
    const CacheFolderInUse use(cache);
    // The framework is left down here and brought up by the next line, when the cache folder is
    // already set.
    VulkanTestContext gpu({.depth = false, .initFramework = false});
    gpu.initFramework();
    const std::string vertexPath = folder.write("plain.vert", kPositionVertexShader);
    const std::string fragmentPath = folder.write("shared.frag", "#version 450\n"
                                                                 "#extension GL_GOOGLE_include_directive : require\n"
                                                                 "#include \"parts/tone.glsl\"\n"
                                                                 "layout(location = 0) out vec4 color;\n"
                                                                 "void main() { color = tone(); }\n");
    const auto writeTone = [&](const Rgba& c) {
        folder.write("parts/tone.glsl", "vec4 tone() { return vec4(" + std::to_string(c.r / 255.0f) + ", " +
                                            std::to_string(c.g / 255.0f) + ", " + std::to_string(c.b / 255.0f) +
                                            ", 1.0); }\n");
    };
    // Holds paths only. Nothing is read yet, so it does not matter that the include is first
    // written further down.
    const TvrPipelineDescription description = positionOnlyDescription(vertexPath.c_str(), fragmentPath.c_str());
    const VkBuffer triangle = screenTriangle(0.5f);
    std::vector<VkPipeline> pipelines;
    // Creates a pipeline from the two files and draws with it: its colour, the stages compiled
    // for it, and what it printed.
    struct Made {
        Rgba colour;
        size_t compiled;
        std::string output;
    };
    // The compilation count is process-wide, so the difference around the creation gives the
    // stages compiled for this pipeline. Every pipeline made is kept in the list, because the
    // reload check multiplies by the list's size and the end of the test disposes of them all.
    const auto make = [&] {
        const size_t before = tvrShaderCompilationCount();
        testing::internal::CaptureStdout();
        pipelines.push_back(tvrCreateGraphicsPipeline(description));
        const std::string output = testing::internal::GetCapturedStdout();
        const size_t compiled = tvrShaderCompilationCount() - before;
        return Made{centre(gpu.runFrameAndReadBack([&] { drawTriangle(pipelines.back(), triangle); }), gpu), compiled,
                    output};
    };

    writeTone(kRed);
    const size_t entriesBefore = filesIn(cache / "shaders");  // the framework's own pipeline's
    // The cache has no entry for these two files yet, so the vertex and the fragment stage are
    // both compiled and stored.
    const Made cold = make();
    EXPECT_EQ(cold.colour, kRed);
    EXPECT_EQ(cold.compiled, 2u);
    EXPECT_EQ(filesIn(cache / "shaders"), entriesBefore + 2) << "one entry per stage";

    // Warm: nothing compiled, the same picture and the same console lines.
    const Made warm = make();
    EXPECT_EQ(warm.colour, kRed);
    EXPECT_EQ(warm.compiled, 0u);
    // The console text has to be identical, so a stage taken from the cache still prints its
    // loading line.
    EXPECT_EQ(warm.output, cold.output);

    // An edited include makes the fragment stage's entry stale; the vertex stage's still holds.
    writeTone(kGreen);
    const Made edited = make();
    EXPECT_EQ(edited.colour, kGreen);
    EXPECT_EQ(edited.compiled, 1u);

    // Damaged entries (a crash in the middle of a write elsewhere, a full disk) are ignored and
    // written anew.
    for (const auto& entry : std::filesystem::directory_iterator(cache / "shaders"))
        std::filesystem::resize_file(entry.path(), std::filesystem::file_size(entry.path()) - 3);
    // Cutting 3 bytes off each file leaves entries that fail to decode, so both stages are
    // compiled again. The framework's own entry was cut too, but nothing asks for it here.
    const Made repaired = make();
    EXPECT_EQ(repaired.colour, kGreen);
    EXPECT_EQ(repaired.compiled, 2u);
    EXPECT_EQ(make().compiled, 0u) << "the entries were rewritten whole";

    // F5 compiles every known pipeline's stages whatever the cache holds, and what it compiled
    // is what the next creation finds.
    writeTone(kBlue);
    // The source text is part of the cache key, so the file is read here to rebuild the key for
    // the fragment stage.
    const std::string fragmentSource = *tvrReadCacheFile(fragmentPath);
    // The vertex entry is still usable at this point. Its stage being compiled again below
    // therefore shows that a reload goes past the cache, and not that the entry was stale.
    ASSERT_TRUE(tvrLoadShaderCacheEntry(
        cache, tvrShaderCacheKey(VK_SHADER_STAGE_VERTEX_BIT, vertexPath, kPositionVertexShader)));
    const size_t before = tvrShaderCompilationCount();
    testing::internal::CaptureStdout();
    tvrReloadKnownPipelines();
    testing::internal::GetCapturedStdout();
    // Five pipelines exist by now: cold, warm, edited, repaired and the one made in the check
    // after it. With two stages each, the reload must count 10 compilations.
    EXPECT_EQ(tvrShaderCompilationCount() - before, 2 * pipelines.size());
    EXPECT_EQ(centre(gpu.runFrameAndReadBack([&] { drawTriangle(pipelines.front(), triangle); }), gpu), kBlue);
    // The include changed to blue before the reload, so the old entry was stale under this same
    // key. Loading it now works only because the reload stored its result.
    EXPECT_TRUE(
        tvrLoadShaderCacheEntry(cache, tvrShaderCacheKey(VK_SHADER_STAGE_FRAGMENT_BIT, fragmentPath, fragmentSource)));
    const Made afterReload = make();
    EXPECT_EQ(afterReload.colour, kBlue);
    EXPECT_EQ(afterReload.compiled, 0u);

    vkDeviceWaitIdle(gpu.device);
    tvrDestroyHostCoherentBufferAndItsBackingMemory(triangle);
    for (const VkPipeline pipeline : pipelines) tvrDisposeGraphicsPipeline(pipeline);
    gpu.tearDown();
    EXPECT_TRUE(gpu.validationProblems().empty()) << gpu.validationReport();
}

TEST_F(TavrinGpu, PipelineCacheIsWrittenForThisDeviceAndADamagedOneIsReplaced)
{
    ShaderFolder folder;
    const std::filesystem::path cache = folder.path() / "cache";
    const std::filesystem::path file = tvrPipelineCacheFilePath(cache);
    const CacheFolderInUse use(cache);
    VulkanTestContext gpu({.depth = false, .initFramework = false});
    VkPhysicalDeviceProperties properties{};
    vkGetPhysicalDeviceProperties(gpu.physicalDevice, &properties);
    // The file has to pass three steps: it can be read, its wrapping decodes, and the header
    // inside names this device. An empty result from one step carries over to the next, and the
    // test of `data` keeps an empty optional from being dereferenced.
    const auto fileHoldsThisDevicesCache = [&] {
        const std::optional<std::string> bytes = tvrReadCacheFile(file);
        const std::optional<std::string> data = bytes ? tvrDecodePipelineCacheFile(*bytes) : std::nullopt;
        return data && tvrPipelineCacheHeaderMatches(*data, properties);
    };

    gpu.initFramework();
    EXPECT_NE(tvrPipelineCache(), VK_NULL_HANDLE);
    // Destroying the framework writes the file, so the check of its content has to come after this
    // call.
    gpu.destroyFramework();
    EXPECT_EQ(tvrPipelineCache(), VK_NULL_HANDLE);
    EXPECT_TRUE(fileHoldsThisDevicesCache()) << "written when the framework goes";

    // Someone else's data, or garbage, never reaches the driver; the run starts empty and leaves
    // a good file behind.
    VkPhysicalDeviceProperties otherDriver = properties;
    // Vendor and device stay the same and only the cache UUID differs, as with another build of
    // the same driver.
    otherDriver.pipelineCacheUUID[0] ^= 0xFF;
    VkPipelineCacheHeaderVersionOne header{
        sizeof(header), VK_PIPELINE_CACHE_HEADER_VERSION_ONE, otherDriver.vendorID, otherDriver.deviceID, {}};
    // An array cannot be copied inside the braces above, so the UUID starts as zeros and is filled
    // in here.
    std::memcpy(header.pipelineCacheUUID, otherDriver.pipelineCacheUUID, VK_UUID_SIZE);
    const std::string foreign(reinterpret_cast<const char*>(&header), sizeof(header));
    // The two plants fail at different steps: the first is wrapped properly but its header names
    // another driver, and the second does not even decode as a wrapped file.
    for (const std::string& planted : {tvrEncodePipelineCacheFile(foreign), std::string("not a pipeline cache")}) {
        ASSERT_TRUE(tvrWriteCacheFile(file, planted));
        gpu.initFramework();
        // A frame must still run after the planted data was refused, so starting with an empty
        // cache is not an error.
        gpu.runFrame();
        gpu.destroyFramework();
        EXPECT_TRUE(fileHoldsThisDevicesCache());
    }
    gpu.tearDown();
    EXPECT_TRUE(gpu.validationProblems().empty()) << gpu.validationReport();
}

TEST_F(TavrinGpu, ACacheFolderThatCannotBeWrittenOnlyCostsCompilations)
{
    ShaderFolder folder;
    const std::string taken = folder.write("taken", "a file where the cache folder should be");
    // A regular file stands in the middle of this path, so the folder cannot be created whatever
    // rights the process has.
    const CacheFolderInUse use(std::filesystem::path(taken) / "cache");
    VulkanTestContext gpu({.depth = false, .initFramework = false});
    gpu.initFramework();
    const std::string vertexPath = folder.write("plain.vert", kPositionVertexShader);
    const std::string fragmentPath = folder.write("solid.frag", solidFragmentShader(kYellow));
    const TvrPipelineDescription description = positionOnlyDescription(vertexPath.c_str(), fragmentPath.c_str());
    const VkBuffer triangle = screenTriangle(0.5f);
    // The second run creates the same pipeline again. It still compiles both stages, because the
    // first run had nowhere to store its results, and it must draw just as well.
    for (int run = 0; run < 2; ++run) {
        const size_t before = tvrShaderCompilationCount();
        testing::internal::CaptureStdout();
        const VkPipeline pipeline = tvrCreateGraphicsPipeline(description);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(tvrShaderCompilationCount() - before, 2u) << "run " << run;
        EXPECT_EQ(centre(gpu.runFrameAndReadBack([&] { drawTriangle(pipeline, triangle); }), gpu), kYellow);
        // The pipeline is disposed of inside the loop, so the wait has to be here as well and not
        // just once at the end.
        vkDeviceWaitIdle(gpu.device);
        tvrDisposeGraphicsPipeline(pipeline);
    }
    tvrDestroyHostCoherentBufferAndItsBackingMemory(triangle);
    gpu.tearDown();
    // The file in the way must not have been deleted or replaced by a folder.
    EXPECT_TRUE(std::filesystem::is_regular_file(taken));
    EXPECT_TRUE(gpu.validationProblems().empty()) << gpu.validationReport();
}

TEST_F(TavrinGpu, PipelinesStillWaitingForRetirementAreDestroyedWithTheFramework)
{
    VulkanTestContext gpu({.depth = false});
    const std::string red = solidFragmentShader(kRed);
    const VkPipeline pipeline =
        tvrCreateGraphicsPipeline(positionOnlyDescription(kPositionVertexShader, red.c_str()), true);
    gpu.runFrame();
    testing::internal::CaptureStdout();
    tvrReloadKnownPipelines();
    testing::internal::GetCapturedStdout();
    // The reload retired the first pipeline, and no frame follows, so it stays in the queue until
    // the framework goes.
    ASSERT_EQ(tvrPendingPipelineDestructionCount(), 1u);
    // This destroys the replacement. The first pipeline is now held by the queue alone, and
    // destroyFramework has to destroy it from there, or the validation layer reports it as a leak.
    tvrDisposeGraphicsPipeline(pipeline);
    gpu.destroyFramework();
    EXPECT_EQ(tvrPendingPipelineDestructionCount(), 0u);
    gpu.tearDown();
    EXPECT_TRUE(gpu.validationProblems().empty()) << gpu.validationReport();
}

namespace {

struct KeyEvent {
    GLFWwindow* window;
    int key, scancode, action, modifiers;
    bool operator==(const KeyEvent&) const = default;
};
// Lives outside the test because a GLFW callback is a plain function pointer and cannot capture
// anything. Tests have to clear it before use.
std::vector<KeyEvent> forwardedEvents;
void recordKeyEvent(GLFWwindow* window, int key, int scancode, int action, int modifiers)
{
    forwardedEvents.push_back({window, key, scancode, action, modifiers});
}

}  // namespace

TEST_F(TavrinGpu, HotReloadKeyReloadsOnPlainReleaseOnlyAndForwardsEveryEvent)
{
    VulkanTestContext gpu({.depth = false});
    const std::string red = solidFragmentShader(kRed);
    const VkPipeline pipeline =
        tvrCreateGraphicsPipeline(positionOnlyDescription(kPositionVertexShader, red.c_str()), true);

    forwardedEvents.clear();
    // Set before the framework starts watching, so that the framework finds it as the earlier
    // callback and has something to forward to.
    glfwSetKeyCallback(gpu.window, recordKeyEvent);
    tvrWatchHotReloadKey(gpu.window, GLFW_KEY_F5, 0);
    tvrWatchHotReloadKey(gpu.window, GLFW_KEY_F5, 0);  // watching again must not chain to itself
    // GLFW has no getter for the key callback. Setting a new one returns the old, so the callback
    // is taken out for a moment and put back.
    const GLFWkeyfun installed = glfwSetKeyCallback(gpu.window, nullptr);
    glfwSetKeyCallback(gpu.window, installed);
    ASSERT_NE(installed, nullptr);
    // A different function from the game's own shows that the framework has placed its callback in
    // front.
    ASSERT_NE(installed, recordKeyEvent);

    struct Case {
        const char* what;
        int key, action, modifiers;
        bool reloads;
    };
    const Case cases[] = {
        {"press", GLFW_KEY_F5, GLFW_PRESS, 0, false},
        {"repeat", GLFW_KEY_F5, GLFW_REPEAT, 0, false},
        {"release with shift", GLFW_KEY_F5, GLFW_RELEASE, GLFW_MOD_SHIFT, false},
        {"release of another key", GLFW_KEY_F6, GLFW_RELEASE, 0, false},
        {"plain release", GLFW_KEY_F5, GLFW_RELEASE, 0, true},
    };
    for (const Case& c : cases) {
        forwardedEvents.clear();
        const size_t pendingBefore = tvrPendingPipelineDestructionCount();
        testing::internal::CaptureStdout();
        // Calls the installed callback directly, so no window system events are needed. The
        // scancode 42 is just a value to recognise in the forwarded event.
        installed(gpu.window, c.key, 42, c.action, c.modifiers);
        const std::string output = testing::internal::GetCapturedStdout();
        // Compares two truth values: whether the reload message was printed, and whether this case
        // should reload. One known pipeline exists, hence the 1 in the text.
        EXPECT_EQ(output.find("About to hot-reload 1 known graphics pipelines...") != std::string::npos, c.reloads)
            << c.what << "\n"
            << output;
        // No frame runs in this loop, so nothing leaves the queue and the count rises by one in
        // the reloading case alone.
        EXPECT_EQ(tvrPendingPipelineDestructionCount(), pendingBefore + (c.reloads ? 1 : 0)) << c.what;
        // Exactly one event must arrive, with all its values unchanged, including for the key
        // release that triggers the reload. A callback chained to itself would not give this
        // result.
        EXPECT_EQ(forwardedEvents, (std::vector<KeyEvent>{{gpu.window, c.key, 42, c.action, c.modifiers}})) << c.what;
    }

    // No frame was run in this test, so no GPU work can be using the pipeline and no wait is
    // needed.
    tvrDisposeGraphicsPipeline(pipeline);
    gpu.tearDown();
    EXPECT_TRUE(gpu.validationProblems().empty()) << gpu.validationReport();
}

namespace {

// Stands for a game callback that fails. It is called through the framework's callback, so GLFW
// code can be further up the stack at that moment.
void fatalKeyEvent(GLFWwindow*, int, int, int, int) { tvrFatalExit("fatal in the game's key callback"); }

}  // namespace

TEST_F(TavrinGpu, AFatalExitInsideTheKeyCallbackLeavesGlfwAloneUntilTheEventPollHasReturned)
{
    VulkanTestContext gpu({.depth = false});
    // Installed before the watch, so the framework forwards the key event to the failing callback.
    glfwSetKeyCallback(gpu.window, fatalKeyEvent);
    tvrWatchHotReloadKey(gpu.window, GLFW_KEY_F5, 0);
    const GLFWkeyfun installed = glfwSetKeyCallback(gpu.window, nullptr);
    glfwSetKeyCallback(gpu.window, installed);
    EXPECT_EXIT(runExpectingFatalExit(
                    [&] {
                        // Has to return normally although the game's callback ends fatally: the
                        // error is held back until tvrRaiseFatalErrorFromCallbacks is called.
                        installed(gpu.window, GLFW_KEY_F5, 42, GLFW_RELEASE, 0);  // as GLFW would call it
                        // GLFW must still be up: terminating it inside its own callback is forbidden.
                        glfwGetError(nullptr);
                        // Without an initialised GLFW this call sets an error. The glfwGetError
                        // before it clears any older error, so the check after it sees just this
                        // one.
                        glfwGetTime();
                        // The exception is not the expected fatal exit, so the child would not end
                        // with code 0 and the death test would fail.
                        if (glfwGetError(nullptr) != GLFW_NO_ERROR)
                            throw std::runtime_error("GLFW was terminated inside its callback");
                        // The held error has to surface here with its first message and source
                        // location. The reload ran before the callback failed, and it found 0
                        // pipelines because this test creates none.
                        tvrRaiseFatalErrorFromCallbacks();  // the frame loop, after glfwPollEvents
                    },
                    "fatal in the game's key callback",
                    {"LOG:     About to hot-reload 0 known graphics pipelines...",
                     "ERROR:   fatal in the game's key callback (in FrameworkGpuTests at line #"}),
                testing::ExitedWithCode(0), "");
    glfwSetKeyCallback(gpu.window, nullptr);
    gpu.tearDown();
}

TEST_F(TavrinGpu, WithoutDepthAttachmentLaterDrawsWinWithDepthTheNearerOneDoes)
{
    struct Case {
        bool depth;
        Rgba expected;
    };
    // The near red triangle is drawn first and the far green one second. Without depth the second
    // covers the first, so green stays. With depth the fragments at 0.8 lose against the stored
    // 0.2, so red stays.
    for (const Case c : {Case{false, kGreen}, Case{true, kRed}}) {
        // Each case has its own context, torn down before the next one starts, because the
        // framework's state is shared by the whole process.
        VulkanTestContext gpu({.depth = c.depth});
        const std::string red = solidFragmentShader(kRed);
        const std::string green = solidFragmentShader(kGreen);
        const VkPipeline nearPipeline =
            tvrCreateGraphicsPipeline(positionOnlyDescription(kPositionVertexShader, red.c_str()), true);
        const VkPipeline farPipeline =
            tvrCreateGraphicsPipeline(positionOnlyDescription(kPositionVertexShader, green.c_str()), true);
        const VkBuffer nearTriangle = screenTriangle(0.2f);
        const VkBuffer farTriangle = screenTriangle(0.8f);
        // Both triangles have to be recorded in the same frame, in this order, because a new frame
        // clears the image.
        const std::vector<uint8_t> pixels = gpu.runFrameAndReadBack([&] {
            drawTriangle(nearPipeline, nearTriangle);
            drawTriangle(farPipeline, farTriangle);
        });
        EXPECT_EQ(centre(pixels, gpu), c.expected) << (c.depth ? "with depth" : "without depth");

        vkDeviceWaitIdle(gpu.device);
        tvrDestroyHostCoherentBufferAndItsBackingMemory(nearTriangle);
        tvrDestroyHostCoherentBufferAndItsBackingMemory(farTriangle);
        tvrDisposeGraphicsPipeline(nearPipeline);
        tvrDisposeGraphicsPipeline(farPipeline);
        gpu.tearDown();
        EXPECT_TRUE(gpu.validationProblems().empty()) << gpu.validationReport();
    }
}

namespace {

// Vertex streams as the game's pipelines declare them: binding = location, one attribute each.
TvrPipelineDescription meshDescription(const char* vertexShader, const char* fragmentShader, bool skinned)
{
    TvrPipelineDescription description;
    description.vertexShader = vertexShader;
    description.fragmentShader = fragmentShader;
    // Indexed by location: position, normal, texture coordinate, colour, joints, weights. The
    // strides below are the sizes of these formats, for example 3 * 4 = 12 bytes and 4 * 4 = 16
    // bytes.
    const VkFormat formats[] = {VK_FORMAT_R32G32B32_SFLOAT, VK_FORMAT_R32G32B32_SFLOAT,  VK_FORMAT_R32G32_SFLOAT,
                                VK_FORMAT_R32G32B32_SFLOAT, VK_FORMAT_R32G32B32A32_SINT, VK_FORMAT_R32G32B32A32_SFLOAT};
    const uint32_t strides[] = {12, 12, 8, 12, 16, 16};
    // A static mesh uses the first four streams, and a skinned one adds joints and weights as
    // streams 4 and 5.
    for (uint32_t i = 0; i < (skinned ? 6u : 4u); ++i) {
        description.vertexBindings.push_back({i, strides[i], VK_VERTEX_INPUT_RATE_VERTEX});
        // The offset is 0 throughout, because each stream has a vertex buffer of its own and
        // nothing is interleaved.
        description.vertexAttributes.push_back({i, i, formats[i], 0});
    }
    // Has to agree with the descriptor set layout the mesh test creates, otherwise the set could
    // not be bound to a pipeline made from this description.
    description.setLayoutBindings = {{0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1, VK_SHADER_STAGE_FRAGMENT_BIT, nullptr}};
    return description;
}

// Turns a stream in the wrong binding into a visible colour. The exact comparisons are sound
// because 0.25, 0.75 and 1.0 have exact float values and the shader does no arithmetic on them.
const char* kStaticVertexShader = R"(#version 450
layout(location = 0) in vec3 position;
layout(location = 1) in vec3 normal;
layout(location = 2) in vec2 texCoord;
layout(location = 3) in vec3 color;
layout(location = 0) out vec3 outColor;
void main() {
    gl_Position = vec4(position, 1.0);
    // Normals and coordinates must arrive too: anything else turns the colour black.
    bool streamsOk = normal == vec3(0.0, 0.0, 1.0) && texCoord == vec2(0.25, 0.75);
    outColor = streamsOk ? color : vec3(0.0);
}
)";

// Red reports the joints and green the weights, so white vertices come out yellow when both
// arrive, green when the joints are wrong and red when the weights are. The weights are compared
// with a tolerance because they are normalised before upload.
const char* kSkinnedVertexShader = R"(#version 450
layout(location = 0) in vec3 position;
layout(location = 1) in vec3 normal;
layout(location = 2) in vec2 texCoord;
layout(location = 3) in vec3 color;
layout(location = 4) in ivec4 joints;
layout(location = 5) in vec4 weights;
layout(location = 0) out vec3 outColor;
void main() {
    gl_Position = vec4(position, 1.0);
    bool jointsOk = joints == ivec4(1, 2, 3, 4);
    bool weightsOk = all(lessThan(abs(weights - vec4(0.25)), vec4(0.001)));
    outColor = vec3(jointsOk ? 1.0 : 0.0, weightsOk ? 1.0 : 0.0, 0.0) * color;
}
)";

// Multiplying by the tint makes the picture depend on the descriptor set as well: with a wrong
// tint the expected colours would not appear.
const char* kTintedFragmentShader = R"(#version 450
layout(location = 0) in vec3 color;
layout(set = 0, binding = 0) uniform Tint { vec4 tint; };
layout(location = 0) out vec4 outColor;
void main() { outColor = vec4(color, 1.0) * tint; }
)";

// Covers the viewport like screenTriangle, but with all the streams of a static mesh. The three
// vertices share one colour, so interpolation leaves it unchanged.
GeometryData screenTriangleMesh(const glm::vec3& color)
{
    GeometryData mesh;
    mesh.positions = {{-1, -1, 0.5f}, {3, -1, 0.5f}, {-1, 3, 0.5f}};
    // This normal and the texture coordinate below are the values kStaticVertexShader compares
    // against, so both places have to change together.
    mesh.normals.assign(3, {0, 0, 1});
    mesh.texCoords.assign(3, {0.25f, 0.75f});
    mesh.colors.assign(3, color);
    mesh.indices = {0, 1, 2};
    return mesh;
}

}  // namespace

TEST_F(TavrinGpu, MeshBuffersDrawWithEveryStreamInItsBinding)
{
    VulkanTestContext gpu;
    const VkPipeline staticPipeline =
        tvrCreateGraphicsPipeline(meshDescription(kStaticVertexShader, kTintedFragmentShader, false), true);
    const VkPipeline skinnedPipeline =
        tvrCreateGraphicsPipeline(meshDescription(kSkinnedVertexShader, kTintedFragmentShader, true), true);

    VkDescriptorPoolSize poolSize{VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1};
    VkDescriptorPoolCreateInfo poolInfo{};
    poolInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
    // One set with one uniform buffer serves both pipelines, since they declare the same binding.
    poolInfo.maxSets = 1;
    poolInfo.poolSizeCount = 1;
    poolInfo.pPoolSizes = &poolSize;
    VkDescriptorPool pool = VK_NULL_HANDLE;
    ASSERT_EQ(vkCreateDescriptorPool(gpu.device, &poolInfo, nullptr, &pool), VK_SUCCESS);
    VkDescriptorSetLayoutBinding binding{0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1, VK_SHADER_STAGE_FRAGMENT_BIT,
                                         nullptr};
    VkDescriptorSetLayoutCreateInfo layoutInfo{};
    layoutInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
    layoutInfo.bindingCount = 1;
    layoutInfo.pBindings = &binding;
    VkDescriptorSetLayout layout = VK_NULL_HANDLE;
    ASSERT_EQ(vkCreateDescriptorSetLayout(gpu.device, &layoutInfo, nullptr, &layout), VK_SUCCESS);
    const VkDescriptorSet set = allocateDescriptorSet(gpu.device, pool, layout);
    // Ones leave the colour as the vertex shader made it, while zeros from an unbound or empty
    // buffer would turn it black.
    const glm::vec4 tint(1.0f);
    const VkBuffer tintBuffer =
        tvrCreateHostCoherentBufferWithData(&tint, sizeof tint, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT);
    setBufferDebugName(gpu.device, tintBuffer, "ub_tint");
    VkDescriptorBufferInfo bufferInfo{tintBuffer, 0, sizeof tint};
    VkWriteDescriptorSet write{};
    write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
    write.dstSet = set;
    write.descriptorCount = 1;
    write.descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
    write.pBufferInfo = &bufferInfo;
    // The set must point at the tint buffer before a command buffer that uses it is recorded.
    vkUpdateDescriptorSets(gpu.device, 1, &write, 0, nullptr);

    const GeometryBuffers staticMesh = createAndUploadIntoGpuMemory(screenTriangleMesh({0, 1, 0}));
    EXPECT_EQ(staticMesh.indexCount, 3u);
    // A mesh without joint data gets null handles for these two buffers, and drawStaticGeometry
    // has to work with that.
    EXPECT_EQ(staticMesh.jointIndicesBuffer, VK_NULL_HANDLE);
    EXPECT_EQ(staticMesh.jointWeightsBuffer, VK_NULL_HANDLE);
    EXPECT_EQ(centre(gpu.runFrameAndReadBack([&] { drawStaticGeometry(staticPipeline, staticMesh, set, 1); }), gpu),
              kGreen);

    GeometryData skinned = screenTriangleMesh({1, 1, 1});
    skinned.jointIndices.assign(3, {1, 2, 3, 4});
    // The four weights add up to 2, so normalising by the sum gives 0.25 each. Their length as a
    // vector is already 1, so normalising by length would leave 0.5 and fail the shader's test.
    skinned.jointWeights.assign(3, {0.5f, 0.5f, 0.5f, 0.5f});  // uploaded normalised to quarters
    const GeometryBuffers skinnedMesh = createAndUploadIntoGpuMemory(skinned);
    EXPECT_EQ(centre(gpu.runFrameAndReadBack([&] { drawSkinnedGeometry(skinnedPipeline, skinnedMesh, set, 1); }), gpu),
              kYellow);

    GeometryData colourless = screenTriangleMesh({0, 0, 0});
    colourless.colors.clear();
    testing::internal::CaptureStdout();
    const GeometryBuffers colourlessMesh = createAndUploadIntoGpuMemory(colourless);
    // Compares the entire output, so the missing colours must be mentioned once and nothing else
    // may be printed.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "No colors found\n");
    EXPECT_EQ(colourlessMesh.colorsBuffer, VK_NULL_HANDLE);

    vkDeviceWaitIdle(gpu.device);
    destroyGeometryBuffers(staticMesh);
    destroyGeometryBuffers(skinnedMesh);
    // This mesh has no colour buffer, so the clean-up has to cope with a null handle among the
    // streams.
    destroyGeometryBuffers(colourlessMesh);
    tvrDestroyHostCoherentBufferAndItsBackingMemory(tintBuffer);
    vkDestroyDescriptorSetLayout(gpu.device, layout, nullptr);
    // Destroying the pool also frees the set allocated from it, so there is no separate call for
    // the set.
    vkDestroyDescriptorPool(gpu.device, pool, nullptr);
    tvrDisposeGraphicsPipeline(staticPipeline);
    tvrDisposeGraphicsPipeline(skinnedPipeline);
    gpu.tearDown();
    EXPECT_TRUE(gpu.validationProblems().empty()) << gpu.validationReport();
}

TEST_F(TavrinGpu, BindingADescriptorSetWithAForeignPipelineIsFatal)
{
    VulkanTestContext gpu({.depth = false});
    // The frame is opened before the death test because binding records into the active command
    // buffer. The child runs these lines too and so has a frame of its own.
    tvrAcquireNextFrame();
    tvrStartRecordingCommands();
    // The pipeline handle is made up and unknown to the framework, so its lookup must fail before
    // the handle reaches Vulkan.
    EXPECT_EXIT(
        runExpectingFatalExit(
            [] { tvrBindDescriptorSetToPipeline(VK_NULL_HANDLE, reinterpret_cast<VkPipeline>(uintptr_t(0x1234))); },
            "Couldn't find the VkPipeline passed to tvrBindDescriptorSetToPipeline. Is it a valid handle and has "
            "it been created with tvrCreateGraphicsPipeline(...)?"),
        testing::ExitedWithCode(0), "");
    // The body ran in the child, so the parent's frame is still open. It is completed here so that
    // tearDown() does not meet a half-recorded frame.
    tvrSubmitRecordedCommands();
    tvrPresentFrame();
    gpu.tearDown();
    EXPECT_TRUE(gpu.validationProblems().empty()) << gpu.validationReport();
}

TEST_F(TavrinGpu, ValidationMessagesArePrintedWithTheirSeverity)
{
    VulkanTestContext gpu({.depth = false});
    // The function belongs to the debug utils extension and so has to be looked up at run time.
    // The default options enable the extension.
    const auto submit = reinterpret_cast<PFN_vkSubmitDebugUtilsMessageEXT>(
        vkGetInstanceProcAddr(gpu.instance, "vkSubmitDebugUtilsMessageEXT"));
    ASSERT_NE(submit, nullptr);
    struct Case {
        VkDebugUtilsMessageSeverityFlagBitsEXT severity;
        VkDebugUtilsMessageTypeFlagsEXT type;
        std::string printed;
    };
    // The messages are the same apart from severity and type, so the printed prefix must come from
    // the severity. The last two rows must print nothing.
    const Case cases[] = {
        {VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT, VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT,
         "\nERROR:   messageIdNumber[-7], messageIdName[probe], message[a message]\n"},
        {VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT, VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT,
         "\nWARNING: messageIdNumber[-7], messageIdName[probe], message[a message]\n"},
        {VK_DEBUG_UTILS_MESSAGE_SEVERITY_INFO_BIT_EXT, VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT,
         "\nINFO:    messageIdNumber[-7], messageIdName[probe], message[a message]\n"},
        // Neither verbose messages nor other message types are asked for.
        {VK_DEBUG_UTILS_MESSAGE_SEVERITY_VERBOSE_BIT_EXT, VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT, ""},
        {VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT, VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT, ""},
    };
    for (const Case& c : cases) {
        VkDebugUtilsMessengerCallbackDataEXT data{};
        data.sType = VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CALLBACK_DATA_EXT;
        data.pMessageIdName = "probe";
        data.messageIdNumber = -7;
        data.pMessage = "a message";
        testing::internal::CaptureStdout();
        // The messengers are called before this returns, so the text is complete when the capture
        // ends.
        submit(gpu.instance, c.severity, c.type, &data);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
    }
    // Our own probes reached the context's watcher too; they are not the layer's findings.
    gpu.clearValidationProblems();
    gpu.tearDown();
    EXPECT_TRUE(gpu.validationProblems().empty()) << gpu.validationReport();
}

TEST_F(TavrinGpu, AnInstanceWithoutDebugUtilsStillRuns)
{
    // Messages are not watched in this set-up, so the test looks at the picture and not at the
    // list of validation problems.
    VulkanTestContext gpu({.depth = false, .debugUtils = false});
    const std::vector<uint8_t> pixels = gpu.runFrameAndReadBack();
    EXPECT_EQ(centre(pixels, gpu), kBlue);
}

TEST_F(TavrinGpu, TheConfigurationMustHoldEverySwapchainImageInOrderAndTheQueueItsFamily)
{
    // The framework stays down, because the test calls tvrInitFramework itself with configurations
    // that have to be refused.
    VulkanTestContext gpu({.depth = false, .initFramework = false});
    const size_t images = gpu.swapchainImages.size();
    // With two images or more, taking one away leaves a list that is not empty, and there is a
    // pair of entries to swap.
    ASSERT_GE(images, 2u);
    // Returns the call without making it, so that it runs inside the death test. The configuration
    // is captured by value and stays valid after the temporary passed in is gone.
    const auto initWith = [&](const TvrSwapchainConfig& config, uint32_t family) {
        return [&gpu, config, family] {
            tvrInitFramework(gpu.instance, gpu.surface, gpu.physicalDevice, gpu.device, gpu.queue, config, family);
        };
    };

    TvrSwapchainConfig missingOne = gpu.swapchainConfig(false);
    missingOne.swapchainImages.pop_back();
    EXPECT_EXIT(runExpectingFatalExit(initWith(missingOne, gpu.queueFamily),
                                      "TvrSwapchainConfig::swapchainImages passed to tvrInitFramework holds " +
                                          std::to_string(images - 1) + " entries, but the swapchain has " +
                                          std::to_string(images) + " images: one entry per swapchain image is needed"),
                testing::ExitedWithCode(0), "");

    TvrSwapchainConfig swapped = gpu.swapchainConfig(false);
    // The number of entries stays right and only the order is wrong: entry 0 now holds image 1,
    // which a check of the count alone would let through.
    std::swap(swapped.swapchainImages[0], swapped.swapchainImages[1]);
    EXPECT_EXIT(runExpectingFatalExit(initWith(swapped, gpu.queueFamily),
                                      "TvrSwapchainConfig::swapchainImages[0] passed to tvrInitFramework does not "
                                      "hold the swapchain's image 0 as its colour attachment: the entries must "
                                      "follow the swapchain's image order"),
                testing::ExitedWithCode(0), "");

    uint32_t families = 0;
    // With a null array this call only fills in the count. Valid indices run from 0 to families -
    // 1, so the count itself is the smallest invalid index. With one family, index 1 is refused.
    vkGetPhysicalDeviceQueueFamilyProperties(gpu.physicalDevice, &families, nullptr);
    EXPECT_EXIT(runExpectingFatalExit(initWith(gpu.swapchainConfig(false), families),
                                      "Invalid queue family index " + std::to_string(families) +
                                          " passed to tvrInitFramework: the device has " + std::to_string(families) +
                                          " families"),
                testing::ExitedWithCode(0), "");

    gpu.tearDown();
    EXPECT_TRUE(gpu.validationProblems().empty()) << gpu.validationReport();
}

TEST_F(TavrinGpu, ARenewedSwapchainOfAnotherSizeIsDrawnEdgeToEdgeWithTheSameRenderPass)
{
    VulkanTestContext gpu({.width = 256, .height = 256, .depth = true});
    const std::string greenSource = solidFragmentShader(kGreen);
    const VkPipeline green =
        tvrCreateGraphicsPipeline(positionOnlyDescription(kPositionVertexShader, greenSource.c_str()), true);
    ASSERT_NE(green, VK_NULL_HANDLE);
    const VkBuffer triangle = screenTriangle(0.5f);
    const auto draw = [&] { drawTriangle(green, triangle); };
    // A frame at the old size comes first, so the swapchain is replaced after it has been in use
    // and not while still fresh.
    gpu.runFrame(draw);
    const VkRenderPass passBefore = tvrRenderPass();

    // No window manager here: the window system applies the new size itself, shortly.
    glfwSetWindowSize(gpu.window, 320, 200);
    int width = 0, height = 0;
    // Waits up to 200 times 10 ms, about 2 seconds, and stops as soon as the new size is reported.
    // The assertion after the loop catches a size that never arrives.
    for (int attempt = 0; attempt < 200 && !(width == 320 && height == 200); ++attempt) {
        glfwWaitEventsTimeout(0.01);
        glfwGetFramebufferSize(gpu.window, &width, &height);
    }
    ASSERT_EQ(std::make_pair(width, height), std::make_pair(320, 200));
    // The configuration is built inside the callback, so it is put together when recreateSwapchain
    // calls it and not beforehand. It asks for depth as the context did, which keeps the
    // attachment formats the same.
    ASSERT_TRUE(recreateSwapchain(gpu.vulkan, [&] { tvrRecreateSwapchain(gpu.swapchainConfig(true)); }));
    EXPECT_EQ(std::make_pair(gpu.vulkan.extent.width, gpu.vulkan.extent.height), std::make_pair(320u, 200u));
    EXPECT_EQ(tvrRenderPass(), passBefore) << "same formats: the same render pass, so the pipeline stays valid";
    EXPECT_FALSE(tvrSwapchainOutOfDate());

    const std::vector<uint8_t> pixels = gpu.runFrameAndReadBack(draw);
    // The image must have the new size, 320 * 200 * 4 = 256000 bytes, before it is indexed below
    // without bounds checks.
    ASSERT_EQ(pixels.size(), size_t(320) * 200 * 4);
    // Indexes with the new width of 320, since pixelAt goes by the width in the context's options,
    // which was set to 256 here. Pixel (319, 199) starts at (199 * 320 + 319) * 4 = 255996, the
    // last one in the image.
    const auto at = [&](size_t x, size_t y) {
        const size_t i = (y * 320 + x) * 4;
        return Rgba{pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]};
    };
    // Viewport and scissor follow the new size: the triangle reaches every corner.
    for (const auto& [x, y] : {std::pair<size_t, size_t>{0, 0}, {319, 0}, {0, 199}, {319, 199}})
        EXPECT_EQ(at(x, y), kGreen) << x << ", " << y;

    vkDeviceWaitIdle(gpu.device);
    tvrDestroyHostCoherentBufferAndItsBackingMemory(triangle);
    tvrDisposeGraphicsPipeline(green);
    gpu.tearDown();
    EXPECT_TRUE(gpu.validationProblems().empty()) << gpu.validationReport();
}
