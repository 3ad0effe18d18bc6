#include "app/entry/Automation.h"

#include <GLFW/glfw3.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <istream>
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
    if (verb != "down" && verb != "up")
        return "unknown event '" + verb + "' (expected down, up, mouse, resize, iconify, restore or focus)";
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

// Scripted play state: one script per process, like the seams it feeds.
InputPlayback* activePlayback = nullptr;
// The window's own key callback chain that scripted key events are delivered to: normally the
// framework's F5 watcher, which forwards every event to the game's callback behind it.
GLFWkeyfun scriptedKeyTarget = nullptr;
// Likewise for focus: the window's focus callback when the script started (the game's, or the
// screen's in front of it), which scripted focus events go to instead of the live ones.
GLFWwindowfocusfun scriptedFocusTarget = nullptr;

void ignoreLiveKeyEvent(GLFWwindow*, int, int, int, int) {}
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

InputScript parseInputScript(std::istream& in)
{
    InputScript script;
    std::string line;
    for (int lineNumber = 1; std::getline(in, line); ++lineNumber) {
        if (const size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        std::istringstream wordStream(line);
        std::vector<std::string> words;
        for (std::string word; wordStream >> word;) words.push_back(word);
        if (words.empty()) continue;

        InputEvent event;
        if (std::optional<std::string> problem = parseEvent(words, event))
            script.problems.push_back({lineNumber, std::move(*problem)});
        else
            script.events.push_back(event);
    }
    return script;
}

InputScript loadInputScript(const std::string& path)
{
    std::ifstream file(path);
    if (!file) tvrFatalExit("Could not open the input script '" + path + "'");
    InputScript script = parseInputScript(file);
    for (const InputScriptProblem& problem : script.problems) {
        tvrReport(kPrefixWarning, "Input script '" + path + "', line " + std::to_string(problem.line) + ": " +
                                      problem.text + "; line skipped");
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
        }
    }
}

void startScriptedInput(GLFWwindow* window, InputPlayback& playback)
{
    activePlayback = &playback;
    seams::setKeySource(
        [](GLFWwindow*, int key) { return activePlayback != nullptr && activePlayback->isKeyDown(key); });
    seams::setCursorSource([](GLFWwindow*, double& x, double& y) {
        x = activePlayback != nullptr ? activePlayback->cursorX() : 0.0;
        y = activePlayback != nullptr ? activePlayback->cursorY() : 0.0;
    });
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
    activePlayback = nullptr;
    seams::setKeySource({});
    seams::setCursorSource({});
}
