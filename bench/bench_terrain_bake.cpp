// Ground texture baking on the large sample level: the cost of one bake (with and without
// terrain shadows) near the player start, and the terrain update along a flight path with
// the ground textures against the same path drawn untextured (the ratio is printed), with
// how many ground squares in view wait for their bake on the way.
#include <GL/gl.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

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

// A 32-unit node in front of the camera, `across` nodes to the right, owning a texture.
TerrainNode NodeAhead(int across) {
    const Vec3 eye = GetCamera().position;
    TerrainNode node;
    node.x0 = std::floor(eye.x / 32.0f) * 32.0f + 32.0f * static_cast<float>(across - 6);
    node.y0 = std::floor(eye.y / 32.0f) * 32.0f + 32.0f;
    node.x1 = node.x0 + 32.0f;
    node.y1 = node.y0 + 32.0f;
    node.level = 8;
    ComputeNodeBounds(node);
    node.texture = AcquireTerrainTexture();
    return node;
}

// The state the terrain update bakes in: target current, identity matrices pushed, culling
// on, depth testing off, the terrain-shadow setting applied.
void BeginBakeState() {
    GetPBuffer().MakeCurrent();
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glEnable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    ApplyTerrainShadowSetting();
}

void EndBakeState() {
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    MakeWindowCurrent();
}

// One bake of a node in front of the camera, as the terrain update does it.
void BM_BakeOneTexture(benchmark::State& state) {
    if (!LevelReady()) {
        state.SkipWithError("no GL context, no off-screen target or the level did not load");
        return;
    }
    GetViewSettings().terrainShadows = state.range(0) != 0;
    RebuildFrustums();
    TerrainNode node = NodeAhead(6);
    BeginBakeState();
    for (auto _ : state) {
        GetTerrainTextureState().bakesThisFrame = 0;
        node.textureDirty = 1;
        BakeTerrainTexture(node);
        glFinish();
    }
    EndBakeState();
    ReleaseTerrainTexture(node.texture);
    state.counters["shadows_applied"] = GetTerrainTextureState().shadowsApplied ? 1 : 0;
}
BENCHMARK(BM_BakeOneTexture)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

std::vector<uint8_t> TextureTexels(const TerrainTexture& texture) {
    std::vector<uint8_t> rgba(static_cast<size_t>(texture.width) * texture.height * 4);
    glBindTexture(GL_TEXTURE_2D, texture.glName);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return rgba;
}

