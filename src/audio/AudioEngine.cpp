/*
 * Keeps one OpenAL device and context behind a private State and turns play requests into work for
 * a small set of sources. start() opens the device and makes the sources; load() then decodes a
 * file with readWavFile and gives its samples to an OpenAL buffer, whose place in the list becomes
 * the SoundId; the play methods look that buffer up and attach it to a voice. A non-null context
 * marks a running engine. Sounds have to be loaded after start(), and since shutdown() empties the
 * buffer list, an id from before it would name whichever sound takes its index later.
 */
#include "audio/AudioEngine.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <vector>

#include <tavrin/Report.h>

#include "audio/WavFile.h"
#include "platform/QuietStandardError.h"
#include "settings/PathUtils.h"

namespace {

// How many one-shot sounds can overlap: with all 16 voices busy, the next sound takes over the one
// that started first.
constexpr int kOneShotVoices = 16;
// OpenAL Soft's null backend names its one device so; it plays into nothing.
constexpr const char* kNullOutputName = "No Output";

const char* alErrorName(ALenum error)
{
    switch (error) {
    case AL_INVALID_NAME: return "AL_INVALID_NAME";
    case AL_INVALID_ENUM: return "AL_INVALID_ENUM";
    case AL_INVALID_VALUE: return "AL_INVALID_VALUE";
    case AL_INVALID_OPERATION: return "AL_INVALID_OPERATION";
    case AL_OUT_OF_MEMORY: return "AL_OUT_OF_MEMORY";
    default: return "an unknown OpenAL error";
    }
}

}  // namespace

// What lives between start() and shutdown(). `voices` and `voiceStarts` run in parallel: they are
// pushed and cleared together, so one index serves both. `openAlError` outlasts shutdown(), so
// that it can still be asked for afterwards.
struct AudioEngine::State {
    using Clock = std::chrono::steady_clock;

    // Between calls, device and context are either both set or both null.
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    // Grows at the end until shutdown() clears it, so an id stays good for the whole run.
    std::vector<ALuint> buffers;        // index = SoundId::index
    std::vector<ALuint> voices;         // one-shot voices
    std::vector<uint64_t> voiceStarts;  // play order of each voice's current sound, to pick the oldest
    // Raised before it is stored, so the first sound gets 1 and a voice never used keeps 0.
    uint64_t playCount = 0;
    // 0 when the source could not be made; startLoop() then does nothing.
    ALuint loopVoice = 0;
    // The voices setPaused(true) found playing, and so the ones to resume.
    std::vector<ALuint> pausedVoices;
    bool paused = false;
    bool openAlError = false;
    Clock::time_point started;

    bool running() const { return context != nullptr; }

    // One WARNING line when OpenAL has an error pending; reading it also clears it.
    void checkOpenAlError(const char* when)
    {
        // OpenAL holds the first error until it is read, so the name belongs to the earliest
        // failing call, which may lie well before `when`.
        const ALenum error = alGetError();
        if (error == AL_NO_ERROR) return;
        openAlError = true;
        tvrReport(kPrefixWarning, std::string("OpenAL reported ") + alErrorName(error) + " " + when);
    }

    // A voice that is neither playing nor paused, else the one whose sound started first.
    ALuint takeVoice()
    {
        // Needs at least one voice, which both callers check. With every voice busy and starts of
        // 5, 2 and 7, the choice moves from voice 0 to voice 1 and stays there, so the sound that
        // started second is cut off.
        size_t chosen = 0;
        for (size_t i = 0; i < voices.size(); ++i) {
            ALint stateOfVoice = AL_STOPPED;
            alGetSourcei(voices[i], AL_SOURCE_STATE, &stateOfVoice);
            if (stateOfVoice != AL_PLAYING && stateOfVoice != AL_PAUSED) {
                chosen = i;
                break;
            }
            if (voiceStarts[i] < voiceStarts[chosen]) chosen = i;
        }
        // A source that is playing or paused refuses a new buffer, so a voice taken from another
        // sound has to be stopped before the caller sets AL_BUFFER.
        alSourceStop(voices[chosen]);
        voiceStarts[chosen] = ++playCount;
        return voices[chosen];
    }

