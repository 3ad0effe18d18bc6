#include "app/entry/Automation.h"

#include <GLFW/glfw3.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <istream>
#include <limits>
#include <sstream>
#include <utility>

#include "platform/Seams.h"
#include "tavrin/Report.h"

namespace {

struct KeyName {
    std::string_view name;
    int key;
};

constexpr KeyName kKeyNames[] = {
    {"ESC", GLFW_KEY_ESCAPE},
    {"F1", GLFW_KEY_F1},
    {"F2", GLFW_KEY_F2},
    {"F3", GLFW_KEY_F3},
    {"F5", GLFW_KEY_F5},
    {"H", GLFW_KEY_H},
    {"P", GLFW_KEY_P},
    {"N", GLFW_KEY_N},
    {"T", GLFW_KEY_T},
    {"R", GLFW_KEY_R},
    {"E", GLFW_KEY_E},
    {"W", GLFW_KEY_W},
    {"A", GLFW_KEY_A},
    {"S", GLFW_KEY_S},
    {"D", GLFW_KEY_D},
    {"SPACE", GLFW_KEY_SPACE},
    {"LEFT_SHIFT", GLFW_KEY_LEFT_SHIFT},
    {"RIGHT_SHIFT", GLFW_KEY_RIGHT_SHIFT},
    {"F11", GLFW_KEY_F11},
    {"UP", GLFW_KEY_UP},
    {"DOWN", GLFW_KEY_DOWN},
    {"LEFT", GLFW_KEY_LEFT},
    {"RIGHT", GLFW_KEY_RIGHT},
    {"ENTER", GLFW_KEY_ENTER},
};

template <typename T>
bool parseWhole(std::string_view text, T& value)
{
    const char* end = text.data() + text.size();
    const auto [ptr, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && ptr == end;
}

std::optional<int> modifierFromName(std::string_view name)
{
    if (name == "shift") return GLFW_MOD_SHIFT;
    if (name == "ctrl") return GLFW_MOD_CONTROL;
    if (name == "alt") return GLFW_MOD_ALT;
    if (name == "super") return GLFW_MOD_SUPER;
    return std::nullopt;
}

constexpr KeyName kPadButtonNames[] = {
    {"A", GLFW_GAMEPAD_BUTTON_A},
    {"B", GLFW_GAMEPAD_BUTTON_B},
    {"X", GLFW_GAMEPAD_BUTTON_X},
    {"Y", GLFW_GAMEPAD_BUTTON_Y},
    {"LB", GLFW_GAMEPAD_BUTTON_LEFT_BUMPER},
    {"RB", GLFW_GAMEPAD_BUTTON_RIGHT_BUMPER},
    {"BACK", GLFW_GAMEPAD_BUTTON_BACK},
    {"START", GLFW_GAMEPAD_BUTTON_START},
    {"GUIDE", GLFW_GAMEPAD_BUTTON_GUIDE},
    {"L3", GLFW_GAMEPAD_BUTTON_LEFT_THUMB},
    {"R3", GLFW_GAMEPAD_BUTTON_RIGHT_THUMB},
    {"DPAD_UP", GLFW_GAMEPAD_BUTTON_DPAD_UP},
    {"DPAD_RIGHT", GLFW_GAMEPAD_BUTTON_DPAD_RIGHT},
    {"DPAD_DOWN", GLFW_GAMEPAD_BUTTON_DPAD_DOWN},
    {"DPAD_LEFT", GLFW_GAMEPAD_BUTTON_DPAD_LEFT},
};

constexpr KeyName kPadAxisNames[] = {
    {"LX", GLFW_GAMEPAD_AXIS_LEFT_X},  {"LY", GLFW_GAMEPAD_AXIS_LEFT_Y},       {"RX", GLFW_GAMEPAD_AXIS_RIGHT_X},
    {"RY", GLFW_GAMEPAD_AXIS_RIGHT_Y}, {"LT", GLFW_GAMEPAD_AXIS_LEFT_TRIGGER}, {"RT", GLFW_GAMEPAD_AXIS_RIGHT_TRIGGER},
};

// A pad control by name or GLFW number, within [0, last].
template <size_t N>
std::optional<int> padControlFromName(std::string_view name, const KeyName (&names)[N], int last)
{
    for (const KeyName& entry : names)
        if (name == entry.name) return entry.key;
    int number = -1;
    if (parseWhole(name, number) && number >= 0 && number <= last) return number;
    return std::nullopt;
}

// "<frame> pad ...", the frame already read.
std::optional<std::string> parsePadEvent(const std::vector<std::string>& words, InputEvent& event)
{
    const std::string what = words.size() > 2 ? words[2] : "";
    if ((what == "connect" || what == "disconnect") && words.size() == 3) {
        event.kind = what == "connect" ? InputEventKind::PadConnect : InputEventKind::PadDisconnect;
        return std::nullopt;
    }
    if ((what == "down" || what == "up") && words.size() == 4) {
        event.kind = what == "down" ? InputEventKind::PadButtonDown : InputEventKind::PadButtonUp;
        const auto button = padControlFromName(words[3], kPadButtonNames, GLFW_GAMEPAD_BUTTON_LAST);
        if (!button) return "unknown pad button '" + words[3] + "'";
        event.padControl = *button;
        return std::nullopt;
    }
    if (what == "axis" && words.size() == 5) {
        event.kind = InputEventKind::PadAxis;
        const auto axis = padControlFromName(words[3], kPadAxisNames, GLFW_GAMEPAD_AXIS_LAST);
        if (!axis) return "unknown pad axis '" + words[3] + "'";
        event.padControl = *axis;
        // strtof, not from_chars: "nan" and "inf" are what a broken pad reports.
        char* end = nullptr;
        event.padValue = std::strtof(words[4].c_str(), &end);
        if (end == words[4].c_str() || *end != '\0') return "pad axis value '" + words[4] + "' is not a number";
        return std::nullopt;
    }
    return "expected '<frame> pad connect|disconnect', '<frame> pad down|up <BUTTON>' or '<frame> pad axis <AXIS> "
           "<value>'";
}

// Parses one non-empty, comment-free line; on failure returns the reason.
std::optional<std::string> parseEvent(const std::vector<std::string>& words, InputEvent& event)
{
    if (words.size() < 2) return "expected '<frame> down|up|mouse|resize|iconify|restore|focus ...'";
    if (!parseWhole(words[0], event.frame) || event.frame < 0)
        return "frame '" + words[0] + "' is not a non-negative whole number";

    const std::string& verb = words[1];
    if (verb == "mouse") {
        if (words.size() != 4) return "expected '<frame> mouse <dx> <dy>'";
        event.kind = InputEventKind::MouseMove;
        if (!parseWhole(words[2], event.dx) || !parseWhole(words[3], event.dy))
            return "mouse motion '" + words[2] + " " + words[3] + "' is not two numbers";
        return std::nullopt;
    }
    if (verb == "resize") {
        if (words.size() != 4) return "expected '<frame> resize <width> <height>'";
        event.kind = InputEventKind::Resize;
        if (!parseWhole(words[2], event.width) || !parseWhole(words[3], event.height) || event.width <= 0 ||
            event.height <= 0)
            return "window size '" + words[2] + " " + words[3] + "' is not two positive whole numbers";
        return std::nullopt;
    }
    if (verb == "iconify" || verb == "restore") {
        if (words.size() != 2) return "expected '<frame> " + verb + "'";
        event.kind = verb == "iconify" ? InputEventKind::Iconify : InputEventKind::Restore;
        return std::nullopt;
    }
    if (verb == "focus") {
        if (words.size() != 3 || (words[2] != "0" && words[2] != "1")) return "expected '<frame> focus 0|1'";
        event.kind = InputEventKind::Focus;
        event.focused = words[2] == "1";
        return std::nullopt;
    }
    if (verb == "pad") return parsePadEvent(words, event);
    if (verb != "down" && verb != "up")
        return "unknown event '" + verb + "' (expected down, up, mouse, resize, iconify, restore, focus or pad)";
    event.kind = verb == "down" ? InputEventKind::KeyDown : InputEventKind::KeyUp;
    if (words.size() < 3) return "expected '<frame> " + verb + " <KEY> [mods]'";
    const std::optional<int> key = inputKeyFromName(words[2]);
    if (!key) return "unknown key '" + words[2] + "'";
    event.key = *key;
    event.mods = 0;
    for (size_t i = 3; i < words.size(); ++i) {
        const std::optional<int> mod = modifierFromName(words[i]);
        if (!mod) return "unknown modifier '" + words[i] + "' (expected shift, ctrl, alt or super)";
        event.mods |= *mod;
    }
    return std::nullopt;
}

// Reads one key=value word of a recording's header into the header; on failure returns the reason.
std::optional<std::string> parseHeaderField(const std::string& word, RecordingHeader& header)
{
    const size_t equals = word.find('=');
    if (equals == std::string::npos) return "header word '" + word + "' is not key=value";
    const std::string key = word.substr(0, equals);
    const std::string value = word.substr(equals + 1);
    const auto wholeAtLeast = [&](std::optional<int>& field, int least) -> std::optional<std::string> {
        int number = 0;
        if (!parseWhole(value, number) || number < least)
            return key + " '" + value + "' is not a whole number of at least " + std::to_string(least);
        field = number;
        return std::nullopt;
    };
    if (key == "version") {
        header.version = value;
    } else if (key == "assets") {
        header.assets = value;
    } else if (key == "seed") {
        uint32_t seed = 0;
        if (!parseWhole(value, seed)) return "seed '" + value + "' is not a whole number from 0 to 4294967295";
        header.seed = seed;
    } else if (key == "width") {
        return wholeAtLeast(header.width, 1);
    } else if (key == "height") {
        return wholeAtLeast(header.height, 1);
    } else if (key == "static_chickens") {
        return wholeAtLeast(header.staticChickens, 0);
    } else if (key == "animated_chickens") {
        return wholeAtLeast(header.animatedChickens, 0);
    } else if (key == "squirrels") {
        return wholeAtLeast(header.squirrels, 0);
    } else if (key == "round_time") {
        float seconds = 0.0f;
        if (!parseWhole(value, seconds) || !std::isfinite(seconds) || seconds <= 0.0f)
            return "round_time '" + value + "' is not a positive number of seconds";
        header.roundTime = seconds;
    }
    // Keys a later version adds are not this one's business.
    return std::nullopt;
}

// Parses '<frame> dt <seconds>'; on failure returns the reason.
std::optional<std::string> parseStep(const std::vector<std::string>& words, FrameStep& step)
{
    if (words.size() != 3) return "expected '<frame> dt <seconds>'";
    if (!parseWhole(words[0], step.frame) || step.frame < 0)
        return "frame '" + words[0] + "' is not a non-negative whole number";
    // from_chars takes "nan" and "inf" as numbers; neither is a time step.
    if (!parseWhole(words[2], step.seconds) || !std::isfinite(step.seconds) || step.seconds < 0.0)
        return "time step '" + words[2] + "' is not a finite, non-negative number of seconds";
    return std::nullopt;
}

// Scripted play state: one script per process, like the seams it feeds.
InputPlayback* activePlayback = nullptr;
// The window's own key callback chain that scripted key events are delivered to: normally the
// framework's F5 watcher, which forwards every event to the game's callback behind it.
GLFWkeyfun scriptedKeyTarget = nullptr;
// Likewise for focus: the window's focus callback when the script started (the game's, or the
// screen's in front of it), which scripted focus events go to instead of the live ones.
GLFWwindowfocusfun scriptedFocusTarget = nullptr;
// A replay lets the player leave with ESC; every other live key stays away from the game.
bool liveEscapeAllowed = false;
// Whoever watches the input seam (the recorder).
InputObserver inputObserver;

void ignoreLiveKeyEvent(GLFWwindow* window, int key, int scancode, int action, int mods)
{
    if (!liveEscapeAllowed || key != GLFW_KEY_ESCAPE || scriptedKeyTarget == nullptr) return;
    if (action == GLFW_PRESS) {
        InputEvent event;
        event.kind = InputEventKind::KeyDown;
        event.key = key;
        event.mods = mods;
        noteInput(event);
    }
    scriptedKeyTarget(window, key, scancode, action, mods);
}
void ignoreLiveFocusEvent(GLFWwindow*, int) {}

}  // namespace

std::optional<int> inputKeyFromName(std::string_view name)
{
    for (const KeyName& entry : kKeyNames)
        if (entry.name == name) return entry.key;
    // glfwGetKey rejects anything outside this range, so a script may not name it either.
    int number = 0;
    if (parseWhole(name, number) && number >= GLFW_KEY_SPACE && number <= GLFW_KEY_LAST) return number;
    return std::nullopt;
}

std::string inputKeyName(int key)
{
    for (const KeyName& entry : kKeyNames)
        if (entry.key == key) return std::string(entry.name);
    return std::to_string(key);
}

std::string inputModifierNames(int mods)
{
    std::string names;
    if (mods & GLFW_MOD_SHIFT) names += " shift";
    if (mods & GLFW_MOD_CONTROL) names += " ctrl";
    if (mods & GLFW_MOD_ALT) names += " alt";
    if (mods & GLFW_MOD_SUPER) names += " super";
    return names;
}

InputScript parseInputScript(std::istream& in)
{
    InputScript script;
    std::string line;
    bool anyLineYet = false;
    int64_t latestFrame = 0;  // in a recording, frames never go back
    for (int lineNumber = 1; std::getline(in, line); ++lineNumber) {
        // A recording's last line without its line end is where a killed recorder stopped:
        // whatever it says, it is not all it was going to say.
        if (in.eof() && script.header) {
            script.problems.push_back({lineNumber, "the recording ends in the middle of this line (cut off)"});
            break;
        }
        if (const size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        std::istringstream wordStream(line);
        std::vector<std::string> words;
        for (std::string word; wordStream >> word;) words.push_back(word);
        if (words.empty()) continue;
        const bool firstLine = !anyLineYet;
        anyLineYet = true;

        if (words[0] == "recording") {
            if (!firstLine) {
                script.problems.push_back({lineNumber, "a recording's header belongs on its first line"});
                continue;
            }
            RecordingHeader& header = script.header.emplace();
            for (size_t i = 1; i < words.size(); ++i)
                if (std::optional<std::string> problem = parseHeaderField(words[i], header))
                    script.problems.push_back({lineNumber, std::move(*problem), "value ignored"});
            continue;
        }

        InputEvent event;
        FrameStep step;
        const bool isStep = words.size() >= 2 && words[1] == "dt";
        std::optional<std::string> problem = isStep ? parseStep(words, step) : parseEvent(words, event);
        const int64_t frame = isStep ? step.frame : event.frame;
        // A hand-written script may list its frames in any order; a recording is written as it
        // happens, so a frame that goes back means the file was damaged.
        if (!problem && script.header && frame < latestFrame)
            problem = "frame " + std::to_string(frame) + " comes after frame " + std::to_string(latestFrame) +
                      " (frames out of order)";
        if (!problem && isStep && !script.steps.empty() && script.steps.back().frame == frame)
            problem = "frame " + std::to_string(frame) + " has a time step already";
        if (problem) {
            script.problems.push_back({lineNumber, std::move(*problem)});
            continue;
        }
        latestFrame = std::max(latestFrame, frame);
        if (isStep)
            script.steps.push_back(step);
        else
            script.events.push_back(event);
    }
    return script;
}

StepPlayback::StepPlayback(std::vector<FrameStep> frameSteps) : steps(std::move(frameSteps))
{
    std::stable_sort(steps.begin(), steps.end(),
                     [](const FrameStep& a, const FrameStep& b) { return a.frame < b.frame; });
}

int64_t StepPlayback::frameCount() const
{
    if (steps.empty()) return 0;
    const int64_t last = steps.back().frame;
    return last < std::numeric_limits<int64_t>::max() ? last + 1 : last;
}

double StepPlayback::stepInto(int64_t frame)
{
    for (; next < steps.size() && steps[next].frame <= frame; ++next) current = steps[next].seconds;
    return current;
}

InputScript loadInputScript(const std::string& path)
{
    std::ifstream file(path);
    if (!file) tvrFatalExit("Could not open the input script '" + path + "'");
    InputScript script = parseInputScript(file);
    for (const InputScriptProblem& problem : script.problems) {
        tvrReport(kPrefixWarning, "Input script '" + path + "', line " + std::to_string(problem.line) + ": " +
                                      problem.text + "; " + problem.consequence);
    }
    return script;
}

InputPlayback::InputPlayback(std::vector<InputEvent> scriptEvents) : events(std::move(scriptEvents))
{
    // A script need not list its frames in order; events of one frame keep their file order.
    std::stable_sort(events.begin(), events.end(),
                     [](const InputEvent& a, const InputEvent& b) { return a.frame < b.frame; });
}

void InputPlayback::applyFrame(int64_t frame, const KeyDelivery& deliver, const WindowDelivery& deliverWindow,
                               const FocusDelivery& deliverFocus)
{
    for (; next < events.size() && events[next].frame <= frame; ++next) {
        const InputEvent& event = events[next];
        noteInput(event);
        switch (event.kind) {
        case InputEventKind::KeyDown:
            heldKeys.insert(event.key);
            if (deliver) deliver(event.key, GLFW_PRESS, event.mods);
            break;
        case InputEventKind::KeyUp:
            heldKeys.erase(event.key);
            if (deliver) deliver(event.key, GLFW_RELEASE, event.mods);
            break;
        case InputEventKind::MouseMove:
            x += event.dx;
            y += event.dy;
            break;
        case InputEventKind::Resize:
        case InputEventKind::Iconify:
        case InputEventKind::Restore:
            if (deliverWindow) deliverWindow(event);
            break;
        case InputEventKind::Focus:
            if (deliverFocus) deliverFocus(event.focused);
            break;
        case InputEventKind::PadConnect:
            padReading = seams::PadReading{};
            padReading.connected = true;
            padReading.name = "Scripted pad";
            break;
        case InputEventKind::PadDisconnect: padReading = seams::PadReading{}; break;
        case InputEventKind::PadButtonDown:
        case InputEventKind::PadButtonUp:
            padReading.buttons[event.padControl] =
                event.kind == InputEventKind::PadButtonDown ? GLFW_PRESS : GLFW_RELEASE;
            break;
        case InputEventKind::PadAxis: padReading.axes[event.padControl] = event.padValue; break;
        }
    }
}

void setInputObserver(InputObserver observer) { inputObserver = std::move(observer); }

void noteInput(const InputEvent& event)
{
    if (inputObserver) inputObserver(event);
}

void startScriptedInput(GLFWwindow* window, InputPlayback& playback, bool liveEscape)
{
    activePlayback = &playback;
    liveEscapeAllowed = liveEscape;
    seams::setKeySource(
        [](GLFWwindow*, int key) { return activePlayback != nullptr && activePlayback->isKeyDown(key); });
    seams::setCursorSource([](GLFWwindow*, double& x, double& y) {
        x = activePlayback != nullptr ? activePlayback->cursorX() : 0.0;
        y = activePlayback != nullptr ? activePlayback->cursorY() : 0.0;
    });
    // A scripted run has no pad unless its script plugs one in.
    seams::setPadSource([] { return activePlayback != nullptr ? activePlayback->pad() : seams::PadReading{}; });
    shieldLiveKeyEvents(window);
    // A window that loses the focus pauses the game; a test run must not depend on the desktop.
    // Nothing installs a focus callback after start-up, so shielding it once is enough.
    scriptedFocusTarget = glfwSetWindowFocusCallback(window, ignoreLiveFocusEvent);
}

void shieldLiveKeyEvents(GLFWwindow* window)
{
    // Whatever callback the game (or the hot-reload watch) installed last is the one scripted
    // events go to; the window itself only ever reaches a callback that drops live keys.
    GLFWkeyfun current = glfwSetKeyCallback(window, ignoreLiveKeyEvent);
    if (current != ignoreLiveKeyEvent) scriptedKeyTarget = current;
}

void applyScriptedInput(GLFWwindow* window, int64_t frame)
{
    if (activePlayback == nullptr) return;
    const auto deliverKey = [window](int key, int action, int mods) {
        // Re-read every time: a callback may install another one, as the game's restart could.
        GLFWkeyfun current = glfwSetKeyCallback(window, nullptr);
        glfwSetKeyCallback(window, current);
        if (current != nullptr && current != ignoreLiveKeyEvent) scriptedKeyTarget = current;
        if (scriptedKeyTarget != nullptr) scriptedKeyTarget(window, key, glfwGetKeyScancode(key), action, mods);
    };
    const auto deliverWindow = [window](const InputEvent& event) {
        if (event.kind == InputEventKind::Resize) {
            // The real window changes size; the size callbacks follow from the window system.
            glfwSetWindowSize(window, event.width, event.height);
            return;
        }
        // Without a window manager (a virtual X server) a minimise request changes nothing the
        // game could notice, so the scripted change also reaches the window's iconify callback
        // directly, as a real one would.
        const bool iconify = event.kind == InputEventKind::Iconify;
        if (iconify)
            glfwIconifyWindow(window);
        else
            glfwRestoreWindow(window);
        GLFWwindowiconifyfun current = glfwSetWindowIconifyCallback(window, nullptr);
        glfwSetWindowIconifyCallback(window, current);
        if (current != nullptr) current(window, iconify ? GLFW_TRUE : GLFW_FALSE);
    };
    const auto deliverFocus = [window](bool focused) {
        if (scriptedFocusTarget != nullptr) scriptedFocusTarget(window, focused ? GLFW_TRUE : GLFW_FALSE);
    };
    activePlayback->applyFrame(frame, deliverKey, deliverWindow, deliverFocus);
}

void stopScriptedInput(GLFWwindow* window)
{
    if (window != nullptr) {
        GLFWkeyfun current = glfwSetKeyCallback(window, scriptedKeyTarget);
        if (current != ignoreLiveKeyEvent) glfwSetKeyCallback(window, current);
        glfwSetWindowFocusCallback(window, scriptedFocusTarget);
    }
    scriptedKeyTarget = nullptr;
    scriptedFocusTarget = nullptr;
    liveEscapeAllowed = false;
    activePlayback = nullptr;
    seams::setKeySource({});
    seams::setCursorSource({});
    seams::setPadSource({});
}
