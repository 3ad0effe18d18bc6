#include "physics/PhysicsEngine.h"

// Built before main, so its version and "Scene created" lines come ahead of the banner. It lives
// in its own file so that tests, which build their own worlds, do not get this one as well.
PhysicsEngine physicsEngine;
