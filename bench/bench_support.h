// What the benchmark programs share: the large sample level written to a fresh folder and
// loaded as the window would load it, and a reporter that keeps each run's time and counters
// so a program can print its ratios once every benchmark has run.
#pragma once

#include <GL/gl.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "gl/headless_gl.h"
#include "levelfiles/level_files.h"
#include "platform/platform.h"
#include "render/camera.h"
#include "render/level_load.h"
#include "render/render_state.h"
#include "render/scene_frame.h"
#include "sample/sample_level.h"

// Swallows a load's trace lines (one per object) and counts its message boxes.
class QuietPlatform : public Platform {
public:
    MsgResult ShowMessageBox(const MessageBoxRequest&) override {
        ++boxes;
        return MsgResult::Ok;
    }
    std::optional<std::string> ChooseOpenFile(const FileDialogRequest&) override { return {}; }
    std::optional<std::string> ChooseSaveFile(const FileDialogRequest&) override { return {}; }
    void DebugOutput(const std::string&) override {}
    int boxes = 0;
};

// Writes the large sample level into a folder of its own ("grell_bench_<tag>_<pid>" in the
// temporary folder), prepares the current GL context for drawing and points the level files
// at the sample. False when the level cannot be written (with the reason in `error` when
// given).
inline bool WriteLargeSample(const std::string& tag, std::string* error = nullptr) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("grell_bench_" + tag + "_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    if (!WriteSampleLevel(dir.string(), SamplePreset::Large, error))
        return false;
    InitRenderContext();
    LevelFiles& files = CurrentLevelFiles();
    files.grfPath = (dir / kSampleGrfName).string();
    files.pidPath = (dir / kSamplePidName).string();
    files.swpPath = (dir / kSampleSwpName).string();
    files.levelName = "sample-130";
    return true;
}

// The same, then loads it as the window would. False also when it does not load.
inline bool WriteAndLoadLargeSample(const std::string& tag, std::string* error = nullptr) {
    return WriteLargeSample(tag, error) && InitModels();
}

// Draws frames of `width` x `height` into framebuffer 0 at a still clock until the picture
// has stayed the same for eight frames in a row: textures uploaded, lists compiled, the ground
// refined and every texture it needs baked (a bake of a node out of sight changes nothing on
// screen, so one unchanged frame is not enough). False when that takes more than 2 000
// frames. Returns the frames drawn in `frames` when given.
inline bool SettleView(int width, int height, int* frames = nullptr) {
    auto read = [&] {
        std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    };
    GetRenderState().frameClock = 0.0;
    DrawLevelFrame(width, height);
    std::vector<uint8_t> last = read();
    int unchanged = 0;
    for (int frame = 1; frame <= 2000; ++frame) {
        DrawLevelFrame(width, height);
        std::vector<uint8_t> now = read();
        unchanged = now == last ? unchanged + 1 : 0;
        if (unchanged == 8) {
            if (frames)
                *frames = frame + 1;
            return true;
        }
        last = std::move(now);
    }
    return false;
}

// The large sample level loaded once per program into a headless GL context of its own,
// with the window's 800 x 600 viewport. `loaded` is false when the context or the load failed.
struct HeadlessSampleLevel {
    HeadlessGl gl{64, 64};
    bool loaded = false;
};
inline HeadlessSampleLevel& LoadHeadlessSampleLevel(const std::string& tag) {
    static HeadlessSampleLevel* level = [&tag] {
        auto* l = new HeadlessSampleLevel;  // kept to the end: the level's GL objects live in it
        if (l->gl.Ok()) {
            l->loaded = WriteAndLoadLargeSample(tag);
            StoreViewportSize(800, 600);
        }
        return l;
    }();
    return *level;
}

// Keeps, for each benchmark that ran without error, its real time per iteration in seconds
// and its counters, under the benchmark's name up to the first "/" (so "BM_X/real_time" is
// found as "BM_X"). Aggregates of repeated runs are left out: the last repetition counts.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred)
                continue;
            const std::string full = run.benchmark_name();
            const std::string name = full.substr(0, full.find('/'));
            seconds_[name] =
                run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            for (const auto& [counter, value] : run.counters)
                counters_[name][counter] = value.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    std::optional<double> Seconds(const std::string& name) const {
        const auto it = seconds_.find(name);
        if (it == seconds_.end())
            return std::nullopt;
        return it->second;
    }

    // The ratio of two runs' times, when both ran and the second took any time at all.
    std::optional<double> Ratio(const std::string& name, const std::string& base) const {
        const auto a = Seconds(name);
        const auto b = Seconds(base);
        if (!a || !b || *b <= 0)
            return std::nullopt;
        return *a / *b;
    }

    std::optional<double> Counter(const std::string& name, const std::string& counter) const {
        const auto run = counters_.find(name);
        if (run == counters_.end())
            return std::nullopt;
        const auto it = run->second.find(counter);
        if (it == run->second.end())
            return std::nullopt;
        return it->second;
    }

    // Every run's time in seconds, by name in alphabetical order.
    const std::map<std::string, double>& AllSeconds() const { return seconds_; }

private:
    std::map<std::string, double> seconds_;
    std::map<std::string, std::map<std::string, double>> counters_;
};

// The main of a program that prints ratios: reads the benchmark options (an unknown one ends
// the program with 1), calls `before` (for a line on what is measured), runs the benchmarks,
// then hands their times to `after`.
inline int RunBenchmarksWithRatios(int argc, char** argv, const std::function<void()>& before,
                                   const std::function<void(const RatioReporter&)>& after) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    if (before)
        before();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (after)
        after(reporter);
    benchmark::Shutdown();
    return 0;
}
