// libFuzzer target: every input is read as a scripted-input file (a hand-written script or a
// recording, as a player might hand one over) and played back the way a replay plays it: every
// event applied, every recorded time step taken. Any crash, leak, out-of-bounds access or
// undefined behaviour fails the run; so does a step the reader let through that is no time step.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <string>

#include "app/entry/Automation.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    InputScript script = parseInputScript(in);

    for (const FrameStep& step : script.steps)
        if (!std::isfinite(step.seconds) || step.seconds < 0.0 || step.frame < 0) std::abort();
    for (const InputScriptProblem& problem : script.problems)
        if (problem.line < 1 || problem.text.empty()) std::abort();

    // Frame numbers come from the file: playback must never walk them one by one.
    StepPlayback steps(script.steps);
    if (steps.frameCount() < 0) std::abort();
    for (const FrameStep& step : script.steps) (void)steps.stepInto(step.frame);
    InputPlayback playback(script.events);
    size_t delivered = 0;
    playback.applyFrame(
        std::numeric_limits<int64_t>::max(), [&](int, int, int) { ++delivered; },
        [&](const InputEvent&) { ++delivered; }, [&](bool) { ++delivered; });
    if (delivered > script.events.size()) std::abort();
    return 0;
}
