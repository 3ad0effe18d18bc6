// Start-up cost of the models: the farm alone, and all three as the game loads them (farm and
// squirrel into one ModelData, the chicken into another). Run from the build tree so the asset
// search finds assets/ at the repository root; the median of the repetitions is the figure.
#include <cstdio>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "model/ModelLoader.h"

namespace {

bool loadInto(ModelData& model, const char* path, std::vector<GeometryData>& geometries,
              std::vector<TextureData>& textures)
{
    return loadModel(model, path, geometries, textures);
}

void BM_LoadFarm(benchmark::State& state)
{
    size_t vertices = 0;
    for (auto _ : state) {
        ModelData model;
        std::vector<GeometryData> geometries;
        std::vector<TextureData> textures;
        if (!loadInto(model, "assets/models/FARM0306.glb", geometries, textures)) {
            state.SkipWithError("assets/models/FARM0306.glb did not load");
            return;
        }
        vertices = 0;
        for (const GeometryData& g : geometries) vertices += g.positions.size();
        benchmark::DoNotOptimize(geometries.data());
    }
    state.counters["vertices"] = static_cast<double>(vertices);
}

void BM_LoadAllThreeModels(benchmark::State& state)
{
    for (auto _ : state) {
        ModelData farmAndSquirrel, chicken;
        std::vector<GeometryData> staticGeometries, chickenGeometries;
        std::vector<TextureData> staticTextures, chickenTextures;
        const bool ok = loadInto(farmAndSquirrel, "assets/models/FARM0306.glb", staticGeometries, staticTextures) &&
                        loadInto(farmAndSquirrel, "assets/models/squirrel.glb", staticGeometries, staticTextures) &&
                        loadInto(chicken, "assets/models/chicken_walkcycle.glb", chickenGeometries, chickenTextures);
        if (!ok) {
            state.SkipWithError("a model did not load");
            return;
        }
        benchmark::DoNotOptimize(staticGeometries.data());
        benchmark::DoNotOptimize(chickenGeometries.data());
    }
}

}  // namespace

BENCHMARK(BM_LoadFarm)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_LoadAllThreeModels)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);

BENCHMARK_MAIN();
