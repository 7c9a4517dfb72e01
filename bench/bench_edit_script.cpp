// Many more seeds of the edit-script check than CI runs (tests/tools/edit_script.h): each seed
// a random script of edits on the sample level, saved and read back. Prints every problem
// found, the seeds per second, and exits non-zero when any seed failed.
//
// GRELL_EDIT_SEEDS (default 2000) seeds from GRELL_EDIT_FIRST_SEED (default 1000, after the
// ones CI runs).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/edit_script.h"

namespace {

uint32_t FromEnvironment(const char* name, uint32_t fallback) {
    const char* text = std::getenv(name);
    return text && *text ? static_cast<uint32_t>(std::strtoul(text, nullptr, 10)) : fallback;
}

std::vector<std::string> g_problems;

void BM_EditScriptSeeds(benchmark::State& state) {
    const uint32_t first = FromEnvironment("GRELL_EDIT_FIRST_SEED", 1000);
    const uint32_t count = FromEnvironment("GRELL_EDIT_SEEDS", 2000);
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("grell_bench_edit_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    for (auto _ : state)
        g_problems = edit_script::RunSeeds(dir.string(), first, count);
    std::filesystem::remove_all(dir);
    state.counters["seeds"] = count;
    state.counters["seeds/s"] = benchmark::Counter(count, benchmark::Counter::kIsRate);
    state.counters["problems"] = static_cast<double>(g_problems.size());
}
BENCHMARK(BM_EditScriptSeeds)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    ::setenv("XDG_CONFIG_HOME", "/nonexistent", 1);
    ::setenv("WINEPREFIX", "/nonexistent", 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const std::string& p : g_problems)
        std::printf("%s\n", p.c_str());
    std::printf("%zu problems\n", g_problems.size());
    return g_problems.empty() ? 0 : 1;
}
