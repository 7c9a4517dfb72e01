// The terrain's per-frame update on the large sample level as the camera flies a fixed
// path: from the player start up the valley, across the village and out past the field's
// re-centring distance (so two rebuilds of the height field are part of the path), then
// back. Reports the time per update and the fans the far frustum lets through.
#include <GL/gl.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "bench_support.h"
#include "gl/headless_gl.h"
#include "levelfiles/level_files.h"
#include "render/camera.h"
#include "render/level_load.h"
#include "render/render_state.h"
#include "render/scene_frame.h"
#include "render/terrain/terrain_quadtree.h"
#include "render/terrain/terrain_update.h"
#include "sample/sample_level.h"

namespace {

constexpr int kSteps = 400;

bool LevelReady() {
    return LoadHeadlessSampleLevel("terrain").loaded;
}

// Step k of the path: 400 steps out and back along a bent line, 20 units above the ground.
void PlaceCamera(int k) {
    const float s = static_cast<float>(k % kSteps) / kSteps;
    const float u = s < 0.5f ? 2.0f * s : 2.0f * (1.0f - s);  // out, then back
    Camera& c = GetCamera();
    c.position = {-4.0f + 900.0f * u * u, -600.0f + 1400.0f * u, 25.0f};
    c.yaw = 30.0f * std::sin(6.0f * u);
    c.pitch = 10.0f;
}

void BM_TerrainUpdateAlongPath(benchmark::State& state) {
    if (!LevelReady()) {
        state.SkipWithError("no GL context or the sample level did not load");
        return;
    }
    int k = 0;
    double fans = 0.0;
    int64_t frames = 0;
    for (auto _ : state) {
        PlaceCamera(k++);
        RebuildFrustums();
        TerrainUpdate();
        state.PauseTiming();
        fans += CountVisibleTerrainFans();
        ++frames;
        state.ResumeTiming();
    }
    glFinish();
    state.counters["fans_per_frame"] = frames ? fans / static_cast<double>(frames) : 0.0;
}
BENCHMARK(BM_TerrainUpdateAlongPath)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(kSteps * 2)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
