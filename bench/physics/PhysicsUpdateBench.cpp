// Cost of one physics update (keys, player, squirrels, one step, pen events) on a farm-like
// scene: a rolling static ground of a few thousand triangles with a few buildings, and a growing
// number of animals spawned as the game spawns them (five chickens to one squirrel).
//
//   bench/run_benchmarks.sh (or build/bench/physics/bench_physics --benchmark_repetitions=5
//   --benchmark_report_aggregates_only=true)
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "camera/CustomCamera.h"
#include "physics/PhysicsEngine.h"

namespace {

glm::vec3 worldToModel(const glm::vec3& w) { return glm::vec3(w.z, -w.y, w.x); }

// A 160 × 160 rolling field of 50 × 50 cells, 3.2 units each (5000 triangles; 20000 would be too
// fine for the farm) with gentle bumps, plus a few box buildings.
GeometryData farmGround()
{
    GeometryData mesh;
    constexpr int cells = 50;
    constexpr float half = 80.0f, size = 2.0f * half / cells;
    for (int i = 0; i <= cells; ++i)
        for (int k = 0; k <= cells; ++k) {
            const float x = -half + size * float(i), z = -half + size * float(k);
            const float y = -0.3f * std::sin(x * 0.15f) * std::cos(z * 0.12f);
            mesh.positions.push_back(worldToModel({x, y, z}));
        }
    for (int i = 0; i < cells; ++i)
        for (int k = 0; k < cells; ++k) {
            const uint32_t a = uint32_t(i * (cells + 1) + k), b = a + 1, c = a + cells + 1, d = c + 1;
            for (uint32_t index : {a, c, d, a, d, b}) mesh.indices.push_back(index);
        }
    return mesh;
}

GeometryData box(glm::vec3 low, glm::vec3 high)
{
    GeometryData mesh;
    for (int corner = 0; corner < 8; ++corner)
        mesh.positions.push_back(
            worldToModel({corner & 1 ? high.x : low.x, corner & 2 ? high.y : low.y, corner & 4 ? high.z : low.z}));
    const uint32_t faces[6][4] = {{0, 2, 6, 4}, {1, 5, 7, 3}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 6, 7, 5}};
    for (const auto& f : faces)
        for (uint32_t i : {f[0], f[1], f[2], f[0], f[2], f[3]}) mesh.indices.push_back(i);
    return mesh;
}

// A rough chicken: 40 points on an egg, so the hull has a realistic number of faces.
GeometryData chickenHull()
{
    GeometryData mesh;
    for (int i = 0; i < 40; ++i) {
        const float t = float(i) + 0.5f;
        const float polar = std::acos(1.0f - 2.0f * t / 40.0f), azimuth = 2.399963f * t;
        mesh.positions.push_back({0.2f * std::sin(polar) * std::cos(azimuth), 0.25f + 0.25f * std::cos(polar),
                                  0.3f * std::sin(polar) * std::sin(azimuth)});
    }
    return mesh;
}

void BM_PhysicsUpdate(benchmark::State& state)
{
    const int animals = static_cast<int>(state.range(0));
    auto engine = std::make_unique<PhysicsEngine>();
    engine->uploadGeometry = [](const GeometryData&) { return GeometryBuffers{}; };
    engine->destroyGeometry = [](const GeometryBuffers&) {};
    engine->reseedSpawnGenerator(42u);
    // The player walks forward the whole time.
    InputSnapshot input;
    input.forward = true;

    std::vector<MeshRecord> records =
        engine->createModelActors({farmGround(), box({10, -4, 10}, {16, 0, 18}), box({-20, -3, 30}, {-12, 0, 34}),
                                   box({30, -6, -25}, {36, 0, -18})},
                                  false, false, 0.1f, glm::vec3(0), kNameFarm);
    const GeometryData hull = chickenHull();
    for (int i = 0; i < animals; ++i) {
        const char* name = (i % 6 == 5) ? kNameSquirrel : kNameChicken;
        for (MeshRecord& r : engine->createModelActors({hull}, true, true, 0.1f, glm::vec3(0, 10, 0), name)) {
            engine->respawnActor(r.actor);
            records.push_back(r);
        }
    }
    CustomCamera camera(glm::vec3(0.0f));
    camera.yaw = 30.0f;
    camera.recomputeBasis();
    constexpr float dt = 1.0f / 60.0f;
    // Let the animals land first: the game spends nearly all its time with them on the ground.
    for (int i = 0; i < 120; ++i) engine->update(dt, camera, input);

    for (auto _ : state) {
        engine->update(dt, camera, input);
        camera.position = glm::vec3(engine->controller->footPosition()) + glm::vec3(0, 0.7f, 0);
    }
    state.counters["animals"] = animals;
    state.counters["inPen"] = static_cast<double>(engine->chickensInPen.size());
    for (MeshRecord& r : records) engine->releaseMeshActor(r);
}

// The default scene has 4 static and 1 animated chicken and 1 squirrel.
BENCHMARK(BM_PhysicsUpdate)->Arg(6)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
