// What each grelltool command costs on the small sample level, as a user running it pays:
// the whole process, started afresh each time. "blocks" only lists the block file, so it is
// the floor any command pays (process start-up, the trigonometric tables); the commands that
// load the level are measured against it.
//
// The commands run in turn, round after round, so a busy machine slows them alike. Prints
// each command's fastest and median time and its ratio to "blocks" (target for stats: <= 2).
// GRELLTOOL names another grelltool to measure (an older build, say) in place of this one.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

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

std::string ToolPath() {
    const char* other = std::getenv("GRELLTOOL");
    return other && *other ? other : GRELL_BINARY_DIR "/tools/grelltool";
}

const std::string kTool = ToolPath();

struct Command {
    const char* name;
    std::vector<std::string> args;  // after the tool's name
    std::vector<double> seconds;
};

bool RunQuietly(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(kTool.c_str()));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, kTool.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    return spawned == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

void BM_Commands(benchmark::State& state) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("grell_bench_tool_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "info");
    std::string error;
    if (!WriteSampleLevel(dir.string(), SamplePreset::Small, &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    const std::string swp = (dir / kSampleSwpName).string();
    std::vector<Command> commands = {
        {"blocks", {"blocks", (dir / kSampleGrfName).string()}, {}},
        {"stats", {"stats", swp}, {}},
        {"info", {"info", swp, "--out", (dir / "info").string()}, {}},
        {"export-3ds", {"export-3ds", swp, "--out", (dir / "all.3ds").string()}, {}},
        {"resave", {"resave", swp}, {}},
    };
    for (auto _ : state) {
        for (Command& c : commands) {
            const auto t0 = std::chrono::steady_clock::now();
            if (!RunQuietly(c.args)) {
                state.SkipWithError((std::string("grelltool ") + c.name + " failed").c_str());
                return;
            }
            c.seconds.push_back(
                std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        }
    }
    std::filesystem::remove_all(dir);
    for (const Command& c : commands) {
        state.counters[std::string(c.name) + "_min_ms"] =
            *std::min_element(c.seconds.begin(), c.seconds.end()) * 1e3;
        state.counters[std::string(c.name) + "_median_ms"] = Median(c.seconds) * 1e3;
    }
}
BENCHMARK(BM_Commands)->Iterations(40)->Unit(benchmark::kMillisecond);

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
    for (const char* which : {"min", "median"}) {
        const std::string suffix = std::string("_") + which + "_ms";
        const double blocks = c["blocks" + suffix];
        if (blocks <= 0)
            continue;
        std::printf("%-6s blocks %.1f ms", which, blocks);
        for (const char* name : {"stats", "info", "export-3ds", "resave"})
            std::printf(", %s %.1f ms (%.2f)", name, c[name + suffix], c[name + suffix] / blocks);
        std::printf("  [ratio to blocks; target for stats <= 2]\n");
    }
    benchmark::Shutdown();
    return 0;
}