// A frame's twelve bakes (terrain shadows on), each into a target of its own and copied at
// the frame's end, against each copied from the one off-screen target at once; timed to the
// frame's end. The textures of the two ways are compared texel for texel.
void BM_BakeFrameOwnTargetsOverShared(benchmark::State& state) {
    if (!LevelReady()) {
        state.SkipWithError("no GL context, no off-screen target or the level did not load");
        return;
    }
    GetViewSettings().terrainShadows = true;
    RebuildFrustums();
    TerrainTextureState& bakes = GetTerrainTextureState();
    std::vector<TerrainNode> nodes;
    for (int k = 0; k < kMaxTerrainBakesPerFrame; ++k)
        nodes.push_back(NodeAhead(k));
    const double budget = bakes.bakeBudgetSeconds;
    bakes.bakeBudgetSeconds = std::numeric_limits<double>::infinity();
    auto frame = [&](bool ownTargets) {
        bakes.ownTargets = ownTargets;
        const auto start = std::chrono::steady_clock::now();
        BeginBakeState();
        BeginTerrainBakes();
        for (TerrainNode& node : nodes) {
            node.textureDirty = 1;
            BakeTerrainTexture(node);
        }
        EndTerrainBakes();
        EndBakeState();
        glFinish();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    frame(true);  // first uploads and compiles out of the figures
    std::vector<double> own, shared;
    for (auto _ : state) {
        shared.push_back(frame(false));
        own.push_back(frame(true));
    }
    std::vector<std::vector<uint8_t>> ownTexels;
    for (const TerrainNode& node : nodes)
        ownTexels.push_back(TextureTexels(*node.texture));
    frame(false);
    double differing = 0.0;
    for (size_t k = 0; k < nodes.size(); ++k)
        differing += TextureTexels(*nodes[k].texture) != ownTexels[k] ? 1.0 : 0.0;
    bakes.ownTargets = true;
    bakes.bakeBudgetSeconds = budget;
    for (TerrainNode& node : nodes)
        ReleaseTerrainTexture(node.texture);
    std::sort(own.begin(), own.end());
    std::sort(shared.begin(), shared.end());
    state.counters["shared_ms_min"] = 1000.0 * shared.front();
    state.counters["shared_ms_median"] = 1000.0 * shared[shared.size() / 2];
    state.counters["own_ms_min"] = 1000.0 * own.front();
    state.counters["own_ms_median"] = 1000.0 * own[own.size() / 2];
    state.counters["own_over_shared_median"] = own[own.size() / 2] / shared[shared.size() / 2];
    state.counters["textures_differing"] = differing;
}
BENCHMARK(BM_BakeFrameOwnTargetsOverShared)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->UseRealTime();

constexpr int kSteps = 200;

void PlaceCamera(int k) {
    const float s = static_cast<float>(k % kSteps) / kSteps;
    const float u = s < 0.5f ? 2.0f * s : 2.0f * (1.0f - s);  // out, then back
    Camera& c = GetCamera();
    c.position = {-4.0f + 300.0f * u, -216.0f + 500.0f * u, 25.0f};
}

// Texture leaves the far frustum lets through whose own texture is not baked yet: drawn with
// a texture from above or below them until it is.
int CountWaitingLeaves(const TerrainNode& node) {
    if (!FrustumContains(FarFrustum(), node.sphere.centre, node.sphere.radius))
        return 0;
    if (node.textureLeaf)
        return node.texture != nullptr && !node.textureBaked ? 1 : 0;
    int n = 0;
    for (const TerrainNode* child : node.children)
        if (child != nullptr)
            n += CountWaitingLeaves(*child);
    return n;
}

struct PathFigures {
    double seconds = 0.0;  // the updates of the whole path
    double waiting = 0.0;  // waiting leaves, summed over the frames
    int mostWaiting = 0;
};

// The path from a fresh quadtree; each update timed to its end, the tree looked at between.
PathFigures FlyPath() {
    CreateTerrainRoot();
    PathFigures figures;
    for (int k = 0; k < kSteps; ++k) {
        const auto start = std::chrono::steady_clock::now();
        PlaceCamera(k);
        RebuildFrustums();
        TerrainUpdate();
        glFinish();
        figures.seconds +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const int waiting = CountWaitingLeaves(*TerrainRoot());
        figures.waiting += waiting;
        figures.mostWaiting = std::max(figures.mostWaiting, waiting);
    }
    return figures;
}

void BM_TerrainUpdateTexturedOverPlain(benchmark::State& state) {
    if (!LevelReady()) {
        state.SkipWithError("no GL context, no off-screen target or the level did not load");
        return;
    }
    GetViewSettings().terrainShadows = true;
    double plain = 0.0, textured = 0.0, waiting = 0.0;
    int mostWaiting = 0;
    for (auto _ : state) {
        SetTerrainTextureUpdate(nullptr);
        plain += FlyPath().seconds;
        InstallTerrainTextures();
        const PathFigures path = FlyPath();
        textured += path.seconds;
        waiting += path.waiting;
        mostWaiting = std::max(mostWaiting, path.mostWaiting);
    }
    const double frames = static_cast<double>(state.iterations()) * kSteps;
    state.counters["plain_ms_per_frame"] = 1000.0 * plain / frames;
    state.counters["textured_ms_per_frame"] = 1000.0 * textured / frames;
    state.counters["textured_over_plain"] = plain > 0.0 ? textured / plain : 0.0;
    state.counters["pool_textures"] = static_cast<double>(GetTerrainTexturePool().all.size());
    state.counters["waiting_leaves_per_frame"] = waiting / frames;
    state.counters["most_waiting_leaves"] = mostWaiting;
}
BENCHMARK(BM_TerrainUpdateTexturedOverPlain)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
