#pragma once
// What the frame overlay (F3) remembers: the last few seconds of frame times with the parts of
// the latest frame, and what the frames per second and the graph's scale come from. Pure: the
// frame loop feeds it, the overlay reads it.
#include <cstddef>
#include <vector>

// One drawn frame's parts, in milliseconds. A part the frame did not have is negative.
struct FrameParts {
    double update = 0;        // the game's update step: input, physics, the round
    double recording = 0;     // the uniform fill and the main pass's recording
    double shadow = -1;       // the shadow pass's submission and wait (only while the map is redrawn)
    double present = 0;       // waiting for the previous frame, submit, present and the event poll
    double gpuMainPass = -1;  // the device's own time for the scene, from timestamps
    double gpuHud = -1;       // and for the HUD after it
    double total() const;     // the CPU parts summed: the frame's wall time
};

class FrameHistory {
public:
    // Keeps the frames of the last `seconds` (by their own times), at most `capacity` of them.
    explicit FrameHistory(double seconds = 4.0, size_t capacity = 600);
    void add(const FrameParts& parts);
    void clear();
    bool empty() const { return count_ == 0; }
    const FrameParts& latest() const;
    // Frame times, oldest first.
    std::vector<float> frameTimes() const;
    // Frames per second over the last second of frames (all of them when fewer); 0 when empty.
    double framesPerSecond() const;
    // The graph's top: the slowest frame shown, rounded up to a step of 10 ms, at least 20 ms.
    float graphScale() const;

private:
    double seconds_;
    std::vector<FrameParts> ring_;
    size_t next_ = 0;
    size_t count_ = 0;
    const FrameParts& at(size_t age) const;  // 0: the latest
};
