#pragma once
// The frame on screen (F3): frames per second, a graph of the last seconds of frame times, the
// latest frame's parts, its draws and the animals drawn against those that exist.
#include "hud/FrameHistory.h"

struct FrameOverlayView {
    const FrameHistory& history;
    int draws = 0;
    int animalsDrawn = 0;
    int animals = 0;
};

// Inside an ImGui frame (HudSetup.h); top right, takes no input.
void drawFrameOverlay(const FrameOverlayView& view);
