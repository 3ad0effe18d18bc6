#pragma once
// The windowing system's text composition, which the game has no use for.

// The game reads keys, never text. Yet when GLFW opens its X input method at start-up, Xlib reads
// and parses the locale's whole compose table (thousands of dead-key and compose sequences), a
// noticeable part of the start, for composing characters the game never asks for. Points Xlib at an
// empty table instead (XCOMPOSEFILE=/dev/null), unless XCOMPOSEFILE is already set: a choice the
// player made stays. Key events are the same either way. Linux only: Windows has no compose
// table (its keyboard layouts compose in the system's own input handling), so there it does nothing.
// Call before GLFW starts, early in main.
void skipComposeTable();