    ALuint bufferOf(SoundId sound) const
    {
        // 0 tells the caller to play nothing. Sounds asked for during a pause, the loop included,
        // are dropped rather than queued; otherwise they would be heard in the middle of the
        // pause.
        if (!running() || paused || !sound.valid() || size_t(sound.index) >= buffers.size()) return 0;
        return buffers[size_t(sound.index)];
    }
};

AudioEngine::AudioEngine() : state(std::make_unique<State>()) {}

// Defined here because unique_ptr needs the complete State to delete it.
AudioEngine::~AudioEngine() { shutdown(); }

bool AudioEngine::start(float volume)
{
    // Written as a negated comparison so that NaN is turned away together with zero and negative
    // volumes. A second start() changes nothing, not even the volume.
    if (state->running() || !(volume > 0.0f)) return state->running();
    {
        // Probing for a device makes ALSA and OpenAL Soft write their own complaints to standard
        // error on a machine without sound (eight lines or more). The game says it in one INFO line
        // instead; whoever sets ALSOFT_LOGLEVEL wants those lines and gets them.
        std::optional<QuietStandardError> quiet;
        // `quiet` lives to the end of this block, so the INFO line below is printed after it is
        // gone.
        if (std::getenv("ALSOFT_LOGLEVEL") == nullptr) quiet.emplace();
        state->device = alcOpenDevice(nullptr);
        // Opening can succeed with the null output, so the opened device is asked for its name;
        // the query token belongs to this extension.
        if (state->device != nullptr && alcIsExtensionPresent(nullptr, "ALC_ENUMERATE_ALL_EXT") == ALC_TRUE) {
            const ALCchar* name = alcGetString(state->device, ALC_ALL_DEVICES_SPECIFIER);
            if (name != nullptr && std::strcmp(name, kNullOutputName) == 0) {
                alcCloseDevice(state->device);
                state->device = nullptr;
            }
        }
        if (state->device != nullptr) {
            state->context = alcCreateContext(state->device, nullptr);
            // A context that cannot be made current is of no use. It goes before its device, and
            // both handles return to null so that running() stays false.
            if (state->context == nullptr || alcMakeContextCurrent(state->context) != ALC_TRUE) {
                if (state->context != nullptr) alcDestroyContext(state->context);
                state->context = nullptr;
                alcCloseDevice(state->device);
                state->device = nullptr;
            }
        }
    }
    if (!state->running()) {
        tvrReport(kPrefixInfo, "No sound device: the game runs without sound");
        return false;
    }
    state->started = State::Clock::now();

    // With the default placement (reference 2, maximum 50) a sound 10 units away plays at 2 / 10 =
    // 0.2 of its gain, and from 50 units on it stays at 2 / 50 = 0.04.
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    alListenerf(AL_GAIN, volume > 1.0f ? 1.0f : volume);
    alListener3f(AL_VELOCITY, 0.0f, 0.0f, 0.0f);
    for (int i = 0; i < kOneShotVoices; ++i) {
        ALuint voice = 0;
        alGenSources(1, &voice);
        if (alGetError() != AL_NO_ERROR) break;  // fewer voices is fine; none is handled below
        state->voices.push_back(voice);
        state->voiceStarts.push_back(0);
    }
    alGenSources(1, &state->loopVoice);
    if (alGetError() != AL_NO_ERROR) state->loopVoice = 0;
    if (state->loopVoice != 0) {
        // Position zero relative to the listener and no rolloff keep the ambience equally loud
        // wherever the player goes. These settings are made once, since startLoop() changes just
        // the buffer and the gain.
        alSourcei(state->loopVoice, AL_SOURCE_RELATIVE, AL_TRUE);
        alSource3f(state->loopVoice, AL_POSITION, 0.0f, 0.0f, 0.0f);
        alSourcef(state->loopVoice, AL_ROLLOFF_FACTOR, 0.0f);
        alSourcei(state->loopVoice, AL_LOOPING, AL_TRUE);
    }
    state->checkOpenAlError("at start-up");
    return true;
}

