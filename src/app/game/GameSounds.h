#pragma once
// The farm's sounds: the ambience, the player's steps and actions, the animals' calls from where
// they are, and the round's ticks and end, all played through the audio engine. Game.cpp calls
// these at its fixed points; everything else about sound lives here and in SoundCues.
#include <vector>

#include "app/game/RoundRules.h"

struct ModelInstance;

// Opens the sound device at `volume` (0..1; 0 opens nothing), loads the sounds and starts the
// ambience. The instances' animals are heard until stopGameSounds.
void startGameSounds(float volume, const std::vector<ModelInstance>& staticInstances,
                     const std::vector<ModelInstance>& animatedInstances);
// Once a frame after the round step: the listener follows the camera and the frame's sounds play.
void playFrameSounds(float dt, const RoundStepResult& round);
// The master volume from the pause menu (0..1). At 0 at start no device was opened: nothing plays
// until the next start.
void setGameVolume(float volume);
// Holds every sound while the game is paused, and lets them go on again.
void pauseGameSounds(bool paused);
// Stops every sound and releases the device and everything made on it.
void stopGameSounds();
