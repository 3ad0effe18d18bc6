#pragma once
// What the frame loop must know about the window between frames: that its framebuffer changed
// size (the swapchain is renewed) and whether it is minimised (nothing is drawn until it is back).
struct GLFWwindow;

struct WindowEvents {
    bool framebufferResized = false;  // set by the window, cleared once the swapchain is renewed
    bool iconified = false;           // minimised: the loop waits, presenting nothing
};

// Installs the window's framebuffer-size and iconify callbacks, which write into `events`; the
// record must outlive the window's callbacks (stopWatchingWindowEvents).
void watchWindowEvents(GLFWwindow* window, WindowEvents& events);
void stopWatchingWindowEvents(GLFWwindow* window);
