/*
 * Turns a play session into lines of text for a replay: a header, then for each frame its time
 * step followed by the input noted during it. After open, beginFrame sets the frame number that
 * note stamps on its events, and flushWhenDue pushes the text out at intervals. Lines go through
 * writeLine, which drops them while no file is open, so a failed or stopped recording needs no
 * checks in the callers.
 */
#include "app/entry/Recording.h"

#include <array>
#include <charconv>

#include "tavrin/Report.h"

namespace {

// The shortest text that reads back as exactly the same double: a replay must add up the very
// numbers the recorded run added up.
std::string exactNumber(double value)
{
    // The shortest form of a double takes at most 24 characters, so 32 are enough. to_chars writes
    // no terminating zero, hence the length taken from result.ptr.
    std::array<char, 32> text{};
    const auto result = std::to_chars(text.data(), text.data() + text.size(), value);
    return std::string(text.data(), result.ptr);
}

// Widening to double would spell out the float's rounding error: 0.1f gives "0.1" here, but
// 0.10000000149011612 as a double.
std::string exactNumber(float value)
{
    std::array<char, 32> text{};
    const auto result = std::to_chars(text.data(), text.data() + text.size(), value);
    return std::string(text.data(), result.ptr);
}

std::string keyLine(const std::string& start, const char* verb, const InputEvent& event)
{
    // The format names keys by GLFW number from SPACE on; anything below is no key it can play.
    const std::optional<int> readBack = inputKeyFromName(inputKeyName(event.key));
    // A key whose name does not lead back to the same number gives an empty line, which
    // SessionRecorder::note leaves out.
    if (!readBack || *readBack != event.key) return {};
    return start + verb + " " + inputKeyName(event.key) + inputModifierNames(event.mods);
}

// Bounds how often flushWhenDue flushes; if the process dies, text written since the last flush
// can be lost.
constexpr auto kFlushInterval = std::chrono::milliseconds(500);

}  // namespace

// In frame 12, a motion of 1.5 and -2 becomes "12 mouse 1.5 -2". An empty result means the event
// has no written form.
std::string formatInputEvent(int64_t frame, const InputEvent& event)
{
    const std::string start = std::to_string(frame) + " ";
    switch (event.kind) {
    case InputEventKind::KeyDown: return keyLine(start, "down", event);
    case InputEventKind::KeyUp: return keyLine(start, "up", event);
    case InputEventKind::MouseMove: return start + "mouse " + exactNumber(event.dx) + " " + exactNumber(event.dy);
    case InputEventKind::Resize:
        return start + "resize " + std::to_string(event.width) + " " + std::to_string(event.height);
    case InputEventKind::Iconify: return start + "iconify";
    case InputEventKind::Restore: return start + "restore";
    case InputEventKind::Focus: return start + "focus " + (event.focused ? "1" : "0");
    // Pad controls by GLFW number, which the reader takes as well as names.
    case InputEventKind::PadConnect: return start + "pad connect";
    case InputEventKind::PadDisconnect: return start + "pad disconnect";
    case InputEventKind::PadButtonDown: return start + "pad down " + std::to_string(event.padControl);
    case InputEventKind::PadButtonUp: return start + "pad up " + std::to_string(event.padControl);
    case InputEventKind::PadAxis:
        return start + "pad axis " + std::to_string(event.padControl) + " " + exactNumber(event.padValue);
    }
    return {};
}

std::string formatTimeStep(int64_t frame, double seconds)
{
    return std::to_string(frame) + " dt " + exactNumber(seconds);
}

std::string formatRecordingHeader(const RecordingHeader& header)
{
    std::string line = "recording version=" + header.version + " assets=" + header.assets;
    // Settings without a value are left out of the line altogether.
    const auto add = [&line](const char* key, const auto& value) {
        if (value) line += std::string(" ") + key + "=" + std::to_string(*value);
    };
    add("seed", header.seed);
    add("width", header.width);
    add("height", header.height);
    add("static_chickens", header.staticChickens);
    add("animated_chickens", header.animatedChickens);
    add("squirrels", header.squirrels);
    // std::to_string would cut the value to six decimals, so it takes the exact form instead.
    if (header.roundTime) line += " round_time=" + exactNumber(*header.roundTime);
    return line;
}

bool SessionRecorder::open(const std::string& recordPath, const RecordingHeader& header)
{
    file.open(recordPath, std::ios::out | std::ios::trunc);
    if (!file) {
        tvrReport(kPrefixWarning, "Could not write the recording '" + recordPath + "'; playing without recording");
        return false;
    }
    path = recordPath;
    file << "# Henwarden session: replay with --input " << recordPath << "\n";
    writeLine(formatRecordingHeader(header));
    // Puts the header out at once, without waiting for the first interval to pass.
    file.flush();
    lastFlush = std::chrono::steady_clock::now();
    return true;
}

void SessionRecorder::beginFrame(int64_t frameNumber, double dt)
{
    // Set before any note call of this frame, since events carry the number stored here.
    frame = frameNumber;
    writeLine(formatTimeStep(frame, dt));
}

void SessionRecorder::note(const InputEvent& event)
{
    if (const std::string line = formatInputEvent(frame, event); !line.empty()) writeLine(line);
}

void SessionRecorder::flushWhenDue()
{
    if (!file.is_open()) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - lastFlush < kFlushInterval) return;
    lastFlush = now;
    file.flush();
    // Stream errors stay set, so a write that failed since the last flush shows up here too.
    if (!file) {
        // A full disk, say: the game goes on, the recording stops where it could still be read.
        tvrReport(kPrefixWarning, "Could not write the recording '" + path + "' any further; recording stopped");
        // With the file closed, writeLine, flushWhenDue and close do nothing from here on, so the
        // warning appears once.
        file.close();
    }
}

void SessionRecorder::close()
{
    if (!file.is_open()) return;
    file.flush();
    file.close();
}

void SessionRecorder::writeLine(const std::string& line)
{
    // A plain newline leaves flushing to the timer; std::endl would flush on every line.
    if (file.is_open()) file << line << '\n';
}
