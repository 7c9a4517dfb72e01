// The scene pass on the large sample level from its player start, headless (EGL on Mesa),
// against drawing the very triangles that frame puts on screen from one display list in the
// same context. The triangles are caught with GL's feedback mode (window coordinates after
// clipping), so the baseline draws exactly what the pass drew, with none of its state
// changes, culling or per-object transforms.
//
// Everything is measured on the settled view: the set-up draws frames (at a still clock)
// until the picture stays the same for eight frames, so the ground's refinement, its texture bakes
// and the first uploads are over before anything is timed. Each benchmark runs for a minimum time;
// the ratio is taken from one run that alternates a frame of each kind, and is printed from both
// the fastest frames and the median ones (target <= 1.5). The same run also draws the pass with
// the objects' pre-placed buffers off (every object with its own matrix and lists), for the
// figure before them.
//
// The triangle list pays none of what the real picture needs per pixel and per vertex:
// texturing, lighting, fog, alpha testing, blending, the back faces the culling throws away
// after transforming them. So a second reference is drawn beside it: the settled scene pass
// itself, compiled into one display list (the same vertices, states, textures and lights, with
// none of the pass's own work: no culling, no state cache, no per-object draws). The pass /
// that list is the part of the gap that is the pass's structure; that list / the triangle list
// is what textured, lit pixels cost the driver.
#include <GL/gl.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench_support.h"
#include "gl/headless_gl.h"
#include "levelfiles/level_files.h"
#include "levelfiles/model.h"
#include "render/camera.h"
#include "render/gl_state_cache.h"
#include "render/level_load.h"
#include "render/model/model_draw.h"
#include "render/render_state.h"
#include "render/scene_frame.h"
#include "render/scene_pass.h"
#include "render/sky/sky.h"
#include "render/static_batches.h"
#include "render/terrain/terrain_mesh.h"
#include "render/terrain/terrain_update.h"
#include "sample/sample_level.h"
#include "scene/instance.h"
#include "scene/instance_placement.h"
#include "scene/level_state.h"
#include "scene/scene_lists.h"
#include "scene/view_settings.h"

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;

constexpr double kMinSeconds = 2.0;

struct Bench {
    HeadlessGl gl{kWidth, kHeight};
    bool loaded = false;
    GLuint triangles = 0;  // the frame's triangles in one list
    size_t triangleCount = 0;
    GLuint pass = 0;  // the settled scene pass compiled into one list
    size_t passListPixelsDiffering = 0;  // its picture against the pass's
};

