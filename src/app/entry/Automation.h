#pragma once
// Options for running the real game under automatic tests: a clock that advances by a fixed step
// per frame, and scripted keys and mouse motion that replace live input.
//
// Scripted input, one event per line ('#' starts a comment, blank lines are ignored):
//   <frame> down <KEY> [shift|ctrl|alt|super ...]
//   <frame> up <KEY> [mods ...]
//   <frame> mouse <dx> <dy>
//   <frame> resize <width> <height>
//   <frame> iconify
//   <frame> restore
//   <frame> focus 0|1
//   <frame> dt <seconds>          the frame's time step (recordings)
//   recording key=value ...       a recording's header, its first line
//   <frame> pad connect|disconnect
//   <frame> pad down|up <BUTTON>
//   <frame> pad axis <AXIS> <value>
// Frames count from 0, the first loop iteration. KEY is a name (ESC F1 F2 F5 H P N T R E W A S D
// SPACE LEFT_SHIFT RIGHT_SHIFT F11 UP DOWN LEFT RIGHT ENTER) or a GLFW key number. A pad BUTTON is
// A B X Y LB RB BACK START GUIDE L3 R3 DPAD_UP DPAD_RIGHT DPAD_DOWN DPAD_LEFT or a GLFW button
// number; an AXIS is LX LY RX RY LT RT or a GLFW axis number, and its value any number (a real pad
// may report one out of range, or NaN: the script can too). The pad's name is "Scripted pad".
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Seams.h"

struct GLFWwindow;

// ---- Fixed-step clock ------------------------------------------------------------------------

// The game clock under --fixed_dt: 0 before the first frame, then frame n (counting from 1) sees
// n * step. Multiplying instead of summing keeps the clock free of accumulated rounding.
struct FixedStepClock {
    double step = 0.0;   // seconds per frame
    int64_t frames = 0;  // frames started so far
    void advance() { ++frames; }
    double now() const { return static_cast<double>(frames) * step; }
};

// The game clock of a recording and of its replay: it moves only at the start of a frame, by that
// frame's step, so both runs add up the very same numbers in the same order and see the same time.
struct SteppedClock {
    double time = 0.0;  // seconds
    void step(double dt) { time += dt; }
    double now() const { return time; }
};

// ---- Scripted input --------------------------------------------------------------------------

enum class InputEventKind {
    KeyDown,
    KeyUp,
    MouseMove,
    Resize,   // set the window's size to (width, height)
    Iconify,  // minimise the window
    Restore,  // bring a minimised window back
    Focus,    // the window gains or loses the input focus
    PadConnect,
    PadDisconnect,
    PadButtonDown,
    PadButtonUp,
    PadAxis,
};

struct InputEvent {
    int64_t frame = 0;
    InputEventKind kind = InputEventKind::KeyDown;
    int key = 0;      // GLFW key code (KeyDown, KeyUp)
    int mods = 0;     // GLFW modifier mask (KeyDown, KeyUp)
    double dx = 0.0;  // cursor motion in screen units (MouseMove)
    double dy = 0.0;
    int width = 0;  // window size in screen coordinates (Resize)
    int height = 0;
    bool focused = false;   // the window gains (true) or loses (false) the input focus (Focus)
    int padControl = 0;     // GLFW gamepad button (PadButtonDown, PadButtonUp) or axis (PadAxis)
    float padValue = 0.0f;  // the axis's new value (PadAxis)
};

struct InputScriptProblem {
    int line = 0;  // 1-based line number in the script
    std::string text;
    std::string consequence = "line skipped";  // what the game does about it
};

// What a recording's header states: the build and assets it was made with, and everything that
// makes two runs of the same input play differently. A field the header lacks stays empty.
struct RecordingHeader {
    std::string version;  // the game's version
    std::string assets;   // fingerprint of the assets folder
    std::optional<uint32_t> seed;
    std::optional<int> width;  // window size, screen coordinates
    std::optional<int> height;
    std::optional<int> staticChickens;
    std::optional<int> animatedChickens;
    std::optional<int> squirrels;
    std::optional<float> roundTime;  // seconds
};

