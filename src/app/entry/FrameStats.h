#pragma once
// Optional per-frame timings of the frame loop, switched on by HENWARDEN_FRAME_STATS=<file>: at
// exit the file gets the assembly time, the start-up time (from the process's start to the end of
// its first presented frame) and one CSV row per frame. The loop measures around each of its calls.
#include <chrono>
#include <string>
#include <vector>

struct FrameTimes {
    bool drawn = false;         // false: the round ended in this frame and nothing was drawn
    double update = 0;          // ms in the game's update step
    double acquire = 0;         // ms tvrAcquireNextFrame reports for waiting and acquiring
    double fill = 0;            // ms filling the uniforms and skin matrices
    double shadow = 0;          // ms submitting the shadow pass and waiting for it
    double startRecording = 0;  // ms in tvrStartRecordingCommands
    double record = 0;          // ms recording the main pass
    double presentAndPoll = 0;  // ms in the event poll, submit and present
};

struct FrameStats {
    std::string path;  // empty: statistics are off
    double assemblyMs = 0;
    double startupToFirstPresentMs = -1;  // negative until a frame was presented (or when unknown)
    std::vector<FrameTimes> frames;
    bool enabled() const { return !path.empty(); }
};

// Off unless HENWARDEN_FRAME_STATS names a file.
FrameStats frameStatsFromEnvironment();
// Notes the first presented frame's start-up time (once).
void noteFramePresented(FrameStats& stats);
// Writes the file; a WARNING line when it cannot be written.
void writeFrameStats(const FrameStats& stats);

// Milliseconds `step` takes on the steady clock.
template <typename Step>
double millisecondsOf(Step&& step)
{
    const auto start = std::chrono::steady_clock::now();
    step();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}
