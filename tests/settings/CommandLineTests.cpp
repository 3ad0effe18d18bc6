/*
 * Runs parseCommandLine on lists of arguments and compares the whole CommandLineOptions it fills,
 * along with what it printed. Both tests go through parse, which starts from default options and
 * puts a program name in front. The first covers input that is accepted or passed over in silence.
 * The second covers options whose value is missing or unusable: they must leave the options at
 * their defaults and print exactly one warning line.
 */
#include "settings/CommandLine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

// Takes the list by value because it inserts the program name as argument 0. The array has exactly
// as many entries as the count says, without the null pointer that main gets after its last
// argument, so the parser has to go by the count.
CommandLineOptions parse(std::vector<const char*> arguments)
{
    arguments.insert(arguments.begin(), "henwarden");
    CommandLineOptions options;
    parseCommandLine(options, static_cast<int>(arguments.size()), arguments.data());
    return options;
}

}  // namespace

TEST(CommandLine, OptionsValuesAndRepeats)
{
    // A case states only what differs from the defaults. Since whole options are compared, a field
    // the parser changes by mistake also shows up.
    struct Case {
        std::vector<const char*> arguments;
        std::function<void(CommandLineOptions&)> expect;  // applied to default options
    };
    // A zero is a real value: "--frames 0" must set hasFrames although the number could pass for
    // "not given". The seed 4294967295 is the largest that 32 unsigned bits can hold, and the next
    // test goes one past it.
    const Case cases[] = {
        {{}, [](CommandLineOptions&) {}},
        {{"--init_camera", "cam.ini", "--init_renderer", "ren.ini"},
         [](CommandLineOptions& o) {
             o.hasInitCamera = o.hasInitRenderer = true;
             o.initCamera = "cam.ini";
             o.initRenderer = "ren.ini";
         }},
        // The value is not skipped: it is looked at as an option in its own turn.
        {{"--init_camera", "--run_headless"},
         [](CommandLineOptions& o) {
             o.hasInitCamera = o.runHeadless = true;
             o.initCamera = "--run_headless";
         }},
        {{"--filename", "first.png", "--filename", "second.png"},
         [](CommandLineOptions& o) {
             o.hasFilename = true;
             o.filename = "second.png";
         }},
        // Unknown arguments, and option names in another case, are ignored.
        {{"--verbose", "--RUN_HEADLESS", "-run_headless", "stray"}, [](CommandLineOptions&) {}},
        {{"--no_user_options"}, [](CommandLineOptions& o) { o.noUserOptions = true; }},
        {{"--run_headless", "--frames", "300", "--fixed_dt", "0.016", "--seed", "4294967295", "--input", "play.txt"},
         [](CommandLineOptions& o) {
             o.runHeadless = o.hasFrames = o.hasFixedDt = o.hasSeed = o.hasInputFile = true;
             o.frames = 300;
             o.fixedDt = 0.016f;
             o.seed = 4294967295u;
             o.inputFile = "play.txt";
         }},
        // The longest step the game takes is the longest round.
        {{"--fixed_dt", "3600"},
         [](CommandLineOptions& o) {
             o.hasFixedDt = true;
             o.fixedDt = 3600.0f;
         }},
        {{"--record", "session.txt", "--input", "session.txt"},
         [](CommandLineOptions& o) {
             o.hasRecordFile = o.hasInputFile = true;
             o.recordFile = o.inputFile = "session.txt";
         }},
        {{"--frames", "0", "--fixed_dt", "0"},
         [](CommandLineOptions& o) {
             o.hasFrames = o.hasFixedDt = true;
             o.frames = 0;
             o.fixedDt = 0.0f;
         }},
    };
    for (const Case& c : cases) {
        // Starts from the same defaults as parse does, so a case without arguments expects them
        // unchanged.
        CommandLineOptions expected;
        c.expect(expected);
        testing::internal::CaptureStdout();
        const CommandLineOptions options = parse(c.arguments);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_TRUE(options == expected) << "arguments starting with "
                                         << (c.arguments.empty() ? "(none)" : c.arguments[0]);
    }
}

TEST(CommandLine, MissingOrBadValuesAreIgnoredWithAWarning)
{
    struct Case {
        std::vector<const char*> arguments;
        std::vector<std::string> mentioned;  // what the one warning line must name
    };
    // The bad numbers fail in different ways: "12x" has text after the digits, 4294967296 is one
    // more than 32 unsigned bits hold, 1e60 is beyond the largest float of about 3.4e38, and
    // 3600.5 is a good number just past the longest step. "nan" needs a check of its own, as a NaN
    // compares false with both ends of a range.
    const Case cases[] = {
        {{"--filename"}, {"'--filename'"}},
        {{"--run_headless", "--init_camera"}, {"'--init_camera'"}},
        {{"--input"}, {"'--input'"}},
        {{"--record"}, {"'--record'"}},
        {{"--seed"}, {"'--seed'"}},
        {{"--frames", "abc"}, {"'--frames'", "'abc'"}},
        {{"--frames", "12x"}, {"'--frames'", "'12x'"}},
        {{"--frames", "-3"}, {"'--frames'", "'-3'"}},
        {{"--frames", ""}, {"'--frames'", "''"}},
        {{"--seed", "4294967296"}, {"'--seed'", "'4294967296'"}},
        {{"--seed", "-1"}, {"'--seed'", "'-1'"}},
        {{"--fixed_dt", "-0.5"}, {"'--fixed_dt'", "'-0.5'"}},
        {{"--fixed_dt", "nan"}, {"'--fixed_dt'", "'nan'"}},
        {{"--fixed_dt", "1e60"}, {"'--fixed_dt'", "'1e60'"}},
        {{"--fixed_dt", "3600.5"}, {"'--fixed_dt'", "'3600.5'", "(0 to 3600)"}},
        {{"--fixed_dt", "inf"}, {"'--fixed_dt'", "'inf'"}},
        {{"--fixed_dt", "-inf"}, {"'--fixed_dt'", "'-inf'"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.arguments[0]) + (c.arguments.size() > 1 ? std::string(" ") + c.arguments[1] : ""));
        testing::internal::CaptureStdout();
        CommandLineOptions options = parse(c.arguments);
        const std::string out = testing::internal::GetCapturedStdout();

        // Searching backwards from position 0 can match only at the very start, so this tests the
        // prefix.
        EXPECT_EQ(out.rfind("WARNING: ", 0), 0u) << out;
        // One line break means one warning: the parser may not complain about the option and its
        // value separately.
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
        // The quotes belong to the words looked for, so 'abc' must appear as a quoted value of its
        // own and not inside other text.
        for (const std::string& word : c.mentioned) EXPECT_NE(out.find(word), std::string::npos) << out;
        // Nothing of the ignored option is kept; a plain flag before it still counts.
        options.runHeadless = false;
        // Only the case with "--run_headless" in front needs the reset above; for the others it
        // changes nothing.
        EXPECT_TRUE(options == CommandLineOptions{});
    }
}
