// The seconds a user waits after a level load, on the large sample level: the load as the
// window runs it (the level's files, then what it prepares for the first view), then the
// first 60 frames of 800 x 600 (or full-screen 1920 x 1080) at the player start, each timed
// to its end. Prints the slowest frame over a settled one (the median of the last 20) and
// the time from the load's end to the end of the first settled frame (the first within 1.5
// settled ones) over the load's own time, how many ground textures each frame baked, how
// many of the level's textures were uploaded before the first frame and after the 60, and
// what baking the first view's ground textures again takes once their objects' textures are
// uploaded. Last, how many frames it took until no bake waited (their bakes and uploads
// share the frames' bake time) and a frame after that.
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "bench_support.h"
#include "gl/glh_extensions.h"
#include "gl/headless_gl.h"
#include "gl/pbuffer.h"
#include "levelfiles/texture_cache.h"
#include "render/camera.h"
#include "render/level_load.h"
#include "render/render_state.h"
#include "render/scene_frame.h"
#include "render/terrain/terrain_texture.h"
#include "render/terrain/terrain_update.h"

namespace {

constexpr int kFrames = 60;
constexpr int kSettledFrames = 20;
constexpr int kMaxBakeFrames = 2000;

// The level's colour textures the driver holds so far.
int UploadedTextures() {
    int count = 0;
    for (const auto& [index, texture] : GetTextureCache())
        count += texture->glName != 0 ? 1 : 0;
    return count;
}

double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void BM_FramesAfterLoad(benchmark::State& state) {
    static HeadlessGl gl(64, 64);  // kept to the end: the level's GL objects live in it
    if (!gl.Ok()) {
        state.SkipWithError("no GL context");
        return;
    }
    std::string error;
    if (!WriteLargeSample("frames", &error)) {
        state.SkipWithError(("cannot write the sample level: " + error).c_str());
        return;
    }
    // The window's picture: a colour and depth target of its size in the load's context.
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    if (!HasExtensions(" GL_EXT_framebuffer_object ")) {
        state.SkipWithError("no framebuffer objects");
        return;
    }
    PBuffer target(width, height, PBuffer::kDepth);
    target.Initialize(true);
    StoreViewportSize(width, height);

    for (auto _ : state) {
        const double start = Now();
        if (!InitModels()) {
            state.SkipWithError("the level did not load");
            return;
        }
        const double loaded = Now();
        PrepareFirstView();
        glFinish();
        const double prepared = Now();
        const int uploadedFirst = UploadedTextures();
        std::vector<double> frames;
        std::vector<int> bakes;
        for (int k = 0; k < kFrames; ++k) {
            const double t0 = Now();
            GetRenderState().frameClock = t0 - start;
            DrawLevelFrame(width, height, target.framebuffer);
            glFinish();
            frames.push_back(Now() - t0);
            bakes.push_back(GetTerrainTextureState().bakesThisFrame);
        }
        std::vector<double> last(frames.end() - kSettledFrames, frames.end());
        std::nth_element(last.begin(), last.begin() + kSettledFrames / 2, last.end());
        const double settled = last[kSettledFrames / 2];
        int firstSettled = 0;
        while (firstSettled < kFrames - 1 && frames[static_cast<size_t>(firstSettled)] > 1.5 * settled)
            ++firstSettled;
        double untilSettled = prepared - loaded;
        for (int k = 0; k <= firstSettled; ++k)
            untilSettled += frames[static_cast<size_t>(k)];
        const double slowest = *std::max_element(frames.begin(), frames.end());
        state.counters["load_ms"] = 1000.0 * (loaded - start);
        state.counters["prepare_ms"] = 1000.0 * (prepared - loaded);
        state.counters["settled_frame_ms"] = 1000.0 * settled;
        state.counters["uploads_before_first_frame"] = uploadedFirst;
        state.counters["uploads_after_frames"] = UploadedTextures();
        state.counters["first_frame_ms"] = 1000.0 * frames.front();
        state.counters["first_settled_frame"] = firstSettled + 1;
        state.counters["slowest_over_settled"] = slowest / settled;
        state.counters["until_settled_over_load"] = untilSettled / (loaded - start);
        std::printf("frames after the load (ms):");
        for (double f : frames)
            std::printf(" %.0f", 1000.0 * f);
        std::printf("\nground textures baked in each:");
        for (int b : bakes)
            std::printf(" %d", b);
        std::printf("\n");
        // Then on until the ground behind the camera is baked too (its bakes and uploads
        // share the frames' bake time), and a quiet frame without any.
        int bakeFrames = kFrames;
        while (TerrainBakesWaiting() && bakeFrames < kMaxBakeFrames) {
            DrawLevelFrame(width, height, target.framebuffer);
            ++bakeFrames;
        }
        std::vector<double> quiet;
        for (int k = 0; k < kSettledFrames; ++k) {
            const double t0 = Now();
            DrawLevelFrame(width, height, target.framebuffer);
            glFinish();
            quiet.push_back(Now() - t0);
        }
        std::nth_element(quiet.begin(), quiet.begin() + kSettledFrames / 2, quiet.end());
        state.counters["frames_until_bakes_done"] = bakeFrames;
        state.counters["quiet_frame_ms"] = 1000.0 * quiet[kSettledFrames / 2];
        // The first view's bakes again, now that their objects' textures are uploaded and
        // the driver's shaders compiled: what of the preparation the bakes alone take.
        InvalidateTerrainTextures();
        const double rebake = Now();
        SettleTerrain(/*everywhere=*/true);
        glFinish();
        state.counters["rebake_first_view_ms"] = 1000.0 * (Now() - rebake);
        KillModels();
    }
    target.Destroy();
}
// The window's first size and a full-screen one. The driver compiles its shaders on first
// use and keeps them, so for the figures of a size run it alone in its process
// (--benchmark_filter=FramesAfterLoad/800/600 or /1920/1080).
BENCHMARK(BM_FramesAfterLoad)
    ->Args({800, 600})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
