// What recording adds to a frame: the frame's step line, a busy frame's input (the mouse moved,
// a key went down) and the check whether a second has passed since the last flush, written to a
// real file as the game writes it. The median of the repetitions is the figure.
#include <cstdio>
#include <filesystem>
#include <string>

#include <GLFW/glfw3.h>
#include <benchmark/benchmark.h>

#include "app/entry/Recording.h"

namespace {

void BM_RecordBusyFrame(benchmark::State& state)
{
    const std::string path = (std::filesystem::temp_directory_path() / "henwarden-recording-bench.txt").string();
    RecordingHeader header;
    header.version = "bench";
    header.assets = "0000000000000000";
    header.seed = 7;
    SessionRecorder recorder;
    if (!recorder.open(path, header)) {
        state.SkipWithError("the recording file could not be written");
        return;
    }
    InputEvent motion;
    motion.kind = InputEventKind::MouseMove;
    InputEvent key;
    key.kind = InputEventKind::KeyDown;
    key.key = GLFW_KEY_W;
    int64_t frame = 0;
    for (auto _ : state) {
        // Steps and motion as a real clock and mouse give them: no short decimal forms.
        recorder.beginFrame(frame, 0.016 + 1e-7 * static_cast<double>(frame % 97));
        motion.dx = 0.37 * static_cast<double>(frame % 13);
        motion.dy = -1.0 / 3.0;
        recorder.note(motion);
        recorder.note(key);
        recorder.flushWhenDue();
        ++frame;
    }
    recorder.close();
    std::filesystem::remove(path);
}
BENCHMARK(BM_RecordBusyFrame);

}  // namespace

BENCHMARK_MAIN();
