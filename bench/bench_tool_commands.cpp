// What each grelltool command costs on the small sample level, as a user running it pays:
// the whole process, started afresh each time. "blocks" only lists the block file, so it is
// the floor any command pays (process start-up, the trigonometric tables); the commands that
// load the level are measured against it.
//
// Apart from those, "render" of the large sample level against "stats" of it (target <= 2):
// the picture's whole process, its load, bakes, uploads and one frame, over the load alone.
//
// The commands run in turn, round after round, so a busy machine slows them alike. Prints
// each command's fastest and median time and its ratio to "blocks" (target for stats: <= 2).
// GRELLTOOL names another grelltool to measure (an older build, say) in place of this one;
// GRELLTOOL_BEFORE names one to measure beside it, command by command in the same rounds, so
// a before and an after come from the same run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "sample/sample_level.h"

extern char** environ;

namespace {

std::string ToolPath(const char* variable, const char* fallback) {
    const char* other = std::getenv(variable);
    return other && *other ? other : fallback;
}

const std::string kTool = ToolPath("GRELLTOOL", GRELL_BINARY_DIR "/tools/grelltool");
const std::string kBefore = ToolPath("GRELLTOOL_BEFORE", "");

struct Command {
    const char* name;
    std::vector<std::string> args;  // after the tool's name
    std::vector<double> seconds;
    std::vector<double> before;  // with GRELLTOOL_BEFORE
};

bool RunQuietly(const std::string& tool, const std::vector<std::string>& args) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(tool.c_str()));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    return spawned == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

// Runs one command and adds its time; false when it fails.
bool Time(const std::string& tool, const Command& c, std::vector<double>& into) {
    const auto t0 = std::chrono::steady_clock::now();
    if (!RunQuietly(tool, c.args))
        return false;
    into.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    return true;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// The commands in turn, a round an iteration (each beside the older tool, if one is named);
// false, with the benchmark skipped, when one fails.
bool RunRounds(benchmark::State& state, std::vector<Command>& commands) {
    for (auto _ : state) {
        for (Command& c : commands) {
            if (!Time(kTool, c, c.seconds) || (!kBefore.empty() && !Time(kBefore, c, c.before))) {
                state.SkipWithError((std::string("grelltool ") + c.name + " failed").c_str());
                return false;
            }
        }
    }
    return true;
}

void BM_Commands(benchmark::State& state) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("grell_bench_tool_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "info");
    std::string error;
    if (!WriteSampleLevel(dir.string(), SamplePreset::Small, &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    const std::string swp = (dir / kSampleSwpName).string();
    std::vector<Command> commands = {
        {"blocks", {"blocks", (dir / kSampleGrfName).string()}, {}, {}},
        {"stats", {"stats", swp}, {}, {}},
        {"info", {"info", swp, "--out", (dir / "info").string()}, {}, {}},
        {"export-3ds", {"export-3ds", swp, "--out", (dir / "all.3ds").string()}, {}, {}},
        {"resave", {"resave", swp}, {}, {}},
    };
    if (!RunRounds(state, commands))
        return;
    std::filesystem::remove_all(dir);
    for (const Command& c : commands) {
        state.counters[std::string(c.name) + "_min_ms"] =
            *std::min_element(c.seconds.begin(), c.seconds.end()) * 1e3;
        state.counters[std::string(c.name) + "_median_ms"] = Median(c.seconds) * 1e3;
        if (!c.before.empty()) {
            state.counters[std::string("before_") + c.name + "_min_ms"] =
                *std::min_element(c.before.begin(), c.before.end()) * 1e3;
            state.counters[std::string("before_") + c.name + "_median_ms"] = Median(c.before) * 1e3;
        }
    }
}
BENCHMARK(BM_Commands)->Iterations(40)->Unit(benchmark::kMillisecond);

void BM_RenderOverStatsLarge(benchmark::State& state) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("grell_bench_render_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::string error;
    if (!WriteSampleLevel(dir.string(), SamplePreset::Large, &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    const std::string swp = (dir / kSampleSwpName).string();
    std::vector<Command> commands = {
        {"stats", {"stats", swp}, {}, {}},
        {"render", {"render", swp, "--out", (dir / "picture.png").string()}, {}, {}},
    };
    if (!RunRounds(state, commands))
        return;
    std::filesystem::remove_all(dir);
    const Command& stats = commands[0];
    const Command& render = commands[1];
    auto figures = [&](const char* prefix, const std::vector<double>& s,
                       const std::vector<double>& r) {
        const std::string p = prefix;
        const double statsMin = *std::min_element(s.begin(), s.end());
        const double renderMin = *std::min_element(r.begin(), r.end());
        state.counters[p + "stats_min_ms"] = statsMin * 1e3;
        state.counters[p + "render_min_ms"] = renderMin * 1e3;
        state.counters[p + "render_over_stats_min"] = renderMin / statsMin;
        state.counters[p + "render_over_stats_median"] = Median(r) / Median(s);
    };
    figures("", stats.seconds, render.seconds);
    if (!kBefore.empty())
        figures("before_", stats.before, render.before);
}
BENCHMARK(BM_RenderOverStatsLarge)->Iterations(8)->Unit(benchmark::kMillisecond);

// Keeps the counters of the one run.
class CountersReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                for (const auto& [name, value] : run.counters)
                    counters[name] = value.value;
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> counters;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    CountersReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto& c = reporter.counters;
    for (const char* tool : {"before_", ""}) {
        for (const char* which : {"min", "median"}) {
            const std::string suffix = std::string("_") + which + "_ms";
            const std::string prefix = tool;
            const double blocks = c[prefix + "blocks" + suffix];
            if (blocks <= 0)
                continue;
            std::printf("%s%-6s blocks %.1f ms", *tool ? "before: " : "", which, blocks);
            for (const char* name : {"stats", "info", "export-3ds", "resave"}) {
                const double t = c[prefix + name + suffix];
                std::printf(", %s %.1f ms (%.2f)", name, t, t / blocks);
            }
            std::printf("  [ratio to blocks; target for stats <= 2]\n");
        }
    }
    benchmark::Shutdown();
    return 0;
}
