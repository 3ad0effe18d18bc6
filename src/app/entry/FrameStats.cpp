/*
 * Takes the output path from the environment, keeps the start-up time of the first presented
 * frame, and writes the collected timings as CSV below two # lines.
 */
#include "app/entry/FrameStats.h"

#include <cstdlib>
#include <fstream>

#include "platform/ProcessAge.h"
#include "tavrin/Report.h"

FrameStats frameStatsFromEnvironment()
{
    FrameStats stats;
    // An unset variable gives null and an empty one an empty path; both leave the statistics off.
    if (const char* path = std::getenv("HENWARDEN_FRAME_STATS"); path != nullptr) stats.path = path;
    return stats;
}

void noteFramePresented(FrameStats& stats)
{
    // A negative time means not noted yet, so later frames cannot overwrite the first one's.
    if (!stats.enabled() || stats.startupToFirstPresentMs >= 0.0) return;
    stats.startupToFirstPresentMs = processAgeMilliseconds();
}

void writeFrameStats(const FrameStats& stats)
{
    if (!stats.enabled()) return;
    std::ofstream out(stats.path);
    if (!out) {
        tvrReport(kPrefixWarning, "Could not write frame statistics to '" + stats.path + "'");
        return;
    }
    out << "# assembly_ms=" << stats.assemblyMs << "\n";
    out << "# startup_to_first_present_ms=" << stats.startupToFirstPresentMs << "\n";
    out << "frame,drawn,update_ms,acquire_ms,fill_ms,shadow_ms,start_recording_ms,record_ms,"
           "submit_present_poll_ms\n";
    for (size_t i = 0; i < stats.frames.size(); ++i) {
        const FrameTimes& f = stats.frames[i];
        // The fields must keep the order of the heading row above.
        out << i << ',' << (f.drawn ? 1 : 0) << ',' << f.update << ',' << f.acquire << ',' << f.fill << ',' << f.shadow
            << ',' << f.startRecording << ',' << f.record << ',' << f.presentAndPoll << "\n";
    }
}
