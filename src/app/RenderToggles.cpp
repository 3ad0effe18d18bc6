#include "Game.h"

// Lives with the entry point, which sets it from the renderer settings before the game exists.
RenderToggles renderToggles;
