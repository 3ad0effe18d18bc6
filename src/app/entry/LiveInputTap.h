#pragma once
// Live input into the input seam (noteInput): key presses and releases, focus, window size and
// minimise changes reach the seam on their way to the game's own callbacks, and the cursor's
// motion is noted once a frame. Scripted play feeds the seam itself and needs none of this.
struct GLFWwindow;

// Install after the game's callbacks; the tap forwards every event to them unchanged.
void startLiveInputTap(GLFWwindow* window);
// Call right before glfwPollEvents: puts the key tap back in front if the game replaced it.
void refreshLiveInputTap(GLFWwindow* window);
// Call right after glfwPollEvents: the cursor's motion since the last call, if any.
void noteLiveCursor(GLFWwindow* window);
// Call right after glfwPollEvents: reads the game pad once, notes what changed since the last
// frame as pad events, and hands the game that same reading for the whole frame (a second read
// of the device could differ from what was recorded).
void noteLivePad();
void stopLiveInputTap(GLFWwindow* window);