std::vector<uint8_t> ReadPicture() {
    std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

size_t PixelsDiffering(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    size_t n = 0;
    for (size_t i = 0; i + 4 <= a.size(); i += 4)
        n += std::memcmp(&a[i], &b[i], 3) != 0 ? 1 : 0;
    return n;
}

void ClearToFog() {
    const float* fog = GetLevelState().fogColour;
    glClearColor(fog[0], fog[1], fog[2], 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

// The scene pass alone, after the frame's clear, projection, camera and lights.
void DrawScenePassOnly() {
    ClearToFog();
    DrawSceneFromCamera();
    glFinish();
}

// The same frame from the list the pass was compiled into.
void DrawPassList(const Bench& b) {
    ClearToFog();
    glCallList(b.pass);
    glFinish();
}

Bench& TheBench() {
    static Bench* bench = [] {
        auto* b = new Bench;
        if (!b->gl.Ok())
            return b;
        std::string error;
        b->loaded = WriteAndLoadLargeSample("scene", &error);
        if (!error.empty())
            std::fprintf(stderr, "sample level: %s\n", error.c_str());
        if (!b->loaded)
            return b;
        if (!SettleView(kWidth, kHeight)) {
            std::fprintf(stderr, "the view did not settle\n");
            b->loaded = false;
            return b;
        }

        // Catch the next frame's triangles.
        std::vector<GLfloat> feedback(16u << 20);
        glFeedbackBuffer(static_cast<GLsizei>(feedback.size()), GL_3D, feedback.data());
        glRenderMode(GL_FEEDBACK);
        DrawLevelFrame(kWidth, kHeight);
        const GLint used = glRenderMode(GL_RENDER);
        if (used < 0) {
            std::fprintf(stderr, "feedback buffer too small\n");
            b->loaded = false;
            return b;
        }
        b->triangles = glGenLists(1);
        glNewList(b->triangles, GL_COMPILE);
        glBegin(GL_TRIANGLES);
        for (GLint i = 0; i < used;) {
            const GLint token = static_cast<GLint>(feedback[static_cast<size_t>(i++)]);
            if (token == GL_POLYGON_TOKEN) {
                const int n = static_cast<int>(feedback[static_cast<size_t>(i++)]);
                const GLfloat* v = &feedback[static_cast<size_t>(i)];
                for (int k = 1; k + 1 < n; ++k) {  // fan of the clipped polygon
                    glVertex3fv(v);
                    glVertex3fv(v + 3 * k);
                    glVertex3fv(v + 3 * (k + 1));
                    ++b->triangleCount;
                }
                i += 3 * n;
            } else if (token == GL_POINT_TOKEN || token == GL_BITMAP_TOKEN ||
                       token == GL_DRAW_PIXEL_TOKEN || token == GL_COPY_PIXEL_TOKEN) {
                i += 3;
            } else if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) {
                i += 6;
            } else if (token == GL_PASS_THROUGH_TOKEN) {
                i += 1;
            } else {
                break;
            }
        }
        glEnd();
        glEndList();

        // The pass as one list: compiled while it runs, so that what the pass asks of GL on
        // the way (whether lighting is on) is answered as in any frame.
        DrawScenePassOnly();
        const std::vector<uint8_t> passPicture = ReadPicture();
        b->pass = glGenLists(1);
        ClearToFog();
        glNewList(b->pass, GL_COMPILE_AND_EXECUTE);
        DrawSceneFromCamera();
        glEndList();
        DrawPassList(*b);
        b->passListPixelsDiffering = PixelsDiffering(passPicture, ReadPicture());
        return b;
    }();
    return *bench;
}

// The settled frame: terrain update (nothing left to bake), clear, camera, lights and the
// scene pass.
void DrawFrame() {
    DrawLevelFrame(kWidth, kHeight);
    glFinish();
}

void DrawOneList(const Bench& b) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, kWidth, 0, kHeight, 0, -1);  // window depth 0..1 back to the same depth
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_DEPTH_TEST);
    glCallList(b.triangles);
    glDisable(GL_DEPTH_TEST);
    glFinish();
}

void BM_ScenePass(benchmark::State& state) {
    Bench& b = TheBench();
    if (!b.loaded) {
        state.SkipWithError("no GL context or the sample level did not load");
        return;
    }
    for (auto _ : state)
        DrawFrame();
    state.counters["triangles"] = static_cast<double>(b.triangleCount);
}
BENCHMARK(BM_ScenePass)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(kMinSeconds);

void BM_SameTrianglesOneList(benchmark::State& state) {
    Bench& b = TheBench();
    if (!b.loaded) {
        state.SkipWithError("no GL context or the sample level did not load");
        return;
    }
    for (auto _ : state)
        DrawOneList(b);
    state.counters["triangles"] = static_cast<double>(b.triangleCount);
}
BENCHMARK(BM_SameTrianglesOneList)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(kMinSeconds);

void BM_ScenePassOneList(benchmark::State& state) {
    Bench& b = TheBench();
    if (!b.loaded) {
        state.SkipWithError("no GL context or the sample level did not load");
        return;
    }
    for (auto _ : state)
        DrawPassList(b);
    state.counters["pixels_differing"] = static_cast<double>(b.passListPixelsDiffering);
}
BENCHMARK(BM_ScenePassOneList)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(kMinSeconds);

