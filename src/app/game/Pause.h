#pragma once
// Pausing the game: P pauses and resumes, the pause menu's Resume resumes, and a window that
// loses the input focus pauses (the player is busy elsewhere). Pure bookkeeping: the caller stops
// the clock, the physics and the input, and releases or captures the cursor.

// What was asked for since the update step last looked; several may come in one frame.
struct PauseRequests {
    bool toggle = false;     // P pressed
    bool resume = false;     // the pause menu's Resume
    bool focusLost = false;  // the window lost the input focus
};

enum class PauseChange { None, Paused, Resumed };

// Applies and clears the requests. A lost focus wins over a resume in the same frame: the player
// is not looking at the game any more.
PauseChange applyPauseRequests(bool& paused, PauseRequests& requests);
