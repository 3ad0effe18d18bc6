#pragma once
// The numbers the farm's physics is tuned with, in one place. Lengths are world units with +y
// down (a negative y is above the ground), times are seconds, speeds units per second.
//
// They are compile-time constants: the game's one world is built before main, when a constant
// that needs a constructor to run may still be zero.
#include <glm/glm.hpp>

struct PhysicsTuning {
    // ---- The pen: a box around the chicken pen, in world coordinates (not rotated) ----
    glm::vec3 penCentre{1.7f, 0.0f, 15.0f};
    glm::vec3 penHalfExtents{4.5f, 5.0f, 4.0f};

    // ---- Spawning ----
    // Spawn points avoid a slightly narrower box than the pen (4 rather than 4.5 along x), so a
    // chicken can still spawn in the pen's outer strip and count as collected.
    glm::vec3 spawnExclusionCentre{1.7f, 0.0f, 15.0f};
    glm::vec3 spawnExclusionHalfExtents{4.0f, 5.0f, 4.0f};
    float spawnLowestXZ = -65.0f;  // spawn x and z run from here ...
    float spawnSpanXZ = 130.0f;    // ... over this many units (the far end excluded)
    float spawnY = -4.0f;          // the height animals are let fall from
    // A spawn point within reach of an animal already placed is drawn again, at most this many
    // times: a crowd then starts apart instead of in a heap the first steps must push apart, and
    // a farm too full to find room still gets its animals (the last draw stands).
    int spawnDraws = 16;

    // ---- Play area ----
    float playAreaHalfWidth = 75.0f;  // x or z beyond this (either way): gone from the farm
    float playAreaLowestY = 1.0f;     // y beyond this: fell through the ground
    float playAreaHighestY = -20.0f;  // y above this: flung off the farm
    // The play area's walls stand half a unit outside the boundary fence (x, z = +-70), so the
    // fence is what the player sees and touches; the walls only stop what gets above it.
    float playAreaWallXZ = 70.5f;

    // ---- Animals ----
    glm::vec3 squirrelGoal{1.7f, -2.0f, 15.0f};  // the point in the pen squirrels head for
    float squirrelSpeed = 1.8f;                  // units per second, horizontally
    float carryDistance = 2.0f;                  // units ahead of the eye, along the camera's front
    int maxHullVertices = 255;                   // hull points an animal's convex shape keeps at most
    // Units added around a hull. Bullet's default margin (0.04) inflates a hull by that much on
    // every side: animals a few tenths of a unit tall would hover visibly. A hundredth keeps GJK
    // robust and the gap invisible.
    float hullMargin = 0.01f;
    // Seconds an animal slower than Bullet's sleeping thresholds (0.8 units and 1 radian per
    // second) rests before it falls asleep: the solver and the contact search then pass it by
    // until something touches it or the game moves it, so a crowd at rest costs next to nothing.
    // Not sooner: a chicken let go on a post cap is tipped off it slowly, and asleep it would
    // stay up there.
    float restBeforeSleepSeconds = 2.0f;

    // ---- Player ----
    glm::dvec3 playerStart{2.0, -7.0, 5.0};  // capsule centre when made, foot position at a restart
    float walkSpeed = 5.0f;                  // units per second
    float sprintFactor = 1.6f;               // the walking speed times this with left SHIFT held
    float fallResetDepth = 10.0f;            // foot y beyond this: fell out of the world, back to the start
    float moveMinDistance = 0.01f;           // units; shorter moves are skipped
    double jumpCooldownSeconds = 1.0;        // at most one jump in this long, on the ground or not
};

inline constexpr PhysicsTuning kTuning{};