// The ratios under the same conditions: one iteration draws a settled frame, the scene pass
// alone and the list, each timed on its own, so a busy machine slows all three alike.
double Seconds(void (*draw)(const Bench&), const Bench& b) {
    const auto t0 = std::chrono::steady_clock::now();
    draw(b);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

double Min(const std::vector<double>& v) {
    return *std::min_element(v.begin(), v.end());
}

void BM_Alternating(benchmark::State& state) {
    Bench& b = TheBench();
    if (!b.loaded) {
        state.SkipWithError("no GL context or the sample level did not load");
        return;
    }
    std::vector<double> frame, pass, plain, list, passList;
    for (auto _ : state) {
        frame.push_back(Seconds([](const Bench&) { DrawFrame(); }, b));
        pass.push_back(Seconds([](const Bench&) { DrawScenePassOnly(); }, b));
        plain.push_back(Seconds(
            [](const Bench&) {
                SetStaticBatching(false);
                DrawScenePassOnly();
                SetStaticBatching(true);
            },
            b));
        list.push_back(Seconds(DrawOneList, b));
        passList.push_back(Seconds(DrawPassList, b));
    }
    state.counters["plain_min_ms"] = Min(plain) * 1e3;
    state.counters["plain_median_ms"] = Median(plain) * 1e3;
    state.counters["frame_min_ms"] = Min(frame) * 1e3;
    state.counters["pass_min_ms"] = Min(pass) * 1e3;
    state.counters["list_min_ms"] = Min(list) * 1e3;
    state.counters["frame_median_ms"] = Median(frame) * 1e3;
    state.counters["pass_median_ms"] = Median(pass) * 1e3;
    state.counters["list_median_ms"] = Median(list) * 1e3;
    state.counters["pass_list_min_ms"] = Min(passList) * 1e3;
    state.counters["pass_list_median_ms"] = Median(passList) * 1e3;
}
BENCHMARK(BM_Alternating)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

// Where the pass's time goes: each step alone, after the same camera set-up.
template <void (*Step)()>
void BM_Step(benchmark::State& state) {
    Bench& b = TheBench();
    if (!b.loaded) {
        state.SkipWithError("no GL context or the sample level did not load");
        return;
    }
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        SetScenePerspective();
        ApplyCamera();
        PlaceSceneLights();
        glEnable(GL_LIGHTING);
        glEnable(GL_LIGHT1);
        glEnable(GL_DEPTH_TEST);
        Step();
        glDisable(GL_LIGHTING);
        glDisable(GL_DEPTH_TEST);
        glFinish();
    }
}
BENCHMARK_TEMPLATE(BM_Step, DrawSky)
    ->Name("step/sky")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(kMinSeconds);
BENCHMARK_TEMPLATE(BM_Step, DrawTerrain)
    ->Name("step/terrain")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(kMinSeconds);
BENCHMARK_TEMPLATE(BM_Step, DrawObjects)
    ->Name("step/objects")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(kMinSeconds);
void DrawObjectsPlain() {
    SetStaticBatching(false);
    DrawObjects();
    SetStaticBatching(true);
}
BENCHMARK_TEMPLATE(BM_Step, DrawObjectsPlain)
    ->Name("step/objects_plain")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(kMinSeconds);
