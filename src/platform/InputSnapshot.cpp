/*
 * Fills a snapshot with held states, not presses: telling a new press needs the previous frame's
 * value, which is not kept here. The stick fields stay at zero.
 */
#include "platform/InputSnapshot.h"

#include <GLFW/glfw3.h>

#include "platform/Seams.h"

InputSnapshot readInputSnapshot(GLFWwindow* window)
{
    InputSnapshot input;
    input.forward = seams::isKeyDown(window, GLFW_KEY_W);
    input.back = seams::isKeyDown(window, GLFW_KEY_S);
    input.left = seams::isKeyDown(window, GLFW_KEY_A);
    input.right = seams::isKeyDown(window, GLFW_KEY_D);
    input.sprint = seams::isKeyDown(window, GLFW_KEY_LEFT_SHIFT);
    input.jump = seams::isKeyDown(window, GLFW_KEY_SPACE);
    input.pick = seams::isKeyDown(window, GLFW_KEY_E);
    input.restart = seams::isKeyDown(window, GLFW_KEY_R);
    return input;
}
