// Ground texture baking on the large sample level: the cost of one bake (with and without
// terrain shadows) near the player start, and the terrain update along a flight path with
// the ground textures against the same path drawn untextured (the ratio is printed).
#include <GL/gl.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>

#include "bench_support.h"
#include "gl/headless_gl.h"
#include "gl/pbuffer.h"
#include "levelfiles/level_files.h"
#include "render/camera.h"
#include "render/level_load.h"
#include "render/offscreen.h"
#include "render/scene_frame.h"
#include "render/terrain/terrain_quadtree.h"
#include "render/terrain/terrain_texture.h"
#include "render/terrain/terrain_texture_pool.h"
#include "render/terrain/terrain_update.h"
#include "sample/sample_level.h"
#include "scene/view_settings.h"

namespace {

// Loaded once; the bake also needs the off-screen target.
bool LevelReady() {
    static const bool ready =
        LoadHeadlessSampleLevel("bake").loaded && GetOffscreenState().usePBuffer;
    return ready;
}

// One bake of a 32-unit node in front of the camera, as the terrain update does it.
void BM_BakeOneTexture(benchmark::State& state) {
    if (!LevelReady()) {
        state.SkipWithError("no GL context, no off-screen target or the level did not load");
        return;
    }
    GetViewSettings().terrainShadows = state.range(0) != 0;
    RebuildFrustums();
    const Vec3 eye = GetCamera().position;
    TerrainNode node;
    node.x0 = std::floor(eye.x / 32.0f) * 32.0f;
    node.y0 = std::floor(eye.y / 32.0f) * 32.0f + 32.0f;
    node.x1 = node.x0 + 32.0f;
    node.y1 = node.y0 + 32.0f;
    node.level = 8;
    ComputeNodeBounds(node);
    node.texture = AcquireTerrainTexture();
    GetPBuffer().MakeCurrent();
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glEnable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    ApplyTerrainShadowSetting();
    for (auto _ : state) {
        GetTerrainTextureState().bakesThisFrame = 0;
        node.textureDirty = 1;
        BakeTerrainTexture(node);
        glFinish();
    }
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    MakeWindowCurrent();
    ReleaseTerrainTexture(node.texture);
    state.counters["shadows_applied"] = GetTerrainTextureState().shadowsApplied ? 1 : 0;
}
BENCHMARK(BM_BakeOneTexture)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr int kSteps = 200;

void PlaceCamera(int k) {
    const float s = static_cast<float>(k % kSteps) / kSteps;
    const float u = s < 0.5f ? 2.0f * s : 2.0f * (1.0f - s);  // out, then back
    Camera& c = GetCamera();
    c.position = {-4.0f + 300.0f * u, -216.0f + 500.0f * u, 25.0f};
}

// Seconds for the whole path, from a fresh quadtree.
double FlyPath() {
    CreateTerrainRoot();
    const auto start = std::chrono::steady_clock::now();
    for (int k = 0; k < kSteps; ++k) {
        PlaceCamera(k);
        RebuildFrustums();
        TerrainUpdate();
    }
    glFinish();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_TerrainUpdateTexturedOverPlain(benchmark::State& state) {
    if (!LevelReady()) {
        state.SkipWithError("no GL context, no off-screen target or the level did not load");
        return;
    }
    GetViewSettings().terrainShadows = true;
    double plain = 0.0, textured = 0.0;
    for (auto _ : state) {
        SetTerrainTextureUpdate(nullptr);
        plain += FlyPath();
        InstallTerrainTextures();
        textured += FlyPath();
    }
    const double frames = static_cast<double>(state.iterations()) * kSteps;
    state.counters["plain_ms_per_frame"] = 1000.0 * plain / frames;
    state.counters["textured_ms_per_frame"] = 1000.0 * textured / frames;
    state.counters["textured_over_plain"] = plain > 0.0 ? textured / plain : 0.0;
    state.counters["pool_textures"] = static_cast<double>(GetTerrainTexturePool().all.size());
}
BENCHMARK(BM_TerrainUpdateTexturedOverPlain)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