bool AudioEngine::isRunning() const { return state->running(); }

double AudioEngine::secondsSinceStart() const
{
    if (!state->running()) return 0.0;
    return std::chrono::duration<double>(State::Clock::now() - state->started).count();
}

SoundId AudioEngine::load(const std::string& relativePath)
{
    if (!state->running()) return {};
    // An empty path means the search found nothing; `error` then keeps its first text, while a
    // failed read replaces it.
    const std::string path = findAsset(relativePath);
    WavSound sound;
    std::string error = "not found";
    ALuint buffer = 0;
    if (!path.empty() && readWavFile(path, sound, error)) {
        alGenBuffers(1, &buffer);
        // OpenAL copies the samples, so `sound` may end with this call. The size is in bytes: one
        // second at 22050 Hz is 44100.
        alBufferData(buffer, AL_FORMAT_MONO16, sound.samples.data(), ALsizei(sound.samples.size() * sizeof(int16_t)),
                     sound.sampleRate);
        if (alGetError() != AL_NO_ERROR) {
            // The buffer may exist although its samples were refused, so it is deleted here rather
            // than left without an owner.
            if (buffer != 0) alDeleteBuffers(1, &buffer);
            buffer = 0;
            error = "OpenAL refused its samples";
        }
    }
    if (buffer == 0) {
        tvrReport(kPrefixWarning, "Sound '" + relativePath + "' stays silent: " + error);
        return {};
    }
    state->buffers.push_back(buffer);
    return SoundId{int(state->buffers.size()) - 1};
}

void AudioEngine::playAt(SoundId sound, const glm::vec3& position, const SoundPlacement& placement)
{
    const ALuint buffer = state->bufferOf(sound);
    if (buffer == 0 || state->voices.empty()) return;
    const ALuint voice = state->takeVoice();
    alSourcei(voice, AL_BUFFER, ALint(buffer));
    // Voices are shared with playAtListener(), so each setting that differs between the two is
    // written again for every sound; a leftover AL_TRUE would tie the position to the listener.
    alSourcei(voice, AL_SOURCE_RELATIVE, AL_FALSE);
    alSource3f(voice, AL_POSITION, position.x, position.y, position.z);
    alSourcef(voice, AL_GAIN, placement.gain);
    alSourcef(voice, AL_PITCH, placement.pitch);
    alSourcef(voice, AL_REFERENCE_DISTANCE, placement.referenceDistance);
    alSourcef(voice, AL_MAX_DISTANCE, placement.maxDistance);
    alSourcef(voice, AL_ROLLOFF_FACTOR, 1.0f);
    alSourcePlay(voice);
}

