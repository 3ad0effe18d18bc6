#pragma once
// The help panel H shows and hides: the controls, as the README lists them.

// Inside an ImGui frame (HudSetup.h); centred, above the HUD, takes no input.
void drawHelpPanel();
