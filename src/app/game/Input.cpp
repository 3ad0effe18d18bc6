#include "app/game/Input.h"

#include <GLFW/glfw3.h>

#include <iostream>

#include <tavrin/Tavrin.h>

#include "render/RenderToggles.h"
#include "camera/CustomCamera.h"
#include "platform/Seams.h"

ScreenSwitches screenSwitches;

bool applyKeyToToggles(RenderToggles& toggles, int key, int action)
{
    if (action != GLFW_PRESS) return false;
    switch (key) {
    case GLFW_KEY_ESCAPE: return true;
    case GLFW_KEY_F1: toggles.wireframeMode = (toggles.wireframeMode + 1) % 2; break;
    // none, back faces, front faces, none again
    case GLFW_KEY_F2: toggles.cullingMode = (toggles.cullingMode + 1) % 3; break;
    case GLFW_KEY_N: toggles.showNormals = !toggles.showNormals; break;
    case GLFW_KEY_T: toggles.showTexCoords = !toggles.showTexCoords; break;
    default: break;
    }
    return false;
}

void applyKeyToScreen(ScreenSwitches& screen, int key, int action)
{
    if (action != GLFW_PRESS) return;
    if (key == GLFW_KEY_H) screen.helpVisible = !screen.helpVisible;
    if (key == GLFW_KEY_F3) screen.frameOverlay = !screen.frameOverlay;
    if (key == GLFW_KEY_P) screen.pauseRequests.toggle = true;
    if (key == GLFW_KEY_F11) screen.fullScreenToggle = true;
}

void gameKeyCallback(GLFWwindow* window, int key, int /*scancode*/, int action, int /*mods*/)
{
    if (!camera.initialized) {
        std::cout << "CustomCamera is not initialized" << std::endl;
        return;
    }
    if (action == GLFW_PRESS) screenSwitches.padInUse = false;
    applyKeyToScreen(screenSwitches, key, action);
    // A paused game takes no input, but ESC still ends it at once.
    if (screenSwitches.paused && key != GLFW_KEY_ESCAPE) return;
    if (applyKeyToToggles(renderToggles, key, action) && window != nullptr) glfwSetWindowShouldClose(window, GLFW_TRUE);
}

void gameFocusCallback(GLFWwindow* /*window*/, int focused)
{
    // Only a real loss pauses: a window that never had the focus (a hidden one in a headless
    // run) never reports one, so it does not start paused.
    if (focused == GLFW_FALSE) screenSwitches.pauseRequests.focusLost = true;
}

void installKeyCallbacks(GLFWwindow* window)
{
    // The F5 watcher remembers the callback it replaces, so ours must be in place first or the
    // toggles would never see a key.
    glfwSetKeyCallback(window, gameKeyCallback);
    tvrWatchHotReloadKey(window, GLFW_KEY_F5, 0);
    glfwSetWindowFocusCallback(window, gameFocusCallback);
}

void takeMouseOffset(MouseLook& look, double x, double y, float& dx, float& dy)
{
    if (look.firstFrame) {
        // A captured cursor can start anywhere; the first reading is only a reference point.
        look.previousX = x;
        look.previousY = y;
        look.firstFrame = false;
    }
    dx = static_cast<float>(x - look.previousX);
    dy = static_cast<float>(y - look.previousY);
    look.previousX = x;
    look.previousY = y;
}

void applyMouseLook(MouseLook& look, GLFWwindow* window)
{
    double x = 0.0;
    double y = 0.0;
    seams::cursorPosition(window, x, y);
    float dx = 0.0f;
    float dy = 0.0f;
    takeMouseOffset(look, x, y, dx, dy);
    if (dx != 0.0f || dy != 0.0f) screenSwitches.padInUse = false;
    // Called with zero offsets too: that is what clamps a pitch read from the settings file.
    camera.applyMouseDelta(dx, dy);
}