struct FrameStep {
    int64_t frame = 0;
    double seconds = 0.0;
};

struct InputScript {
    std::vector<InputEvent> events;            // in file order
    std::vector<FrameStep> steps;              // time steps, in file order
    std::optional<RecordingHeader> header;     // present: the script is a recording
    std::vector<InputScriptProblem> problems;  // malformed lines, each skipped

    // A recording replaces the clock and the seed; a hand-written script only the input.
    bool isRecording() const { return header.has_value() || !steps.empty(); }
};

// GLFW key code for a script key name or number; nothing for an unknown name.
std::optional<int> inputKeyFromName(std::string_view name);
// The script's word for a key: its name where it has one, else its GLFW number.
std::string inputKeyName(int key);
// The script's words for a modifier mask, each preceded by a space ("" for none).
std::string inputModifierNames(int mods);
InputScript parseInputScript(std::istream& in);
// Plays a recording's time steps back: a frame the file skips takes the step before it.
class StepPlayback {
public:
    explicit StepPlayback(std::vector<FrameStep> steps);
    // The step into `frame`; frames are asked for in increasing order.
    double stepInto(int64_t frame);
    // Frames the recording covers: its last step's frame + 1 (0 without steps).
    int64_t frameCount() const;

private:
    std::vector<FrameStep> steps;
    size_t next = 0;
    double current = 0.0;
};
// Reads a script file and prints a WARNING line per malformed line; a missing file is fatal.
InputScript loadInputScript(const std::string& path);

// Plays a script back frame by frame without touching GLFW: the held keys and the cursor it
// implies, and the key events to deliver to the window's key callback.
class InputPlayback {
public:
    using KeyDelivery = std::function<void(int key, int action, int mods)>;
    using WindowDelivery = std::function<void(const InputEvent& event)>;  // Resize, Iconify, Restore
    using FocusDelivery = std::function<void(bool focused)>;

    explicit InputPlayback(std::vector<InputEvent> events);
    // Applies every not yet applied event up to and including `frame`, in frame then file order.
    void applyFrame(int64_t frame, const KeyDelivery& deliver, const WindowDelivery& deliverWindow = {},
                    const FocusDelivery& deliverFocus = {});
    bool isKeyDown(int key) const { return heldKeys.count(key) != 0; }
    double cursorX() const { return x; }
    double cursorY() const { return y; }
    const seams::PadReading& pad() const { return padReading; }

private:
    std::vector<InputEvent> events;
    size_t next = 0;
    std::set<int> heldKeys;
    double x = 0.0;
    double y = 0.0;
    seams::PadReading padReading;
};

// ---- The input seam ---------------------------------------------------------------------------

// Every input the game receives, scripted or live, passes here once, on its way to the game; a
// recorder watches it and stamps it with the frame it is in (an event's own frame field is the
// script's, which live input has not got). Empty: nobody watches.
using InputObserver = std::function<void(const InputEvent& event)>;
void setInputObserver(InputObserver observer);
void noteInput(const InputEvent& event);

// Installs the key-state and cursor seams answering from the script and keeps live key and focus
// events away from the game; the playback must outlive stopScriptedInput. With `liveEscape`, a
// live ESC press still closes the window (a replay the player wants to leave).
void startScriptedInput(GLFWwindow* window, InputPlayback& playback, bool liveEscape = false);
// Call right before glfwPollEvents: re-shields the game's key callback if it was replaced.
void shieldLiveKeyEvents(GLFWwindow* window);
// Call right after glfwPollEvents: applies the frame's events, delivering key and focus events to
// the game.
void applyScriptedInput(GLFWwindow* window, int64_t frame);
void stopScriptedInput(GLFWwindow* window);
