/*
 * Applies a frame's requests in a fixed order, toggle, resume, focus loss, so later ones win, and
 * reports the net change.
 */
#include "app/game/Pause.h"

PauseChange applyPauseRequests(bool& paused, PauseRequests& requests)
{
    const bool wasPaused = paused;
    if (requests.toggle) paused = !paused;
    if (requests.resume) paused = false;
    if (requests.focusLost) paused = true;
    requests = PauseRequests{};
    if (paused == wasPaused) return PauseChange::None;
    return paused ? PauseChange::Paused : PauseChange::Resumed;
}
