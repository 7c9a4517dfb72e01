// Building the terrain height field of the large sample level (20 000 objects), against a
// memcpy of the bytes its passes must touch.
//
// The build's passes over each grid of the pyramid (the 1024 x 1024 field, then each coarser
// level, a sixteenth of the one before): every sample written once to start (unknown inside
// the terrain objects' box, fixed outside), the downsample reading the grid, the fill of the
// unknown samples reading and writing it, eight smoothing sweeps reading and writing the rows
// that hold an unknown sample (a row that is fixed throughout never changes; on this level
// those are the rows outside the box), and on the field the final absolute values. A memcpy
// reads and writes its bytes once, so a pass that only writes or only reads counts half a
// copy. Prints the build over the copy of that many bytes (ratio of the sums; of the fastest
// and the median build-and-copy pairs: ratio_min, ratio_median; target <= 3), the figure in
// copies of the field (sweeps) and, beside it, the ratio against the thirteen whole-field
// sweeps an earlier form of this benchmark copied (ratio_13_sweeps: it counted whole-field
// copies for the write-only and read-only passes and for the fixed rows). The build shares
// its passes among up to eight threads; the copy is one memcpy at a time, on one.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "bench_support.h"
#include "fixtures/grf_builder.h"
#include "levelfiles/grf_file.h"
#include "levelfiles/level_files.h"
#include "levelfiles/model_cache.h"
#include "platform/platform.h"
#include "render/terrain/terrain_height.h"
#include "sample/sample_level.h"
#include "scene/scene_build.h"
#include "scene/scene_lists.h"

namespace {

// The large level's scene, built once (its sky is left untextured: no texture index).
void BuildLargeScene() {
    static bool built = false;
    if (built)
        return;
    built = true;
    static QuietPlatform quiet;
    SetPlatform(&quiet);
    static GrfFile grf;
    grf.LoadFromBytes(BuildSampleLevel(SamplePreset::Large).grf);
    CurrentLevelFiles().levelName = "sample";
    SetModelBlockFile(&grf);
    BuildScene();
    AllocateTerrainHeightField();
    TerrainHeightField& f = GetTerrainHeightField();
    f.originX = -1024.0f;
    f.originY = -1024.0f;
}

constexpr size_t kFieldBytes = 1024u * 1024u * sizeof(float);
constexpr double kThirteenSweeps = 13.0 * (1.0 + 1.0 / 16 + 1.0 / 256 + 1.0 / 4096);

// The copies of the field the build's passes come to (see the top of the file). The share of
// rows holding an unknown sample is that of the rows inside the terrain objects' box, on the
// field and, as the pyramid's levels cover the same ground, on each level.
double TouchedSweeps() {
    const TerrainHeightField& f = GetTerrainHeightField();
    const WorldBox& box = TerrainObjectExtent;
    const float y0 = TerrainGridY(f, box.min.y), y1 = TerrainGridY(f, box.max.y);
    int32_t inside = 0;
    for (int32_t j = 0; j < f.rows; ++j)
        inside += !(static_cast<float>(j) < y0 || static_cast<float>(j) > y1);
    const double freeRows = static_cast<double>(inside) / f.rows;
    double sweeps = 1.0;  // the field's absolute values
    double share = 1.0;   // of the field's bytes, per level
    for (int32_t side = f.columns; side >= 4; side /= 4, share /= 16.0)
        sweeps += share * (0.5 + 0.5 + 1.0 + 8.0 * freeRows);
    return sweeps;
}

// Copies `sweeps` fields' worth of bytes between two field-sized buffers, back and forth.
void CopySweeps(std::vector<char>& a, std::vector<char>& b, double sweeps) {
    const int whole = static_cast<int>(sweeps);
    for (int k = 0; k < whole; ++k) {
        std::memcpy(k % 2 ? a.data() : b.data(), k % 2 ? b.data() : a.data(), kFieldBytes);
        benchmark::ClobberMemory();
    }
    const size_t rest = static_cast<size_t>((sweeps - whole) * static_cast<double>(kFieldBytes));
    std::memcpy(a.data(), b.data(), rest);
    benchmark::ClobberMemory();
}

void BM_BuildTerrainHeights(benchmark::State& state) {
    BuildLargeScene();
    for (auto _ : state) {
        BuildTerrainHeights();
        benchmark::DoNotOptimize(GetTerrainHeightField().samples.data());
    }
    state.counters["instances"] = static_cast<double>(Instances.size());
}
BENCHMARK(BM_BuildTerrainHeights)->Unit(benchmark::kMillisecond);

void BM_MemcpyTouchedBytes(benchmark::State& state) {
    BuildLargeScene();
    const double sweeps = TouchedSweeps();
    std::vector<char> a(kFieldBytes, 1), b(kFieldBytes, 2);
    for (auto _ : state)
        CopySweeps(a, b, sweeps);
    state.counters["sweeps"] = sweeps;
}
BENCHMARK(BM_MemcpyTouchedBytes)->Unit(benchmark::kMillisecond);

// Both in one run for the ratio: each iteration builds and then copies, and its own ratio is
// kept, so that a busy machine slows both halves of the same pair; the fastest and the
// median pairs are printed (ratio_min, ratio_median) beside the ratio of the sums.
void BM_BuildOverMemcpy(benchmark::State& state) {
    BuildLargeScene();
    const double sweeps = TouchedSweeps();
    std::vector<char> a(kFieldBytes, 1), b(kFieldBytes, 2);
    double build = 0, copy = 0;
    std::vector<double> ratios;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        BuildTerrainHeights();
        auto t1 = std::chrono::steady_clock::now();
        CopySweeps(a, b, sweeps);
        auto t2 = std::chrono::steady_clock::now();
        const double built = std::chrono::duration<double>(t1 - t0).count();
        const double copied = std::chrono::duration<double>(t2 - t1).count();
        build += built;
        copy += copied;
        ratios.push_back(built / copied);
    }
    std::sort(ratios.begin(), ratios.end());
    state.counters["ratio"] = build / copy;  // target <= 3
    state.counters["ratio_min"] = ratios.front();
    state.counters["ratio_median"] = ratios[ratios.size() / 2];
    state.counters["sweeps"] = sweeps;
    state.counters["ratio_13_sweeps"] = build / copy * sweeps / kThirteenSweeps;
}
BENCHMARK(BM_BuildOverMemcpy)->Iterations(21)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
