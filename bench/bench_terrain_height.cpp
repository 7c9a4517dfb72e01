// Building the terrain height field of the large sample level (20 000 objects), against a
// memcpy of the bytes its passes touch.
//
// The build sweeps the 1024 x 1024 field about fourteen times (fill, the box outside the
// terrain objects, the pyramid's downsample and fill, eight smoothing passes, the final
// absolute values, plus the coarser levels, a sixteenth each in turn); the baseline copies
// the field's 4 MiB that many times. Prints the ratio of the sums and those of the fastest
// and the median build-and-copy pairs (target <= 3).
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

constexpr double kSweeps = 13.0 * (1.0 + 1.0 / 16 + 1.0 / 256 + 1.0 / 4096);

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
    const size_t bytes = 1024u * 1024u * sizeof(float);
    std::vector<char> a(bytes, 1), b(bytes, 2);
    const int whole = static_cast<int>(kSweeps);
    const size_t rest = static_cast<size_t>((kSweeps - whole) * static_cast<double>(bytes));
    for (auto _ : state) {
        for (int k = 0; k < whole; ++k) {
            std::memcpy(k % 2 ? a.data() : b.data(), k % 2 ? b.data() : a.data(), bytes);
            benchmark::ClobberMemory();
        }
        std::memcpy(a.data(), b.data(), rest);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MemcpyTouchedBytes)->Unit(benchmark::kMillisecond);

// Both in one run for the ratio: each iteration builds and then copies, and its own ratio is
// kept, so that a busy machine slows both halves of the same pair; the fastest and the
// median pairs are printed (ratio_min, ratio_median) beside the ratio of the sums.
void BM_BuildOverMemcpy(benchmark::State& state) {
    BuildLargeScene();
    const size_t bytes = 1024u * 1024u * sizeof(float);
    std::vector<char> a(bytes, 1), b(bytes, 2);
    double build = 0, copy = 0;
    std::vector<double> ratios;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        BuildTerrainHeights();
        auto t1 = std::chrono::steady_clock::now();
        for (int k = 0; k < static_cast<int>(kSweeps + 0.5); ++k) {
            std::memcpy(k % 2 ? a.data() : b.data(), k % 2 ? b.data() : a.data(), bytes);
            benchmark::ClobberMemory();
        }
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
}
BENCHMARK(BM_BuildOverMemcpy)->Iterations(21)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
