#pragma once
// A small world for physics tests: flat ground, optional obstacles, boxes as animals, scripted
// keys and clock, a fixed time step and a fixed spawn seed. No GPU: uploads are counted, not made.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

#include <GLFW/glfw3.h>
#include <glm/glm.hpp>

#include "camera/CustomCamera.h"
#include "physics/PhysicsEngine.h"
#include "platform/Seams.h"

namespace physics_test {

// Actor poses map model (x, y, z) to world (z, −y, x); the map is its own inverse, so tests build
// static obstacles in world coordinates and convert them back.
inline glm::vec3 worldToModel(const glm::vec3& w) { return glm::vec3(w.z, -w.y, w.x); }

// A quad from four corners given in world coordinates (two triangles).
inline void appendQuad(GeometryData& mesh, glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d)
{
    const auto base = static_cast<uint32_t>(mesh.positions.size());
    for (const glm::vec3& corner : {a, b, c, d}) mesh.positions.push_back(worldToModel(corner));
    for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) mesh.indices.push_back(base + i);
}

// Appends another mesh's triangles (several obstacles in one body).
inline void appendMesh(GeometryData& mesh, const GeometryData& part)
{
    const auto base = static_cast<uint32_t>(mesh.positions.size());
    mesh.positions.insert(mesh.positions.end(), part.positions.begin(), part.positions.end());
    for (uint32_t i : part.indices) mesh.indices.push_back(base + i);
}

// Flat ground at world y = 0 over |x|, |z| <= halfSize, in cells so no triangle is huge.
inline GeometryData groundMesh(float halfSize = 40.0f, int cells = 8)
{
    GeometryData mesh;
    const float size = 2.0f * halfSize / float(cells);
    for (int i = 0; i < cells; ++i)
        for (int k = 0; k < cells; ++k) {
            const float x = -halfSize + size * float(i), z = -halfSize + size * float(k);
            appendQuad(mesh, {x, 0, z}, {x + size, 0, z}, {x + size, 0, z + size}, {x, 0, z + size});
        }
    return mesh;
}

// An axis-aligned box in world coordinates (12 triangles).
inline GeometryData worldBox(glm::vec3 low, glm::vec3 high)
{
    GeometryData mesh;
    for (int corner = 0; corner < 8; ++corner)
        mesh.positions.push_back(worldToModel(
            glm::vec3(corner & 1 ? high.x : low.x, corner & 2 ? high.y : low.y, corner & 4 ? high.z : low.z)));
    const uint32_t faces[6][4] = {{0, 2, 6, 4}, {1, 5, 7, 3}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 6, 7, 5}};
    for (const auto& f : faces)
        for (uint32_t i : {f[0], f[1], f[2], f[0], f[2], f[3]}) mesh.indices.push_back(i);
    return mesh;
}

// A cube centred on the model origin: an animal's hull.
inline GeometryData animalBox(float halfSize = 0.25f) { return worldBox(glm::vec3(-halfSize), glm::vec3(halfSize)); }

// Records every pen event before the engine acts on it.
struct RecordingPhysicsEngine : PhysicsEngine {
    struct Event {
        btRigidBody* body;
        TriggerStatus status;
        const void* name;  // the body's name when the event came
    };
    std::vector<Event> events;
    void onTrigger(const TriggerPair* pairs, size_t count) override
    {
        for (size_t i = 0; i < count; ++i)
            events.push_back({pairs[i].otherActor, pairs[i].status, pairs[i].otherActor->getUserPointer()});
        PhysicsEngine::onTrigger(pairs, count);
    }
};

struct PhysicsTestWorld : ::testing::Test {
    static constexpr float kDt = 1.0f / 60.0f;

    RecordingPhysicsEngine engine;
    CustomCamera camera{glm::vec3(0.0f)};
    std::set<int> keys;  // GLFW key codes held this frame
    double now = 100.0;
    seams::ScopedClockSource clock{[this]() { return now; }};
    int uploads = 0;
    std::vector<GeometryBuffers> destroyed;

    PhysicsTestWorld()
    {
        engine.uploadGeometry = [this](const GeometryData&) {
            GeometryBuffers buffers;
            buffers.indexCount = static_cast<uint64_t>(++uploads);
            return buffers;
        };
        engine.destroyGeometry = [this](const GeometryBuffers& buffers) { destroyed.push_back(buffers); };
        engine.reseedSpawnGenerator(1234u);
        // Looking along +x: yaw 0, pitch 0.
        camera.yaw = 0.0f;
        camera.pitch = 0.0f;
        camera.recomputeBasis();
    }

    btRigidBody* addStatic(const GeometryData& mesh)
    {
        std::vector<MeshRecord> records = engine.createModelActors({mesh}, false, false, 0.1f, glm::vec3(0), kNameFarm);
        return records.front().actor;
    }
    btRigidBody* addGround() { return addStatic(groundMesh()); }
    btRigidBody* addAnimal(const char* name, glm::vec3 position, float halfSize = 0.25f)
    {
        std::vector<MeshRecord> records =
            engine.createModelActors({animalBox(halfSize)}, true, true, 0.1f, position, name);
        return records.front().actor;
    }

    // The keys of `keys` as the game reads them once per frame.
    InputSnapshot heldKeys() const
    {
        const auto held = [this](int key) { return keys.count(key) != 0; };
        InputSnapshot input;
        input.forward = held(GLFW_KEY_W);
        input.back = held(GLFW_KEY_S);
        input.left = held(GLFW_KEY_A);
        input.right = held(GLFW_KEY_D);
        input.sprint = held(GLFW_KEY_LEFT_SHIFT);
        input.jump = held(GLFW_KEY_SPACE);
        input.pick = held(GLFW_KEY_E);
        input.restart = held(GLFW_KEY_R);
        return input;
    }
    // One frame as the game runs it: physics, then the camera to the player's eye.
    void frame(float dt = kDt)
    {
        engine.update(dt, camera, heldKeys());
        now += dt;
        camera.position = glm::vec3(engine.controller->footPosition() + glm::dvec3(0.0, 0.7, 0.0));
    }
    void run(float seconds, float dt = kDt)
    {
        const int frames = static_cast<int>(seconds / dt + 0.5f);
        for (int i = 0; i < frames; ++i) frame(dt);
    }
    void placePlayerFoot(glm::dvec3 foot)
    {
        engine.controller->setFootPosition(foot);
        camera.position = glm::vec3(foot + glm::dvec3(0.0, 0.7, 0.0));
    }
    // Puts a body (whose hull is centred on its mesh origin) at `position`, at rest.
    static void teleport(btRigidBody* body, glm::vec3 position)
    {
        btTransform pose = body->getWorldTransform();
        pose.setOrigin(btVector3(position.x, position.y, position.z));
        body->setWorldTransform(pose);
        body->setInterpolationWorldTransform(pose);
        body->getMotionState()->setWorldTransform(pose);
        body->setLinearVelocity(btVector3(0, 0, 0));
        body->setAngularVelocity(btVector3(0, 0, 0));
        body->activate(true);
    }
    void lookAt(glm::vec3 target) { camera.front = glm::normalize(target - camera.position); }
    // E down for one frame, then up for one.
    void pressE()
    {
        keys.insert(GLFW_KEY_E);
        frame();
        keys.erase(GLFW_KEY_E);
        frame();
    }
    static glm::vec3 origin(const glm::mat4& m) { return glm::vec3(m[3]); }
    glm::vec3 actorPosition(btRigidBody* actor) { return origin(engine.syncMeshTransform(actor)); }
};

}  // namespace physics_test
