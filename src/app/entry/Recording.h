#pragma once
// Recording a session in the scripted-input format, so that --input plays it again frame for
// frame: a header naming the build, the assets, the seed and the settings that change play, then
// every input the game receives (as the input seam reports it) and every frame's time step.
#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>

#include "app/entry/Automation.h"

// ---- Line writers: one per line kind of the format; a new event kind adds its own case ------

// The line for `event` arriving in `frame`, without the line end; empty for an event the format
// cannot name (a key without a GLFW number, say).
std::string formatInputEvent(int64_t frame, const InputEvent& event);
std::string formatTimeStep(int64_t frame, double seconds);
std::string formatRecordingHeader(const RecordingHeader& header);

// ---- The recorder ----------------------------------------------------------------------------

// Writes a recording while the game runs. The file is flushed at least once a second, so a game
// that is killed loses at most its last second; close() ends it cleanly.
class SessionRecorder {
public:
    // Creates `path` and writes the header; false, with one WARNING line, when it cannot.
    bool open(const std::string& path, const RecordingHeader& header);
    bool isOpen() const { return file.is_open(); }
    // The frame now starting and the game clock's step into it; later inputs belong to it.
    void beginFrame(int64_t frame, double dt);
    void note(const InputEvent& event);
    // Flushes once a second has passed since the last flush.
    void flushWhenDue();
    void close();

private:
    void writeLine(const std::string& line);

    std::ofstream file;
    std::string path;
    int64_t frame = 0;
    std::chrono::steady_clock::time_point lastFlush;
};
