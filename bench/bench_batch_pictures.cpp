// How much the pre-placed object buffers change the picture, against how much float rounding
// alone changes it. For the small and the large sample level and four cameras it draws the
// settled frame several ways, headless at 800 x 600:
//
//   plain    every object with its own model-view matrix (the buffers off);
//   nudged   the same, with the projection moved by a thousandth of a pixel sideways: no
//            visible change, only different rounding of every vertex;
//   moved    the same, with the eye moved by a thousandth of a unit along each axis (the
//            depths round differently too);
//   stepped  the same, with every object moved by one float step on each axis, up or down
//            at random: what rounding a placement to float does, per object (faces of two
//            objects that meet or cross may change places in depth);
//   buffered the objects from their pre-placed buffers.
//
// and prints, for each against plain, the pixels that differ, the largest difference of a
// colour channel, how many differing pixels lie inside faces (more than a pixel from every
// triangle edge the frame shows, found by drawing the same frame as lines, and from every
// silhouette, a step in depth), and how many differ where none of the rounding changes
// (nudged, moved, stepped, and nudges of a hundredth of a pixel) alters the plain picture.
//
// What remains where no rounding change explains it: single pixels on silhouettes (the
// CPU placement rounds each vertex, GL rounds each object's matrix), and places where two
// objects' surfaces lie within one step of the depth buffer (two houses built into each
// other, a tree crown through a wall): there the object drawn later wins the tie, and the
// buffers draw by texture, not in list order. Moving the eye a little shows such places
// fighting in the plain picture as well.
//
//   bench_batch_pictures [--write DIR]   (DIR gets the pictures per camera as .ppm)
//
// Among the pictures written, "objects" holds the buffered objects alone (no sky, no ground):
// the ground of a frame may still change from one run to the next, the objects do not, so
// two builds' object pictures can be compared byte for byte.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "levelfiles/model.h"
#include "render/gl_state_cache.h"
#include "render/level_load.h"
#include "render/scene_pass.h"
#include "render/shadow/shadow.h"
#include "render/static_batches.h"
#include "render/terrain/terrain_update.h"
#include "scene/instance.h"
#include "scene/level_state.h"
#include "scene/scene_lists.h"
#include "scene/view_settings.h"

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr float kEyeStep = 0.001f;  // units the eye moves along each axis for "moved"

using Picture = std::vector<uint8_t>;