void AudioEngine::playAtListener(SoundId sound, float gain, float pitch)
{
    const ALuint buffer = state->bufferOf(sound);
    if (buffer == 0 || state->voices.empty()) return;
    const ALuint voice = state->takeVoice();
    alSourcei(voice, AL_BUFFER, ALint(buffer));
    alSourcei(voice, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(voice, AL_POSITION, 0.0f, 0.0f, 0.0f);
    alSourcef(voice, AL_GAIN, gain);
    alSourcef(voice, AL_PITCH, pitch);
    // Without rolloff the distance settings left by an earlier playAt() have no effect, so they
    // need no reset.
    alSourcef(voice, AL_ROLLOFF_FACTOR, 0.0f);
    alSourcePlay(voice);
}

void AudioEngine::startLoop(SoundId sound, float gain)
{
    const ALuint buffer = state->bufferOf(sound);
    if (buffer == 0 || state->loopVoice == 0) return;
    // The buffer can be exchanged only while the source is stopped.
    alSourceStop(state->loopVoice);
    alSourcei(state->loopVoice, AL_BUFFER, ALint(buffer));
    alSourcef(state->loopVoice, AL_GAIN, gain);
    alSourcePlay(state->loopVoice);
}

void AudioEngine::setListener(const glm::vec3& position, const glm::vec3& front, const glm::vec3& up)
{
    if (!state->running()) return;
    // OpenAL expects the facing direction first, then up, in one array of six.
    const ALfloat orientation[6] = {front.x, front.y, front.z, up.x, up.y, up.z};
    alListener3f(AL_POSITION, position.x, position.y, position.z);
    alListenerfv(AL_ORIENTATION, orientation);
}

void AudioEngine::setVolume(float volume)
{
    // std::clamp would pass NaN through, as its comparisons with NaN are false.
    if (!state->running() || std::isnan(volume)) return;
    alListenerf(AL_GAIN, std::clamp(volume, 0.0f, 1.0f));
}

void AudioEngine::setPaused(bool paused)
{
    // A repeated pause must not reach the code below: it would clear the list, find the voices
    // paused rather than playing, and leave nothing to resume.
    if (!state->running() || paused == state->paused) return;
    state->paused = paused;
    if (paused) {
        state->pausedVoices.clear();
        std::vector<ALuint> all = state->voices;
        if (state->loopVoice != 0) all.push_back(state->loopVoice);
        for (ALuint voice : all) {
            ALint stateOfVoice = AL_STOPPED;
            alGetSourcei(voice, AL_SOURCE_STATE, &stateOfVoice);
            // Voices that have finished are left out, because playing them again on resume would
            // restart their old sounds.
            if (stateOfVoice == AL_PLAYING) state->pausedVoices.push_back(voice);
        }
        if (!state->pausedVoices.empty())
            alSourcePausev(ALsizei(state->pausedVoices.size()), state->pausedVoices.data());
    } else {
        // Playing a paused source continues it from where it stopped, and one call resumes them
        // all together.
        if (!state->pausedVoices.empty())
            alSourcePlayv(ALsizei(state->pausedVoices.size()), state->pausedVoices.data());
        state->pausedVoices.clear();
    }
}

bool AudioEngine::isPaused() const { return state->paused; }

int AudioEngine::playingVoices() const
{
    if (!state->running()) return 0;
    int playing = 0;
    std::vector<ALuint> all = state->voices;
    if (state->loopVoice != 0) all.push_back(state->loopVoice);
    for (ALuint voice : all) {
        ALint stateOfVoice = AL_STOPPED;
        alGetSourcei(voice, AL_SOURCE_STATE, &stateOfVoice);
        playing += stateOfVoice == AL_PLAYING ? 1 : 0;
    }
    return playing;
}

void AudioEngine::shutdown()
{
    State& s = *state;
    // Makes a second call harmless, such as the destructor's after an explicit shutdown().
    if (!s.running()) return;
    // Voices first (they hold the buffers), then the buffers, then the context and the device.
    std::vector<ALuint> all = s.voices;
    if (s.loopVoice != 0) all.push_back(s.loopVoice);
    if (!all.empty()) {
        alSourceStopv(ALsizei(all.size()), all.data());
        for (ALuint voice : all) alSourcei(voice, AL_BUFFER, 0);
        alDeleteSources(ALsizei(all.size()), all.data());
    }
    s.voices.clear();
    s.voiceStarts.clear();
    s.loopVoice = 0;
    s.pausedVoices.clear();
    if (!s.buffers.empty()) alDeleteBuffers(ALsizei(s.buffers.size()), s.buffers.data());
    s.buffers.clear();
    // The last moment an error can be read: without a current context alGetError itself fails.
    s.checkOpenAlError("at shutdown");
    // A context has to be released as the current one before it is destroyed, and destroyed before
    // its device is closed.
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(s.context);
    s.context = nullptr;
    alcCloseDevice(s.device);
    s.device = nullptr;
    // A pause left standing would make bufferOf() silence every sound after a later start().
    s.paused = false;
}

bool AudioEngine::sawOpenAlError() const { return state->openAlError; }
