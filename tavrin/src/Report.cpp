/*
 * Prints messages with their source location, turns fatal errors into exceptions and names Vulkan
 * result codes. Output goes to standard output unless the calling thread has redirected its own.
 * An error raised inside a callback run by tvrRunInsideCallback is stored, and
 * tvrRaiseFatalErrorFromCallbacks must be called afterwards, outside the callback, to shut GLFW
 * down and throw it again.
 */
#include "tavrin/Report.h"

#include "TavrinState.h"

#include <GLFW/glfw3.h>

#include <exception>
#include <iostream>
#include <stdexcept>

// Set by tvrCheckReport, for successes as well as errors. tvrCheck alone leaves it unchanged.
VkResult tvrLastCheckedResult = VK_SUCCESS;

namespace {

// A thread building a pipeline batch writes its lines here; every other thread uses standard
// output (see tvrConsole).
thread_local std::ostream* threadConsole = nullptr;

int callbackDepth = 0;                 // > 0 while a callback body runs
std::exception_ptr fatalFromCallback;  // the first error a callback body raised, until raised again

}  // namespace

std::string tvrLocationSuffix(const std::source_location& where)
{
    std::string_view path = where.file_name();
    if (const auto slash = path.find_last_of("/\\"); slash != std::string_view::npos) path.remove_prefix(slash + 1);
    // Only the last dot counts, and a name that begins with its only dot is kept whole.
    if (const auto dot = path.find_last_of('.'); dot != std::string_view::npos && dot > 0) path = path.substr(0, dot);
    return std::string(" (in ") + std::string(path) + " at line #" + std::to_string(where.line()) + ")";
}

std::ostream& tvrConsole() { return threadConsole != nullptr ? *threadConsole : std::cout; }

// The stream is not owned and must outlive the redirection. Passing nullptr returns the thread to
// standard output.
void tvrRedirectConsoleOfThisThread(std::ostream* stream) { threadConsole = stream; }

void tvrReport(const char* prefix, std::string_view message, const std::source_location& where)
{
    tvrConsole() << prefix << message << tvrLocationSuffix(where) << std::endl;
}

// Never returns normally, so callers need no return value after it. The message is printed before
// the throw and is seen even if nobody catches the exception.
void tvrFatalExit(const std::string& message, const std::source_location& where)
{
    tvrReport(kPrefixError, message, where);
    // GLFW forbids glfwTerminate inside a callback, so there it is left to
    // tvrRaiseFatalErrorFromCallbacks.
    if (callbackDepth == 0) glfwTerminate();
    throw std::runtime_error(message);
}

// GLFW is a C library and exceptions must not pass through its frames, so whatever the body throws
// is caught and stored here. While an error is waiting, further bodies are skipped, which keeps
// the first error from being replaced.
void tvrRunInsideCallback(const std::function<void()>& body)
{
    if (fatalFromCallback) return;
    ++callbackDepth;
    try {
        body();
    } catch (...) {
        fatalFromCallback = std::current_exception();
    }
    // Reached after a throw as well, since the handler above catches everything.
    --callbackDepth;
}

void tvrRaiseFatalErrorFromCallbacks()
{
    if (!fatalFromCallback) return;
    // Copied and cleared before the rethrow, so the same error is not raised twice and later
    // callbacks can run again.
    const std::exception_ptr error = fatalFromCallback;
    fatalFromCallback = nullptr;
    glfwTerminate();
    std::rethrow_exception(error);
}

// Only prints; execution goes on after an error, so callers that cannot continue must test the
// result themselves.
void tvrCheck(VkResult result, const std::source_location& where)
{
    if (result < 0) {
        tvrConsole() << kPrefixError << "Vulkan operation was not successful with error code " << tvrResultName(result)
                     << tvrLocationSuffix(where) << std::endl;
    }
}

// Unlike tvrCheck it also prints a line for successful results, and it records the result before
// anything else.
void tvrCheckReport(VkResult result, const std::source_location& where)
{
    tvrLastCheckedResult = result;
    if (result < 0) {
        tvrCheck(result, where);
        return;
    }
    tvrConsole() << kPrefixCheck << "Vulkan operation returned status code: " << tvrResultName(result)
                 << tvrLocationSuffix(where) << "\n";
}

