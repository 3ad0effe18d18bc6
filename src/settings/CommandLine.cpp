/*
 * Reads the program's arguments into CommandLineOptions. Flags are set directly, text values are
 * taken as given, and numbers must parse completely and lie in their range before they are stored.
 * A has flag is raised together with its value, so an option that was refused looks the same as
 * one not given. Problems with a value are reported as warnings and parsing goes on.
 */
#include "settings/CommandLine.h"

#include "settings/SettingRanges.h"
#include "tavrin/Report.h"

#include <charconv>
#include <optional>
#include <string_view>
#include <system_error>

namespace {

// The whole text must be the number: "12abc" is a typo, not 12.
template <typename Number>
std::optional<Number> parseNumber(std::string_view text)
{
    Number value{};
    const char* first = text.data();
    const char* last = first + text.size();
    // from_chars ignores the locale and skips no leading space or plus sign, so " 5" and "+5" are
    // refused. A number too large for the type comes back as an error, and so does "-1" for an
    // unsigned type.
    const auto [end, error] = std::from_chars(first, last, value);
    if (text.empty() || error != std::errc() || end != last) return std::nullopt;
    return value;
}

void warnMissingValue(std::string_view option)
{
    tvrReport(kPrefixWarning,
              "Command-line option '" + std::string(option) + "' expects a value but is the last argument; ignored.");
}

void warnBadValue(std::string_view option, std::string_view value, std::string_view expected)
{
    tvrReport(kPrefixWarning, "Command-line option '" + std::string(option) + "' expects " + std::string(expected) +
                                  ", got '" + std::string(value) + "'; ignored.");
}

// The option's number when it parses and lies in the option's row of kCommandLineRanges; else a
// warning, and the option keeps its default.
template <typename Number>
std::optional<Number> checkedNumber(std::string_view option, std::string_view value)
{
    // The row is looked up by the option's own spelling, so a new numeric option needs a row in
    // kCommandLineRanges under the same name.
    const SettingRange& row = rangeOf(kCommandLineRanges, option);
    const auto number = parseNumber<Number>(value);
    // The int, uint32_t and float values used here all convert to double exactly, so the range
    // check sees the parsed number itself.
    if (!number || !row.contains(static_cast<double>(*number))) {
        warnBadValue(option, value, row.describe());
        return std::nullopt;
    }
    return number;
}

}  // namespace

void parseCommandLine(CommandLineOptions& options, int argc, const char* const* argv)
{
    // argv[0] is the program's name, not an option.
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        // Never read past argv: a value option in last place has nothing to take.
        const char* value = (i + 1 < argc) ? argv[i + 1] : nullptr;
        // True only when the name matches and a value follows. A matching name in last place warns
        // once and gives false; the later branches compare other names, so they do not warn again.
        const auto takesValue = [&](std::string_view option) {
            if (argument != option) return false;
            if (value == nullptr) {
                warnMissingValue(option);
                return false;
            }
            return true;
        };

        if (argument == "--run_headless") {
            options.runHeadless = true;
        } else if (argument == "--no_user_options") {
            options.noUserOptions = true;
        } else if (takesValue("--filename")) {
            options.hasFilename = true;
            options.filename = value;
        } else if (takesValue("--init_camera")) {
            options.hasInitCamera = true;
            options.initCamera = value;
        } else if (takesValue("--init_renderer")) {
            options.hasInitRenderer = true;
            options.initRenderer = value;
        } else if (takesValue("--frames")) {
            // A refused number leaves both fields alone, so a valid value from an earlier --frames
            // stays in force.
            if (const auto frames = checkedNumber<int>(argument, value)) {
                options.hasFrames = true;
                options.frames = *frames;
            }
        } else if (takesValue("--fixed_dt")) {
            if (const auto dt = checkedNumber<float>(argument, value)) {
                options.hasFixedDt = true;
                options.fixedDt = *dt;
            }
        } else if (takesValue("--seed")) {
            if (const auto seed = checkedNumber<uint32_t>(argument, value)) {
                options.hasSeed = true;
                options.seed = *seed;
            }
        } else if (takesValue("--input")) {
            options.hasInputFile = true;
            options.inputFile = value;
        } else if (takesValue("--record")) {
            options.hasRecordFile = true;
            options.recordFile = value;
        }
    }
}
