// Stand-in for the game while it is not in the tree: the entry point then runs its bare loop,
// presenting a frame cleared to the clear colour every iteration.
#include "app/game/Game.h"

void assembleGame(const GameContext&) {}
bool updateGame() { return false; }
void fillGameFrame() {}
bool submitGameShadowPass() { return false; }
void recordGame() {}
void teardownGame() {}
void resizeGame(VkExtent2D) {}
void holdGameClock() {}
void noteGameFrameParts(const FrameParts&) {}
