#pragma once
// The game's one way to make sound, over OpenAL Soft: one output device and context, the loaded
// sounds, a small pool of voices reused for one-shot sounds, one looping voice for the ambience,
// and the listener. No OpenAL type leaves this module.
//
// Without a device (a server, CI, a machine without sound) the engine prints one INFO line and
// every call after it does nothing: the game runs silently and never stops for sound.
#include <memory>
#include <string>

#include <glm/glm.hpp>

// A loaded sound; the default (and what a missing or broken file gives) plays nothing.
struct SoundId {
    int index = -1;
    bool valid() const { return index >= 0; }
};

// How a positional sound fades with distance (OpenAL's inverse distance, clamped): full gain up
// to `referenceDistance`, then gain × reference / distance, constant beyond `maxDistance`.
struct SoundPlacement {
    float gain = 1.0f;               // 0..1 before distance and master volume
    float pitch = 1.0f;              // playback speed; 1 is as recorded
    float referenceDistance = 2.0f;  // world units
    float maxDistance = 50.0f;       // world units
};

class AudioEngine {
public:
    AudioEngine();
    ~AudioEngine();  // shuts down if still running
    AudioEngine(const AudioEngine&) = delete;
    AudioEngine& operator=(const AudioEngine&) = delete;

    // Opens the default output at `volume` (0..1, the listener's gain). Volume 0 opens nothing.
    // No device, or only OpenAL Soft's null output: one INFO line. Returns isRunning().
    bool start(float volume);
    bool isRunning() const;
    // Seconds since start() opened the device (steady clock); 0 while not running.
    double secondsSinceStart() const;

    // Loads a sound file found by the asset search. A missing or broken file prints one WARNING
    // line naming it and gives a silent id. While not running nothing is read.
    SoundId load(const std::string& relativePath);

    // One-shot sounds, each on a free voice (or the one that started longest ago).
    void playAt(SoundId sound, const glm::vec3& position, const SoundPlacement& placement = {});
    void playAtListener(SoundId sound, float gain = 1.0f, float pitch = 1.0f);  // no distance, no panning
    // Loops `sound` on the ambience voice from now on (replacing whatever looped before).
    void startLoop(SoundId sound, float gain);

    // The ear: position and facing in world coordinates. OpenAL's right is front × up.
    void setListener(const glm::vec3& position, const glm::vec3& front, const glm::vec3& up);
    // The master volume (0..1) of a running engine; a device not opened at start stays closed.
    void setVolume(float volume);
    // Pauses every voice and resumes exactly those voices again.
    void setPaused(bool paused);
    bool isPaused() const;
    // Voices that are playing now (paused ones excluded).
    int playingVoices() const;

    // Stops every sound, then releases voices, buffers, context and device, in that order.
    void shutdown();
    // True when alGetError reported something at start-up or just before the context went down
    // (each such error also prints one WARNING line).
    bool sawOpenAlError() const;

private:
    struct State;
    std::unique_ptr<State> state;
};
