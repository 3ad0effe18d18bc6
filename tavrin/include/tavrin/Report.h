#pragma once
// Reporting conventions shared by the framework and the game.
//
// Every report line starts with a prefix padded to nine characters and, for framework and
// start-up reports, ends with a location suffix " (in <file base name> at line #<n>)" that
// points at the reporting statement. The location is taken at the call site through
// std::source_location, so helpers never have to pass __FILE__/__LINE__ by hand.
#include <functional>
#include <ostream>
#include <source_location>
#include <string>
#include <string_view>

#include <vulkan/vulkan_core.h>

inline constexpr const char* kPrefixError = "ERROR:   ";
inline constexpr const char* kPrefixWarning = "WARNING: ";
inline constexpr const char* kPrefixLog = "LOG:     ";
inline constexpr const char* kPrefixInfo = "INFO:    ";
inline constexpr const char* kPrefixCheck = "CHECK:   ";

// " (in Tavrin at line #42)": the source file's base name without directories or extension.
std::string tvrLocationSuffix(const std::source_location& where = std::source_location::current());

// Where the calling thread's report lines go: standard output, except on the thread of a pipeline
// batch (see tvrStartGraphicsPipelines), which holds its lines for the batch to print in order.
std::ostream& tvrConsole();

// One line on standard output: prefix, message, location suffix, end of line, flush.
void tvrReport(const char* prefix, std::string_view message,
               const std::source_location& where = std::source_location::current());

// Fatal exit: ERROR line with the suffix, glfwTerminate, then std::runtime_error carrying the
// bare message. Nothing in the game catches it; tests catch it to check the message.
[[noreturn]] void tvrFatalExit(const std::string& message,
                               const std::source_location& where = std::source_location::current());

// GLFW forbids glfwTerminate inside its callbacks, and an exception must not unwind through its C
// frames. A callback therefore runs its body through tvrRunInsideCallback: a fatal exit in there
// prints its ERROR line at once but leaves GLFW alone, and the error waits for the frame loop to
// call tvrRaiseFatalErrorFromCallbacks once the event poll has returned. While one waits, later
// callback bodies are skipped: the game is on its way out.
void tvrRunInsideCallback(const std::function<void()>& body);
// With an error waiting: glfwTerminate, then the error is thrown again. Otherwise nothing.
void tvrRaiseFatalErrorFromCallbacks();

// Check-and-continue: a negative result prints
// "ERROR:   Vulkan operation was not successful with error code <name><suffix>" and returns;
// non-negative results (SUBOPTIMAL, INCOMPLETE, TIMEOUT included) print nothing.
void tvrCheck(VkResult result, const std::source_location& where = std::source_location::current());

// Check-and-report (start-up and render set-up): stores the result in tvrLastCheckedResult;
// negative results report as tvrCheck does, non-negative ones print
// "CHECK:   Vulkan operation returned status code: <name><suffix>\n" without a flush.
void tvrCheckReport(VkResult result, const std::source_location& where = std::source_location::current());
extern VkResult tvrLastCheckedResult;

// Enumerant name of a VkResult for the 38 known codes; any other value as signed decimal.
// The decimal rendering lives in one static string: not thread-safe, valid until the next call.
const char* tvrResultName(VkResult result);