Picture Read() {
    Picture pixels(static_cast<size_t>(kWidth) * kHeight * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

// The frame's scene, as DrawSceneFromCamera draws it, with the projection moved by `nudgeX`
// and `nudgeY` pixels.
void Scene(double nudgeX, double nudgeY = 0.0) {
    SetScenePerspective();
    glMatrixMode(GL_PROJECTION);
    GLfloat projection[16];
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    glLoadIdentity();
    glTranslated(2.0 * nudgeX / kWidth, 2.0 * nudgeY / kHeight, 0.0);
    glMultMatrixf(projection);
    glMatrixMode(GL_MODELVIEW);
    DrawSceneInProjection();
}

// A frame; `settle` lets the ground refine and bake for the camera first, which the frames
// drawn from a changed view must not do (the ground would differ afterwards).
Picture Frame(double nudgeX, bool settle = true, double nudgeY = 0.0) {
    if (settle)
        TerrainUpdate();
    glViewport(0, 0, kWidth, kHeight);
    const float* fog = GetLevelState().fogColour;
    glClearColor(fog[0], fog[1], fog[2], 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    Scene(nudgeX, nudgeY);
    glFinish();
    return Read();
}

// Frames until the picture stays the same for eight in a row (the buffers fill over the
// first frames after they are switched on).
Picture Settled() {
    Picture last = Frame(0.0);
    int frame = 0;
    for (int same = 0; frame < 2000 && same < 8; ++frame) {
        Picture now = Frame(0.0);
        same = now == last ? same + 1 : 0;
        last = std::move(now);
    }
    if (frame == 2000)
        std::printf("    (the picture did not settle)\n");
    return last;
}

// The objects alone from the buffers, lit and fogged as the pass draws them, once the picture
// has stayed the same for four frames.
Picture ObjectsAlone() {
    auto draw = [] {
        glViewport(0, 0, kWidth, kHeight);
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        SetScenePerspective();
        ApplyCamera();
        PlaceSceneLights();
        const ViewSettings& view = GetViewSettings();
        if (view.lighting) {
            glEnable(GL_LIGHTING);
            glEnable(GL_LIGHT1);
        }
        if (view.fog) {
            glEnable(GL_FOG);
            glFogi(GL_FOG_MODE, GL_EXP2);
            glFogf(GL_FOG_DENSITY, 0.0022f);
            glFogfv(GL_FOG_COLOR, GetLevelState().fogColour);
        }
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        DrawObjects();
        glDisable(GL_FOG);
        glDisable(GL_LIGHTING);
        glDisable(GL_DEPTH_TEST);
        glFinish();
        return Read();
    };
    Picture last = draw();
    for (int same = 0, frame = 0; frame < 200 && same < 4; ++frame) {
        Picture now = draw();
        same = now == last ? same + 1 : 0;
        last = std::move(now);
    }
    return last;
}

// Every pixel within one pixel of a triangle edge that the frame shows (the frame drawn
// again as lines over its own depth, pulled slightly forward, every line pixel set to white)
// or of a silhouette (a step in depth).
std::vector<bool> EdgeMap() {
    Frame(0.0, false);  // the depth buffer of the plain frame
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    glEnable(GL_POLYGON_OFFSET_LINE);
    glPolygonOffset(-1.0f, -2.0f);
    glEnable(GL_COLOR_LOGIC_OP);
    glLogicOp(GL_SET);
    Scene(0.0);
    glFinish();
    glDisable(GL_COLOR_LOGIC_OP);
    glDisable(GL_POLYGON_OFFSET_LINE);
    glPolygonOffset(0.0f, 0.0f);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    const Picture lines = Read();
    // Silhouettes, cut-out borders among them: a neighbour more than 2 % nearer or farther.
    std::vector<float> depth(static_cast<size_t>(kWidth) * kHeight);
    Frame(0.0, false);
    glReadPixels(0, 0, kWidth, kHeight, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
    for (float& d : depth) {
        const double z = 2.0 * d - 1.0;
        d = static_cast<float>(2.0 * kNearPlane * kFarPlane /
                               (kFarPlane + kNearPlane - z * (kFarPlane - kNearPlane)));
    }
    std::vector<bool> near(static_cast<size_t>(kWidth) * kHeight, false);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const size_t at = static_cast<size_t>(y) * kWidth + x;
            bool step = false;
            if (x + 1 < kWidth)
                step = std::fabs(depth[at] - depth[at + 1]) >
                       0.02f * std::min(depth[at], depth[at + 1]);
            if (y + 1 < kHeight)
                step = step || std::fabs(depth[at] - depth[at + kWidth]) >
                                   0.02f * std::min(depth[at], depth[at + kWidth]);
            if (lines[at * 4] == 0 && !step)
                continue;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    if (nx >= 0 && ny >= 0 && nx < kWidth && ny < kHeight)
                        near[static_cast<size_t>(ny) * kWidth + nx] = true;
                }
        }
    return near;
}

struct Difference {
    size_t pixels = 0;
    int maxLevel = 0;
    size_t inside = 0;  // off every triangle edge and silhouette
    int maxInside = 0;
    size_t unexplained = 0;  // where no rounding change alters the plain picture
    int maxUnexplained = 0;
};

Difference Compare(const Picture& a, const Picture& b, const std::vector<bool>& edges,
                   const std::vector<bool>& sensitive) {
    Difference d;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const size_t i = static_cast<size_t>(y) * kWidth + x;
            int level = 0;
            for (int c = 0; c < 3; ++c)
                level = std::max(level, std::abs(int{a[i * 4 + c]} - int{b[i * 4 + c]}));
            if (level == 0)
                continue;
            ++d.pixels;
            d.maxLevel = std::max(d.maxLevel, level);
            if (!sensitive[i]) {
                ++d.unexplained;
                d.maxUnexplained = std::max(d.maxUnexplained, level);
            }
            if (edges[i])
                continue;
            ++d.inside;
            d.maxInside = std::max(d.maxInside, level);
        }
    return d;
}

void WritePpm(const std::string& path, const Picture& p) {
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << kWidth << " " << kHeight << "\n255\n";
    for (int y = kHeight - 1; y >= 0; --y)
        for (int x = 0; x < kWidth; ++x)
            out.write(reinterpret_cast<const char*>(&p[(static_cast<size_t>(y) * kWidth + x) * 4]),
                      3);
}

void Print(const char* what, const Difference& d) {
    std::printf(
        "    %-8s differ %6zu max %3d | inside faces %5zu max %3d | not rounding-sensitive %5zu "
        "max %3d\n",
        what, d.pixels, d.maxLevel, d.inside, d.maxInside, d.unexplained, d.maxUnexplained);
}

struct View {
    const char* name;
    bool start;
    Vec3 position;
    float yaw, pitch;
    bool shadows;
};

bool LoadSample(SamplePreset preset, const std::string& tag) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("grell_bench_" + tag + "_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::string error;
    if (!WriteSampleLevel(dir.string(), preset, &error)) {
        std::fprintf(stderr, "sample level: %s\n", error.c_str());
        return false;
    }
    LevelFiles& files = CurrentLevelFiles();
    files.grfPath = (dir / kSampleGrfName).string();
    files.pidPath = (dir / kSamplePidName).string();
    files.swpPath = (dir / kSampleSwpName).string();
    files.levelName = "sample-130";
    return InitModels();
}

}  // namespace

