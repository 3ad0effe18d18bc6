/*
 * Turns the state of each frame into sound. The player's and the round's cues come from decideCues
 * and play at the listener, while the animals' calls run on their own timers and play from their
 * bodies. Everything shares one file-level state: startGameSounds fills it, playFrameSounds
 * advances it once a frame, and stopGameSounds shuts the engine down, drops the animals and writes
 * the log. The animals hold plain pointers to physics bodies, so those bodies must live for as
 * long as frames are played.
 */
#include "app/game/GameSounds.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include <tavrin/Report.h>

#include "app/game/SoundCues.h"
#include "audio/AudioEngine.h"
#include "camera/CustomCamera.h"
#include "physics/PhysicsEngine.h"
#include "render/ModelInstance.h"

namespace {

// File and log name of each cue, in CueKind order.
constexpr std::array<const char*, kCueKindCount> kCueSounds = {
    "footstep_grass", "footstep_wood", "jump", "land", "pick_up", "drop", "chicken_counted", "tick", "win", "lose",
};

constexpr float kAmbienceGain = 0.45f;
constexpr SoundPlacement kCluckPlacement{0.8f, 1.0f, 2.0f, 40.0f};
// The squirrel is the threat: it carries further, so the player hears where it comes from.
constexpr SoundPlacement kChatterPlacement{0.9f, 1.0f, 4.0f, 80.0f};

struct Animal {
    // Not owned. Its transform places the call, and comparing it with carriedActor tells whether
    // the animal is being carried.
    btRigidBody* body = nullptr;
    bool squirrel = false;
    AnimalVoice voice;
};

// With HENWARDEN_SOUND_LOG=<file>, every sound started is written there at shutdown as
// "<frame> <seconds since the device opened> <name>", so tests can find it in a recording.
struct LogEntry {
    int64_t frame = 0;
    double seconds = 0.0;
    const char* name = "";
};

struct GameSounds {
    AudioEngine engine;
    // Indexed by CueKind, like kCueSounds.
    std::array<SoundId, kCueKindCount> cueSounds;
    SoundId cluck, chatter, ambience;
    std::vector<Animal> animals;
    CueState cueState;
    std::vector<SoundCue> cues;  // reused every frame
    SoundRandom random;
    // The newest jump already turned into a cue; a different last entry in jumpTimes means a new
    // jump.
    double lastJumpTime = -1.0;
    int64_t frame = 0;
    std::string logPath;
    std::vector<LogEntry> log;
};

GameSounds sounds;

void logSound(const char* name)
{
    if (sounds.logPath.empty()) return;
    sounds.log.push_back({sounds.frame, sounds.engine.secondsSinceStart(), name});
}

void writeLog()
{
    if (sounds.logPath.empty()) return;
    std::ofstream out(sounds.logPath, std::ios::trunc);
    for (const LogEntry& entry : sounds.log) out << entry.frame << ' ' << entry.seconds << ' ' << entry.name << '\n';
    // One check after the loop also catches a file that never opened.
    if (!out) tvrReport(kPrefixWarning, "Could not write the sound log to '" + sounds.logPath + "'");
}

void addAnimals(const std::vector<ModelInstance>& instances)
{
    for (const ModelInstance& instance : instances) {
        const AnimalCall call = objectKind(instance.name).call;
        const bool squirrel = call == AnimalCall::Squirrel;
        // An animal whose geometry could not become a body has nowhere to call from.
        if (call == AnimalCall::None || instance.meshes.empty() || instance.meshes.front().actor == nullptr) continue;
        const CallInterval& interval = squirrel ? kSquirrelCalls : kChickenCalls;
        // A random first delay for each animal keeps them from all calling at once when the game
        // starts.
        sounds.animals.push_back({instance.meshes.front().actor, squirrel, firstAnimalVoice(interval, sounds.random)});
    }
}

FrameFacts readFrameFacts(float dt, const RoundStepResult& round)
{
    FrameFacts facts;
    facts.dt = dt;
    facts.round = round;
    facts.carrying = physicsEngine.carriedActor != nullptr;
    facts.collected = static_cast<int>(physicsEngine.chickensInPen.size());
    // Without a controller the sole and the grounded flag keep their defaults.
    if (const CharacterController* player = physicsEngine.controller.get()) {
        const CharacterControllerDesc& desc = player->desc();
        const glm::dvec3 centre = player->position();
        // World y grows downwards, so the sole has a larger y than the centre. With the centre at
        // -1.0, a height of 1.0 and a radius of 0.25, the sole is at -1.0 + 0.5 + 0.25 = -0.25.
        facts.sole = glm::vec3(centre.x, centre.y + desc.height * 0.5 + desc.radius, centre.z);
        facts.grounded = player->isGrounded();
    }
    // A jump that happened leaves its time behind; a refused one (too soon) does not.
    if (!physicsEngine.jumpTimes.empty() && physicsEngine.jumpTimes.back() != sounds.lastJumpTime) {
        sounds.lastJumpTime = physicsEngine.jumpTimes.back();
        facts.jumped = true;
    }
    return facts;
}

void playAnimalCalls(float dt)
{
    for (Animal& animal : sounds.animals) {
        // carriedActor is null while the hands are empty; addAnimals admits no null body, so that
        // never matches.
        const bool carried = animal.body == physicsEngine.carriedActor;
        // The interval is chosen anew every frame. stepAnimalVoice caps the remaining wait at the
        // interval's longest, so a change of interval acts on a wait already running.
        const CallInterval& interval =
            animal.squirrel ? kSquirrelCalls : (carried ? kCarriedChickenCalls : kChickenCalls);
        if (!stepAnimalVoice(animal.voice, dt, interval, sounds.random)) continue;
        const btVector3& p = animal.body->getWorldTransform().getOrigin();
        SoundPlacement placement = animal.squirrel ? kChatterPlacement : kCluckPlacement;
        // A slightly different pitch each time keeps one recording from sounding mechanical.
        placement.pitch = sounds.random.range(0.9f, 1.15f);
        sounds.engine.playAt(animal.squirrel ? sounds.chatter : sounds.cluck, glm::vec3(p.x(), p.y(), p.z()),
                             placement);
        logSound(animal.squirrel ? "squirrel_chatter" : "cluck");
    }
}

}  // namespace

