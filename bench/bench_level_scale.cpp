// How the program grows with the level: the large sample level K = 1, 2, 4 and 8 times over
// (grelltool sample --scale K), each loaded in a process of its own so that its peak memory
// is its own.
//
// For each K one process loads the level as the command-line tool does (no GL context) and
// reports the load time and its peak resident memory; a second one loads it as the window
// does (a GL context current), lets the view at the player start settle (frames at a still
// clock until the picture stays the same) and times settled frames. Prints per K the
// load time, the peak memory and the frame time, the slopes of load time and memory per
// 20 000 objects (a least-squares line over the four levels), and the frame at K = 8 against
// the one at K = 1 (targets: memory <= 25 MiB per 20 000 objects, frame ratio <= 2).
#include <GL/gl.h>
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench_support.h"
#include "platform/platform.h"
#include "render/render_state.h"
#include "scene/scene_lists.h"

extern char** environ;

namespace {

constexpr int kScales[] = {1, 2, 4, 8};
constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr int kTimedFrames = 40;

std::string ProgramPath;
std::filesystem::path LevelsDir;

std::filesystem::path LevelDir(int scale) {
    return LevelsDir / ("scale" + std::to_string(scale));
}

double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// The peak resident memory of this process's own address space. Not ru_maxrss: a spawned
// child's starts at its parent's peak (the parent's pages count until the exec), and the
// parent has just written a level of K times the large sample, so the figure would be the
// parent's, not the load's. VmHWM belongs to the address space the exec made.
double PeakResidentMiB() {
    if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        double kib = -1;
        while (std::fgets(line, sizeof line, status)) {
            if (std::sscanf(line, "VmHWM: %lf kB", &kib) == 1)
                break;
        }
        std::fclose(status);
        if (kib >= 0)
            return kib / 1024.0;
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB
}

bool LoadLevelIn(const std::filesystem::path& dir) {
    LevelFiles& files = CurrentLevelFiles();
    files.grfPath = (dir / kSampleGrfName).string();
    files.pidPath = (dir / kSamplePidName).string();
    files.swpPath = (dir / kSampleSwpName).string();
    files.levelName = "sample-130";
    static QuietPlatform quiet;
    SetPlatform(&quiet);
    return InitModels();
}

// The child processes print one line of "name value" pairs on stdout.

int RunToolChild(int scale) {
    const auto t0 = std::chrono::steady_clock::now();
    const bool ok = LoadLevelIn(LevelDir(scale));
    const double load =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (!ok)
        return 1;
    std::printf("objects %zu load_s %.6f peak_MiB %.3f\n", Instances.size(), load,
                PeakResidentMiB());
    return 0;
}

int RunWindowChild(int scale) {
    HeadlessGl gl(kWidth, kHeight);
    if (!gl.Ok())
        return 2;
    InitRenderContext();
    if (!LoadLevelIn(LevelDir(scale)))
        return 1;
    int settle = 0;
    if (!SettleView(kWidth, kHeight, &settle))
        return 3;
    // Wall time, and the processor time of this thread alone (what the program itself spends
    // on a frame, less disturbed by a busy machine than the wall clock).
    std::vector<double> frames, cpu;
    for (int k = 0; k < kTimedFrames; ++k) {
        const double c0 = ThreadSeconds();
        const auto t0 = std::chrono::steady_clock::now();
        DrawLevelFrame(kWidth, kHeight);
        glFinish();
        frames.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        cpu.push_back(ThreadSeconds() - c0);
    }
    std::sort(frames.begin(), frames.end());
    std::sort(cpu.begin(), cpu.end());
    std::printf(
        "frame_min_ms %.4f frame_median_ms %.4f frame_cpu_median_ms %.4f settle_frames %d\n",
        frames.front() * 1e3, frames[frames.size() / 2] * 1e3, cpu[cpu.size() / 2] * 1e3, settle);
    return 0;
}

// Runs this program again as a child and reads its line back into name/value pairs.
std::map<std::string, double> RunChild(const char* mode, int scale, std::string& error) {
    int out[2];
    std::map<std::string, double> values;
    if (pipe(out) != 0) {
        error = "no pipe";
        return values;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string scaleText = std::to_string(scale);
    char* argv[] = {const_cast<char*>(ProgramPath.c_str()), const_cast<char*>(mode),
                    const_cast<char*>(scaleText.c_str()), const_cast<char*>(LevelsDir.c_str()),
                    nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, ProgramPath.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string text;
    char buf[512];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;)
        text.append(buf, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    if (spawned != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        error = std::string(mode) + " for scale " + scaleText + " failed";
        return values;
    }
    char name[64];
    double value = 0;
    int used = 0;
    for (const char* p = text.c_str(); std::sscanf(p, "%63s %lf%n", name, &value, &used) == 2;
         p += used)
        values[name] = value;
    return values;
}

void BM_Scale(benchmark::State& state) {
    const int scale = static_cast<int>(state.range(0));
    std::string error;
    std::filesystem::create_directories(LevelDir(scale));
    if (!WriteScaledSampleLevel(LevelDir(scale).string(), scale, &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    std::map<std::string, double> tool, window;
    for (auto _ : state) {
        tool = RunChild("--tool-child", scale, error);
        window = RunChild("--window-child", scale, error);
    }
    std::filesystem::remove_all(LevelDir(scale));
    if (tool.empty() || window.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (const auto& [name, value] : tool)
        state.counters[name] = value;
    for (const auto& [name, value] : window)
        state.counters[name] = value;
}
BENCHMARK(BM_Scale)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Iterations(1)->Unit(benchmark::kSecond);

// The least-squares slope of y over x.
double Slope(const std::vector<double>& x, const std::vector<double>& y) {
    const double n = static_cast<double>(x.size());
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        sx += x[i];
        sy += y[i];
        sxx += x[i] * x[i];
        sxy += x[i] * y[i];
    }
    const double d = n * sxx - sx * sx;
    return d != 0 ? (n * sxy - sx * sy) / d : 0.0;
}

// Keeps every scale's counters (by the number after the benchmark's name).
class ScaleReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred)
                continue;
            const std::string full = run.benchmark_name();
            const size_t slash = full.find('/');
            if (slash == std::string::npos)
                continue;
            const int scale = std::atoi(full.c_str() + slash + 1);
            for (const auto& [counter, value] : run.counters)
                byScale[scale][counter] = value.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<int, std::map<std::string, double>> byScale;
};

}  // namespace

int main(int argc, char** argv) {
    ProgramPath = argv[0];
    if (argc == 4 && (std::strcmp(argv[1], "--tool-child") == 0 ||
                      std::strcmp(argv[1], "--window-child") == 0)) {
        LevelsDir = argv[3];
        const int scale = std::atoi(argv[2]);
        return std::strcmp(argv[1], "--tool-child") == 0 ? RunToolChild(scale)
                                                         : RunWindowChild(scale);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    LevelsDir = std::filesystem::temp_directory_path() /
                ("grell_bench_scale_" + std::to_string(::getpid()));
    ScaleReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::filesystem::remove_all(LevelsDir);

    std::vector<double> objects, load, memory;
    std::printf("\n%6s %9s %10s %10s %14s %14s %14s\n", "K", "objects", "load ms", "peak MiB",
                "frame min ms", "frame med ms", "frame cpu ms");
    for (int k : kScales) {
        const auto it = reporter.byScale.find(k);
        if (it == reporter.byScale.end())
            continue;
        auto& c = it->second;
        std::printf("%6d %9.0f %10.1f %10.1f %14.2f %14.2f %14.2f\n", k, c["objects"],
                    c["load_s"] * 1e3, c["peak_MiB"], c["frame_min_ms"], c["frame_median_ms"],
                    c["frame_cpu_median_ms"]);
        objects.push_back(c["objects"] / 20000.0);
        load.push_back(c["load_s"] * 1e3);
        memory.push_back(c["peak_MiB"]);
    }
    if (objects.size() >= 2) {
        std::printf("load: %.1f ms per 20 000 objects\n", Slope(objects, load));
        std::printf("memory (tool, no GL): %.1f MiB per 20 000 objects (target <= 25)\n",
                    Slope(objects, memory));
    }
    const auto one = reporter.byScale.find(1), eight = reporter.byScale.find(8);
    if (one != reporter.byScale.end() && eight != reporter.byScale.end()) {
        for (const char* which : {"frame_min_ms", "frame_median_ms", "frame_cpu_median_ms"}) {
            const double a = one->second[which], b = eight->second[which];
            if (a > 0)
                std::printf(
                    "settled frame at the player start, K = 8 / K = 1 (%s): %.2f "
                    "(target <= 2)\n",
                    which, b / a);
        }
    }
    benchmark::Shutdown();
    return 0;
}