int main(int argc, char** argv) {
    std::string writeDir;
    if (argc == 3 && std::string(argv[1]) == "--write")
        writeDir = argv[2];
    QuietPlatform quiet;
    SetPlatform(&quiet);
    HeadlessGl gl(kWidth, kHeight);
    if (!gl.Ok()) {
        std::fprintf(stderr, "no GL context\n");
        return 1;
    }
    InitRenderContext();
    StoreViewportSize(kWidth, kHeight);
    GetRenderState().frameClock = 0.0;
    const View views[] = {
        {"player start", true, {}, 0, 0, false},
        {"0,0,60 yaw 45 pitch -25", false, {0, 0, 60}, 45, -25, false},
        {"300,-200,40 yaw 120 pitch -10", false, {300, -200, 40}, 120, -10, false},
        {"player start, shadows", true, {}, 0, 0, true},
    };
    int worst = 0;
    for (const auto& [preset, level] :
         {std::pair{SamplePreset::Small, "small"}, std::pair{SamplePreset::Large, "large"}}) {
        if (!LoadSample(preset, std::string("pictures_") + level))
            return 1;
        const Camera start = GetCamera();
        std::printf("%s sample\n", level);
        int index = 0;
        for (const View& v : views) {
            ++index;
            Camera& c = GetCamera();
            c = start;
            if (!v.start) {
                c.position = v.position;
                c.yaw = v.yaw;
                c.pitch = v.pitch;
            }
            if (v.shadows) {
                InstallShadows();
                GetViewSettings().objectShadows = true;
                UpdateShadows();
            }
            SetStaticBatching(false);
            const Picture plain = Settled();
            SetStaticBatching(true);
            const Picture buffered = Settled();
            const StaticBatchStats stats = GetStaticBatchStats();
            SetStaticBatching(false);
            const Picture again = Settled();
            // Rounding alone: the projection a thousandth and a hundredth of a pixel off each
            // way, the eye a thousandth of a unit off. Pixels any of these change are
            // rounding-sensitive.
            const Picture nudged = Frame(0.001, false);
            std::vector<bool> sensitive(plain.size() / 4, false);
            auto note = [&](const Picture& p) {
                for (size_t i = 0; i < sensitive.size(); ++i)
                    for (int c = 0; c < 3; ++c)
                        if (p[i * 4 + c] != plain[i * 4 + c])
                            sensitive[i] = true;
            };
            note(nudged);
            for (const double step : {0.001, 0.01}) {
                note(Frame(step, false));
                note(Frame(-step, false));
                note(Frame(0.0, false, step));
                note(Frame(0.0, false, -step));
            }
            // Every object a float step off its place, each axis up or down at random: the
            // rounding a placement made on the CPU brings (a world coordinate rounded to
            // float), made the plain way.
            std::vector<Vec3> places;
            uint32_t seed = 12345;
            auto step = [&seed](float f) {
                seed = seed * 1664525u + 1013904223u;
                return std::nextafter(f, (seed >> 31) != 0 ? 1e30f : -1e30f);
            };
            for (Instance* i : ObjectList) {
                places.push_back(i->position);
                i->position = {step(i->position.x), step(i->position.y), step(i->position.z)};
            }
            const Picture stepped = Frame(0.0, false);
            for (size_t k = 0; k < ObjectList.size(); ++k)
                ObjectList[k]->position = places[k];
            note(stepped);
            const Camera still = GetCamera();
            GetCamera().position = still.position + Vec3{kEyeStep, kEyeStep, kEyeStep};
            const Picture moved = Frame(0.0, false);
            GetCamera() = still;
            note(moved);
            const std::vector<bool> edges = EdgeMap();
            std::printf("  camera %d (%s): %zu objects from %zu buffers in %zu draws\n", index,
                        v.name, stats.objectsDrawn, stats.buffers, stats.drawCalls);
            const Difference n = Compare(plain, nudged, edges, sensitive);
            const Difference m = Compare(plain, moved, edges, sensitive);
            const Difference b = Compare(plain, buffered, edges, sensitive);
            Print("nudged", n);
            Print("moved", m);
            Print("stepped", Compare(plain, stepped, edges, sensitive));
            Print("buffered", b);
            if (again != plain)
                Print("(repeat)", Compare(plain, again, edges, sensitive));
            worst = std::max(worst, b.maxUnexplained);
            if (!writeDir.empty()) {
                const std::string base = writeDir + "/" + level + "-" + std::to_string(index);
                WritePpm(base + "-plain.ppm", plain);
                WritePpm(base + "-nudged.ppm", nudged);
                WritePpm(base + "-moved.ppm", moved);
                Picture map(plain.size(), 0);  // red: differs with the buffers only
                for (size_t i = 0; i < sensitive.size(); ++i) {
                    bool differs = false;
                    for (int c = 0; c < 3; ++c)
                        differs = differs || plain[i * 4 + c] != buffered[i * 4 + c];
                    map[i * 4] = differs && !sensitive[i] ? 255 : plain[i * 4] / 3;
                    map[i * 4 + 1] = sensitive[i] ? 128 : plain[i * 4 + 1] / 3;
                    map[i * 4 + 2] = edges[i] ? 96 : 0;
                }
                WritePpm(base + "-map.ppm", map);
                WritePpm(base + "-buffered.ppm", buffered);
                SetStaticBatching(true);
                WritePpm(base + "-objects.ppm", ObjectsAlone());
                SetStaticBatching(false);
            }
            if (v.shadows)
                GetViewSettings().objectShadows = false;
        }
        // What the buffers cost: the vertices they hold now (the objects seen from the four
        // cameras), and the most they could hold, every object that does not face the camera
        // (32 bytes a vertex, three a face).
        const StaticBatchStats stats = GetStaticBatchStats();
        size_t most = 0;
        for (const Instance* i : ObjectList)
            if (i->model != nullptr && !i->alwaysFace)
                most += 3 * i->model->faces.size();
        std::printf(
            "  buffers: %zu objects, %.1f MiB allocated, %.1f MiB held (%.1f MiB of it left by "
            "replaced objects); all %zu objects' faces would take %.1f MiB\n",
            stats.objectsBuffered, static_cast<double>(stats.verticesAllocated) * 32 / 1048576,
            static_cast<double>(stats.verticesLive + stats.verticesGarbage) * 32 / 1048576,
            static_cast<double>(stats.verticesGarbage) * 32 / 1048576, ObjectList.size(),
            static_cast<double>(most) * 32 / 1048576);
        KillModels();
        DeleteShadowTextures();
    }
    std::printf("largest difference with the buffers where rounding changes nothing: %d levels\n",
                worst);
    return 0;
}