const char* tvrResultName(VkResult result)
{
    switch (result) {
// Turns each constant into its own spelling, so the name printed cannot differ from the code. Two
// names for the same value cannot both be listed, because duplicate case labels do not compile.
#define TVR_RESULT_NAME(code)                                                                                          \
    case code: return #code;
        TVR_RESULT_NAME(VK_SUCCESS)
        TVR_RESULT_NAME(VK_NOT_READY)
        TVR_RESULT_NAME(VK_TIMEOUT)
        TVR_RESULT_NAME(VK_EVENT_SET)
        TVR_RESULT_NAME(VK_EVENT_RESET)
        TVR_RESULT_NAME(VK_INCOMPLETE)
        TVR_RESULT_NAME(VK_SUBOPTIMAL_KHR)
        TVR_RESULT_NAME(VK_THREAD_IDLE_KHR)
        TVR_RESULT_NAME(VK_THREAD_DONE_KHR)
        TVR_RESULT_NAME(VK_OPERATION_DEFERRED_KHR)
        TVR_RESULT_NAME(VK_OPERATION_NOT_DEFERRED_KHR)
        TVR_RESULT_NAME(VK_PIPELINE_COMPILE_REQUIRED_EXT)
        TVR_RESULT_NAME(VK_ERROR_OUT_OF_HOST_MEMORY)
        TVR_RESULT_NAME(VK_ERROR_OUT_OF_DEVICE_MEMORY)
        TVR_RESULT_NAME(VK_ERROR_INITIALIZATION_FAILED)
        TVR_RESULT_NAME(VK_ERROR_DEVICE_LOST)
        TVR_RESULT_NAME(VK_ERROR_MEMORY_MAP_FAILED)
        TVR_RESULT_NAME(VK_ERROR_LAYER_NOT_PRESENT)
        TVR_RESULT_NAME(VK_ERROR_EXTENSION_NOT_PRESENT)
        TVR_RESULT_NAME(VK_ERROR_FEATURE_NOT_PRESENT)
        TVR_RESULT_NAME(VK_ERROR_INCOMPATIBLE_DRIVER)
        TVR_RESULT_NAME(VK_ERROR_TOO_MANY_OBJECTS)
        TVR_RESULT_NAME(VK_ERROR_FORMAT_NOT_SUPPORTED)
        TVR_RESULT_NAME(VK_ERROR_FRAGMENTED_POOL)
        TVR_RESULT_NAME(VK_ERROR_UNKNOWN)
        TVR_RESULT_NAME(VK_ERROR_SURFACE_LOST_KHR)
        TVR_RESULT_NAME(VK_ERROR_NATIVE_WINDOW_IN_USE_KHR)
        TVR_RESULT_NAME(VK_ERROR_OUT_OF_DATE_KHR)
        TVR_RESULT_NAME(VK_ERROR_INCOMPATIBLE_DISPLAY_KHR)
        TVR_RESULT_NAME(VK_ERROR_VALIDATION_FAILED_EXT)
        TVR_RESULT_NAME(VK_ERROR_INVALID_SHADER_NV)
        TVR_RESULT_NAME(VK_ERROR_OUT_OF_POOL_MEMORY)
        TVR_RESULT_NAME(VK_ERROR_INVALID_EXTERNAL_HANDLE)
        TVR_RESULT_NAME(VK_ERROR_INVALID_DRM_FORMAT_MODIFIER_PLANE_LAYOUT_EXT)
        TVR_RESULT_NAME(VK_ERROR_FRAGMENTATION)
        TVR_RESULT_NAME(VK_ERROR_NOT_PERMITTED_EXT)
        TVR_RESULT_NAME(VK_ERROR_FULL_SCREEN_EXCLUSIVE_MODE_LOST_EXT)
        TVR_RESULT_NAME(VK_ERROR_INVALID_OPAQUE_CAPTURE_ADDRESS)
#undef TVR_RESULT_NAME
    default: break;
    }
    // Codes without a name are returned as decimal text. It is static so that the pointer outlives
    // the call, and the next such code replaces the text.
    static std::string numeric;
    numeric = std::to_string(static_cast<long long>(result));
    return numeric.c_str();
}