void startGameSounds(float volume, const std::vector<ModelInstance>& staticInstances,
                     const std::vector<ModelInstance>& animatedInstances)
{
    // Read before the device is opened, so a run without sound still writes its log file, with no
    // entries.
    if (const char* path = std::getenv("HENWARDEN_SOUND_LOG"); path != nullptr && *path != '\0') {
        sounds.logPath = path;
        sounds.log.reserve(4096);
    }
    // After a failed start no animals are added and playFrameSounds only counts frames.
    if (!sounds.engine.start(volume)) return;
    for (int i = 0; i < kCueKindCount; ++i)
        sounds.cueSounds[size_t(i)] =
            sounds.engine.load(std::string("assets/sounds/") + kCueSounds[size_t(i)] + ".wav");
    sounds.cluck = sounds.engine.load("assets/sounds/cluck.wav");
    sounds.chatter = sounds.engine.load("assets/sounds/squirrel_chatter.wav");
    sounds.ambience = sounds.engine.load("assets/sounds/farm_ambience.wav");
    addAnimals(staticInstances);
    addAnimals(animatedInstances);
    sounds.cues.reserve(16);
    sounds.engine.startLoop(sounds.ambience, kAmbienceGain);
}

void playFrameSounds(float dt, const RoundStepResult& round)
{
    if (sounds.engine.isRunning()) {
        const ListenerPose ear = listenerFor(camera);
        sounds.engine.setListener(ear.position, ear.front, ear.up);
        // Must run once per frame: it compares with the state left by the previous call, and it
        // empties the cue list itself before filling it.
        decideCues(sounds.cueState, readFrameFacts(dt, round), sounds.random, sounds.cues);
        for (const SoundCue& cue : sounds.cues) {
            sounds.engine.playAtListener(sounds.cueSounds[size_t(cue.kind)], cue.gain, cue.pitch);
            logSound(kCueSounds[size_t(cue.kind)]);
        }
        playAnimalCalls(dt);
    }
    // Counted even without a running engine, so the log's numbers stay in step with the calls.
    ++sounds.frame;
}

void setGameVolume(float volume) { sounds.engine.setVolume(volume); }

void pauseGameSounds(bool paused) { sounds.engine.setPaused(paused); }

void stopGameSounds()
{
    sounds.engine.shutdown();
    sounds.animals.clear();
    writeLog();
}
