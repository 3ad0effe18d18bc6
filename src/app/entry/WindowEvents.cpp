#include "app/entry/WindowEvents.h"

#include <GLFW/glfw3.h>

namespace {

// One window per process, like the framework: the callbacks find their record here.
WindowEvents* watched = nullptr;

void onFramebufferSize(GLFWwindow*, int, int)
{
    if (watched != nullptr) watched->framebufferResized = true;
}

void onIconify(GLFWwindow*, int iconified)
{
    if (watched == nullptr) return;
    watched->iconified = iconified == GLFW_TRUE;
    // Coming back, the surface may have changed while nobody drew on it.
    if (!watched->iconified) watched->framebufferResized = true;
}

}  // namespace

void watchWindowEvents(GLFWwindow* window, WindowEvents& events)
{
    watched = &events;
    glfwSetFramebufferSizeCallback(window, onFramebufferSize);
    glfwSetWindowIconifyCallback(window, onIconify);
}

void stopWatchingWindowEvents(GLFWwindow* window)
{
    glfwSetFramebufferSizeCallback(window, nullptr);
    glfwSetWindowIconifyCallback(window, nullptr);
    watched = nullptr;
}
