/*
 * Keeps frame timings in a fixed ring and derives the overlay's figures by walking back from the
 * newest entry. add() writes at next_ and then trims count_ to the time span, so count_ says how
 * many entries still hold.
 */
#include "hud/FrameHistory.h"

#include <algorithm>
#include <cmath>

double FrameParts::total() const { return update + recording + std::max(shadow, 0.0) + present; }

FrameHistory::FrameHistory(double seconds, size_t capacity) : seconds_(seconds), ring_(std::max<size_t>(capacity, 1)) {}

// Adding the ring size first keeps the unsigned sum from wrapping: next_ 0 in a ring of 600 gives
// slot 599 for age 0.
const FrameParts& FrameHistory::at(size_t age) const { return ring_[(next_ + ring_.size() - 1 - age) % ring_.size()]; }

void FrameHistory::add(const FrameParts& parts)
{
    ring_[next_] = parts;
    next_ = (next_ + 1) % ring_.size();
    count_ = std::min(count_ + 1, ring_.size());
    // Older frames than the span fall out, so a slow stretch leaves the graph as the span passes.
    double span = 0;
    size_t kept = 0;
    while (kept < count_ && span < seconds_ * 1000.0) span += at(kept++).total();
    // The frame that crosses the span stays: with 4 s and 1500 ms frames, three are kept.
    count_ = kept;
}

void FrameHistory::clear() { count_ = 0; }

const FrameParts& FrameHistory::latest() const { return at(0); }

std::vector<float> FrameHistory::frameTimes() const
{
    std::vector<float> times(count_);
    for (size_t age = 0; age < count_; ++age) times[count_ - 1 - age] = static_cast<float>(at(age).total());
    return times;
}

double FrameHistory::framesPerSecond() const
{
    double span = 0;
    size_t frames = 0;
    while (frames < count_ && span < 1000.0) span += at(frames++).total();
    // Divides by the time really summed: four 300 ms frames give 4000 / 1200, about 3.3.
    return span > 0 ? 1000.0 * static_cast<double>(frames) / span : 0.0;
}

float FrameHistory::graphScale() const
{
    float slowest = 0;
    for (size_t age = 0; age < count_; ++age) slowest = std::max(slowest, static_cast<float>(at(age).total()));
    return std::max(20.0f, 10.0f * std::ceil(slowest / 10.0f));
}
