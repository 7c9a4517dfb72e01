// The frame's shadow step on a synthetic field of 20 000 shadow-casting objects (a few dozen
// of them round the camera), headless (EGL on Mesa): a steady frame, in which the 30
// receivers keep their clean textures, against a frame in which every receiver's texture is
// dirty and rendered again. Prints the ratio of the two (the clean frame should cost a small
// fraction: it only rebuilds the candidates) and the candidate rebuild's cost per object.
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "gl/glh_extensions.h"
#include "gl/headless_gl.h"
#include "levelfiles/model.h"
#include "render/camera.h"
#include "render/offscreen.h"
#include "render/scene_frame.h"
#include "render/shadow/shadow.h"
#include "render/shadow/shadow_texture.h"
#include "scene/instance.h"
#include "scene/instance_bounds.h"
#include "scene/level_state.h"
#include "scene/scene_lists.h"
#include "scene/view_settings.h"

namespace {

constexpr int kObjects = 20000;

struct Bench {
    HeadlessGl gl{64, 64};
    std::unique_ptr<Model> model;
    bool ready = false;
};

// A small box of 12 triangles, within [-1, 1] like the models the shadow box is made for.
std::unique_ptr<Model> BoxModel() {
    auto model = std::make_unique<Model>();
    model->materials.resize(1);
    model->materials[0].colour[0] = model->materials[0].colour[1] = 0.7f;
    model->materials[0].colour[2] = model->materials[0].colour[3] = 1.0f;
    for (int k = 0; k < 8; ++k) {
        ModelVertex v;
        v.position = {k & 1 ? 1.0f : -1.0f, k & 2 ? 1.0f : -1.0f, k & 4 ? 1.0f : -1.0f};
        v.normal = v.position;
        model->vertices.push_back(v);
    }
    const uint32_t faces[12][3] = {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6},
                                   {0, 1, 4}, {1, 5, 4}, {2, 6, 3}, {3, 6, 7},
                                   {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}};
    for (const auto& f : faces) {
        ModelFace face;
        face.vertex[0] = f[0];
        face.vertex[1] = f[1];
        face.vertex[2] = f[2];
        model->faces.push_back(face);
    }
    return model;
}

// Deterministic scatter: most objects far away, a cluster round the camera at the origin,
// each cluster object with a second one above it towards the light.
void BuildField(Model& model) {
    ResetSceneLists();
    uint32_t seed = 1;
    const auto next = [&seed] {
        seed = seed * 214013u + 2531011u;
        return static_cast<float>((seed >> 16) & 0x7FFF) / 32767.0f;
    };
    for (int k = 0; k < kObjects; ++k) {
        Instance* i = CreateInstance();
        i->model = &model;
        const bool near = k < 60;
        const float spread = near ? 70.0f : 2000.0f;
        i->position = {(next() - 0.5f) * spread, (next() - 0.5f) * spread, 0.0f};
        if (near && k % 2 == 1)
            i->position = Instances[static_cast<size_t>(k - 1)]->position + Vec3{0.7f, -0.5f, 3.0f};
        i->castsShadow = 1;
        SetInObjectList(i, true);
        ComputeInstanceBounds(*i);
    }
}

Bench& TheBench() {
    static Bench* bench = [] {
        auto* b = new Bench;
        if (!b->gl.Ok()) {
            std::fprintf(stderr, "no GL context: %s\n", b->gl.Error().c_str());
            return b;
        }
        GlhReset();
        InitRenderContext();
        InitPBuffer();
        if (!GetOffscreenState().shadowsPossible) {
            std::fprintf(stderr, "the off-screen target cannot hold shadows\n");
            return b;
        }
        GetLevelState().lightDirection = Vec3{-0.7f, 0.5f, -0.5f} * (1.0f / 0.994987f);
        GetCamera().position = {0.0f, 0.0f, 5.0f};
        GetViewSettings().objectShadows = true;
        b->model = BoxModel();
        BuildField(*b->model);
        InstallShadows();
        UpdateShadows();  // hand out the textures once
        b->ready = GetShadowTexturePool().Created() > 0;
        return b;
    }();
    return *bench;
}

void BM_SteadyFrame(benchmark::State& state) {
    if (!TheBench().ready) {
        state.SkipWithError("no shadow scene");
        return;
    }
    for (auto _ : state) {
        UpdateShadows();
        glFinish();
    }
    state.counters["rendered"] = GetShadowState().texturesRendered;
}
BENCHMARK(BM_SteadyFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_EveryTextureDirty(benchmark::State& state) {
    if (!TheBench().ready) {
        state.SkipWithError("no shadow scene");
        return;
    }
    for (auto _ : state) {
        for (Instance* c : ShadowCandidates)
            c->shadowDirty = 1;
        UpdateShadows();
        glFinish();
    }
    state.counters["rendered"] = GetShadowState().texturesRendered;
}
BENCHMARK(BM_EveryTextureDirty)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_CandidateRebuild(benchmark::State& state) {
    if (!TheBench().ready) {
        state.SkipWithError("no shadow scene");
        return;
    }
    for (auto _ : state)
        RebuildShadowCandidates();
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(ObjectList.size()));
}
BENCHMARK(BM_CandidateRebuild)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    return RunBenchmarksWithRatios(argc, argv, nullptr, [](const RatioReporter& r) {
        if (const auto ratio = r.Ratio("BM_SteadyFrame", "BM_EveryTextureDirty"))
            std::printf("steady frame / every texture rendered again: %.3f\n", *ratio);
        if (const auto rebuild = r.Seconds("BM_CandidateRebuild"))
            std::printf("candidate rebuild: %.1f ns per object of %d\n", *rebuild * 1e9 / kObjects,
                        kObjects);
    });
}
