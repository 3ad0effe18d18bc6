// Cost of one physics update (keys, player, squirrels, one step, pen events) on a farm-like
// scene: a rolling static ground of a few thousand triangles with a few buildings, and a growing
// number of animals spawned as the game spawns them (five chickens to one squirrel): just landed,
// and once the crowd has come to rest.
//
//   bench/run_benchmarks.sh (or build/bench/physics/bench_physics --benchmark_repetitions=5
//   --benchmark_report_aggregates_only=true)
#include <benchmark/benchmark.h>

#include <algorithm>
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

// The farm and `animals` animals spawned on it, five chickens to one squirrel, after `settle`
// seconds of updates with the player walking forward.
struct Farm {
    std::unique_ptr<PhysicsEngine> engine = std::make_unique<PhysicsEngine>();
    std::vector<MeshRecord> records;
    std::vector<btRigidBody*> animals;
    CustomCamera camera{glm::vec3(0.0f)};
    InputSnapshot input;

    Farm(int count, float settle)
    {
        engine->uploadGeometry = [](const GeometryData&) { return GeometryBuffers{}; };
        engine->destroyGeometry = [](const GeometryBuffers&) {};
        engine->reseedSpawnGenerator(42u);
        input.forward = true;
        records = engine->createModelActors({farmGround(), box({10, -4, 10}, {16, 0, 18}),
                                             box({-20, -3, 30}, {-12, 0, 34}), box({30, -6, -25}, {36, 0, -18})},
                                            false, false, 0.1f, glm::vec3(0), kNameFarm);
        const GeometryData hull = chickenHull();
        for (int i = 0; i < count; ++i) {
            const char* name = (i % 6 == 5) ? kNameSquirrel : kNameChicken;
            for (MeshRecord& r : engine->createModelActors({hull}, true, true, 0.1f, glm::vec3(0, 10, 0), name)) {
                engine->respawnActor(r.actor);
                records.push_back(r);
                animals.push_back(r.actor);
            }
        }
        camera.yaw = 30.0f;
        camera.recomputeBasis();
        for (int i = 0; i < static_cast<int>(settle / kDt); ++i) update();
    }
    ~Farm()
    {
        for (MeshRecord& r : records) engine->releaseMeshActor(r);
    }
    void update()
    {
        engine->update(kDt, camera, input);
        camera.position = glm::vec3(engine->controller->footPosition()) + glm::vec3(0, 0.7f, 0);
    }
    static constexpr float kDt = 1.0f / 60.0f;
};

void BM_PhysicsUpdate(benchmark::State& state)
{
    // Two seconds: the animals have landed, and they sleep once they have rested as long again,
    // so the timed updates begin with the whole crowd awake.
    Farm farm(static_cast<int>(state.range(0)), 2.0f);
    for (auto _ : state) farm.update();
    state.counters["animals"] = static_cast<double>(farm.animals.size());
    state.counters["inPen"] = static_cast<double>(farm.engine->chickensInPen.size());
}

// The same crowd once it has come to rest: every chicken asleep, the squirrels walking.
void BM_PhysicsUpdateAtRest(benchmark::State& state)
{
    Farm farm(static_cast<int>(state.range(0)), 6.0f);
    for (auto _ : state) farm.update();
    state.counters["animals"] = static_cast<double>(farm.animals.size());
    state.counters["asleep"] = static_cast<double>(
        std::count_if(farm.animals.begin(), farm.animals.end(), [](btRigidBody* b) { return !b->isActive(); }));
}

// The default scene has 4 static and 1 animated chicken and 1 squirrel.
BENCHMARK(BM_PhysicsUpdate)->Arg(6)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PhysicsUpdateAtRest)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
