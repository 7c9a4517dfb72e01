// Loading the large sample level (20 000 objects, 2 000 model blocks, 1 500 texture entries,
// 100 000 values) with InitModels, against reading its three files into memory.
//
// The load runs without any GL context, as in the command-line tool: textures are uploaded
// when first drawn. Prints the ratio load / read (target <= 2), of the sums and of the fastest
// and the median read-and-load pairs, and the peak resident memory
// against the files' size.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "bench_support.h"
#include "levelfiles/level_files.h"
#include "levelfiles/level_location.h"
#include "platform/platform.h"
#include "render/level_load.h"
#include "sample/sample_level.h"
#include "scene/level_state.h"
#include "scene/value_table.h"
#include "scene/value_tree.h"

namespace {

struct Level {
    std::string dir;
    LevelFiles files;
    uint64_t bytes = 0;
};

const Level& SampleFiles() {
    static const Level level = [] {
        Level l;
        l.dir = (std::filesystem::temp_directory_path() / "grell_bench_level").string();
        std::filesystem::create_directories(l.dir);
        std::string error;
        if (!WriteSampleLevel(l.dir, SamplePreset::Large, &error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            std::abort();
        }
        const std::string swp = l.dir + "/" + kSampleSwpName;
        const DerivedLevelPaths p = DeriveLevelPaths({}, swp);
        l.files = {p.grfPath, p.pidPath, swp, p.levelName};
        for (const std::string& f : {p.grfPath, p.pidPath, swp})
            l.bytes += std::filesystem::file_size(f);
        return l;
    }();
    return level;
}

size_t ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    benchmark::DoNotOptimize(bytes.data());
    return bytes.size();
}

double ReadFilesOnce() {
    const Level& l = SampleFiles();
    const auto t0 = std::chrono::steady_clock::now();
    size_t n = ReadAll(l.files.grfPath) + ReadAll(l.files.pidPath) + ReadAll(l.files.swpPath);
    benchmark::DoNotOptimize(n);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double LoadOnce(QuietPlatform& quiet) {
    const Level& l = SampleFiles();
    CurrentLevelFiles() = l.files;
    GetLevelState().startDirectory = "";
    Platform& previous = CurrentPlatform();
    SetPlatform(&quiet);
    const auto t0 = std::chrono::steady_clock::now();
    const bool ok = InitModels();
    const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    KillModels();
    // A run of the program loads one level, so its load never destroys a previous level's
    // script values; clear them here, outside the timing, as a fresh process would find them.
    ResetValueTree();
    ResetValueTable();
    SetPlatform(&previous);
    if (!ok)
        std::abort();
    return t;
}

void BM_ReadThreeFiles(benchmark::State& state) {
    SampleFiles();
    for (auto _ : state)
        state.SetIterationTime(ReadFilesOnce());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * SampleFiles().bytes));
}
BENCHMARK(BM_ReadThreeFiles)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_InitModels(benchmark::State& state) {
    SampleFiles();
    QuietPlatform quiet;
    for (auto _ : state)
        state.SetIterationTime(LoadOnce(quiet));
    state.counters["boxes"] = quiet.boxes;
}
BENCHMARK(BM_InitModels)->UseManualTime()->Unit(benchmark::kMillisecond);

// Both in one run, so the ratio is taken under the same conditions.
void BM_LoadOverRead(benchmark::State& state) {
    SampleFiles();
    QuietPlatform quiet;
    double load = 0, read = 0;
    std::vector<double> ratios;  // each iteration's own, so that a busy spell slows both halves
    for (auto _ : state) {
        const double r = ReadFilesOnce();
        const double l = LoadOnce(quiet);
        read += r;
        load += l;
        ratios.push_back(l / r);
    }
    std::sort(ratios.begin(), ratios.end());
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double peak = static_cast<double>(usage.ru_maxrss) * 1024.0;
    state.counters["ratio"] = load / read;  // target <= 2
    state.counters["ratio_min"] = ratios.front();
    state.counters["ratio_median"] = ratios[ratios.size() / 2];
    state.counters["files_MB"] = static_cast<double>(SampleFiles().bytes) / 1e6;
    state.counters["peak_MB"] = peak / 1e6;
    state.counters["peak_over_files"] = peak / static_cast<double>(SampleFiles().bytes);
}
BENCHMARK(BM_LoadOverRead)->Iterations(9)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
