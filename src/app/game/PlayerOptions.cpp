/*
 * Keeps the options in force beside those last known to be on file, and passes changes on to the
 * sound, the window and the camera. startPlayerOptions comes first, since it supplies the window
 * and the folder. Full-screen toggles go through changePlayerOptions like other edits, and
 * savePlayerOptions writes only when the two copies differ.
 */
#include "app/game/PlayerOptions.h"

#include <GLFW/glfw3.h>

#include "app/game/GameSounds.h"
#include "camera/CustomCamera.h"

namespace {

struct PlayerOptionsState {
    GLFWwindow* window = nullptr;
    UserOptions current;
    UserOptions saved;  // what the file holds, as far as this run knows
    std::string folder;
    int windowedWidth = 800;
    int windowedHeight = 800;
    bool writeFailed = false;  // warned once already: the folder is not tried again
};

PlayerOptionsState state;

void applyFullScreen(bool on)
{
    if (state.window == nullptr) return;
    // GLFW reports a monitor only for a full-screen window.
    const bool isOn = glfwGetWindowMonitor(state.window) != nullptr;
    if (on == isOn) return;
    GLFWmonitor* monitor = glfwGetPrimaryMonitor();
    const GLFWvidmode* mode = monitor != nullptr ? glfwGetVideoMode(monitor) : nullptr;
    // Without a primary monitor or its video mode, the window stays as it is.
    if (on && mode != nullptr) {
        glfwSetWindowMonitor(state.window, monitor, 0, 0, mode->width, mode->height, mode->refreshRate);
    } else if (!on) {
        glfwSetWindowMonitor(state.window, nullptr, 0, 0, state.windowedWidth, state.windowedHeight, GLFW_DONT_CARE);
    }
    // The framebuffer size callback that follows renews the swapchain before the next drawing.
}

}  // namespace

void startPlayerOptions(GLFWwindow* window, const UserOptions& started, const std::string& folder, int windowedWidth,
                        int windowedHeight)
{
    state = PlayerOptionsState{window, started, started, folder, windowedWidth, windowedHeight, false};
}

const UserOptions& currentPlayerOptions() { return state.current; }

void changePlayerOptions(const UserOptions& changed)
{
    // Compared with the old options first, so dragging another setting does not touch the sound or
    // the window.
    if (changed.volume != state.current.volume) setGameVolume(changed.volume);
    if (changed.fullscreen != state.current.fullscreen) applyFullScreen(changed.fullscreen);
    camera.fov = changed.fov;
    camera.sensitivity = changed.sensitivity;
    camera.invertY = changed.invertY;
    state.current = changed;
}

void toggleFullScreen()
{
    // Edited in a copy: changing state.current directly would hide the difference from
    // changePlayerOptions.
    UserOptions changed = state.current;
    changed.fullscreen = !changed.fullscreen;
    changePlayerOptions(changed);
}

void savePlayerOptions()
{
    if (state.folder.empty() || state.writeFailed || state.current == state.saved) return;
    if (writeUserOptions(state.folder, state.current))
        state.saved = state.current;
    else
        state.writeFailed = true;
}