// The objects of step/objects drawn through their lists as that step draws them, but all at
// the camera's frame, none with its own placement: the difference to step/objects is what
// the driver spends on one model-view change per object (the picture is not the same).
void DrawObjectsUnplaced() {
    const uint32_t mask = GetViewSettings().categoryMask;
    glEnable(GL_CULL_FACE);
    BeginGlStateBatch();
    for (Instance* instance : ObjectList) {
        if ((CategoryBit(instance->category) & mask) != 0 && ObjectPassesCulling(*instance) &&
            instance->model != nullptr)
            DrawModelCached(*instance->model);
    }
    EndGlStateBatch();
    glDisable(GL_CULL_FACE);
}
// An edit of one object costs the object pass its own placing only: each iteration moves one
// buffered object in sight (back and forth) and draws the objects twice, the frame after the
// move (the object drawn the plain way) and the next (placed into the buffers again). Set
// against two frames without a move.
void TwoObjectFrames() {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    SetScenePerspective();
    ApplyCamera();
    glEnable(GL_DEPTH_TEST);
    DrawObjects();
    DrawObjects();
    glDisable(GL_DEPTH_TEST);
    glFinish();
}

Instance* BufferedObjectInSight() {
    for (Instance* i : ObjectList)
        if (i->model != nullptr && !i->alwaysFace && !i->model->blend && !i->model->decal &&
            !i->model->animatedTexture && ObjectPassesCulling(*i))
            return i;
    return nullptr;
}

void BM_OneObjectMoved(benchmark::State& state) {
    Bench& b = TheBench();
    Instance* moved = b.loaded ? BufferedObjectInSight() : nullptr;
    if (moved == nullptr) {
        state.SkipWithError("no GL context, no sample level or no object in sight");
        return;
    }
    const Vec3 home = moved->position;
    const bool moving = state.range(0) != 0;
    const size_t builds = GetStaticBatchStats().objectBuilds;
    int n = 0;
    for (auto _ : state) {
        if (moving)
            SetInstancePosition(*moved, home + Vec3{(++n % 2) * 0.25f, 0.0f, 0.0f});
        TwoObjectFrames();
    }
    SetInstancePosition(*moved, home);
    TwoObjectFrames();
    state.counters["placed_per_iteration"] = benchmark::Counter(
        static_cast<double>(GetStaticBatchStats().objectBuilds - builds) /
        static_cast<double>(state.iterations()));
}
BENCHMARK(BM_OneObjectMoved)
    ->ArgName("moving")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(kMinSeconds);

BENCHMARK_TEMPLATE(BM_Step, DrawObjectsUnplaced)
    ->Name("step/objects_unplaced")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(kMinSeconds);
BENCHMARK_TEMPLATE(BM_Step, TerrainUpdate)
    ->Name("step/terrain_update")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(kMinSeconds);

}  // namespace

int main(int argc, char** argv) {
    return RunBenchmarksWithRatios(argc, argv, nullptr, [](const RatioReporter& r) {
        for (const char* which : {"min", "median"}) {
            const std::string suffix = std::string("_") + which + "_ms";
            const auto pass = r.Counter("BM_Alternating", "pass" + suffix);
            const auto frame = r.Counter("BM_Alternating", "frame" + suffix);
            const auto list = r.Counter("BM_Alternating", "list" + suffix);
            if (!pass || !frame || !list || *list <= 0)
                continue;
            std::printf(
                "%-6s scene pass %.2f ms, settled frame %.2f ms, one list %.2f ms: "
                "scene pass / list %.2f (target <= 1.5), frame / list %.2f\n",
                which, *pass, *frame, *list, *pass / *list, *frame / *list);
            if (const auto plain = r.Counter("BM_Alternating", "plain" + suffix))
                std::printf("%-6s without the object buffers: scene pass %.2f ms, / list %.2f\n",
                            which, *plain, *plain / *list);
            if (const auto passList = r.Counter("BM_Alternating", "pass_list" + suffix);
                passList && *passList > 0)
                std::printf(
                    "%-6s the pass compiled into one list %.2f ms: scene pass / that list %.2f, "
                    "that list / triangle list %.2f\n",
                    which, *passList, *pass / *passList, *passList / *list);
        }
        if (const auto differing = r.Counter("BM_ScenePassOneList", "pixels_differing"))
            std::printf("the pass's list draws the pass's picture: %.0f pixels differ\n",
                        *differing);
    });
}
