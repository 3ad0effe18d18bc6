#include "render/RenderToggles.h"

// Set from the renderer settings before the game exists, so it lives with the renderer.
RenderToggles renderToggles;
