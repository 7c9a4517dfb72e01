// grelltool resave of the large sample, killed (SIGKILL, as a power loss would stop it) at
// many moments of its run: after each kill every file is either all old or all new, each
// backup is whole, both block files load, and the next save completes and leaves no
// temporary file behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "export/export_test_util.h"
#include "levelfiles/grf_file.h"
#include "run_grelltool.h"
#include "sample/sample_level.h"

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// The files whose names start with "." (the program's temporary files).
std::vector<std::string> Hidden(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (name[0] == '.')
            names.push_back(name);
    }
    return names;
}

struct RunEnd {
    bool killed = false;
    std::chrono::microseconds took{};  // until it ended or was killed
};

// Starts `grelltool resave SWP` and kills it after `delay` unless it ends before.
RunEnd ResaveKilledAfter(const std::string& swp, std::chrono::microseconds delay) {
    const std::string tool = GrelltoolPath();
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execl(tool.c_str(), tool.c_str(), "resave", swp.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    const auto start = std::chrono::steady_clock::now();
    auto took = [&] {
        return std::chrono::duration_cast<std::chrono::microseconds>(
            std::chrono::steady_clock::now() - start);
    };
    if (pid < 0)
        return {};
    const auto deadline = start + delay;
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return {false, took()};  // it ended first
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return {WIFSIGNALED(status), took()};
}

struct Level {
    std::string oldGrf, oldScn, newGrf, newScn;
};

class ResaveKill : public testing::Test {
protected:
    static void SetUpTestSuite() {
        ::setenv("XDG_CONFIG_HOME", "/nonexistent", 1);
        ::setenv("WINEPREFIX", "/nonexistent", 1);
        const SampleLevel sample = BuildSampleLevel(SamplePreset::Large);
        // The level as another tool may have written it: the region list's last word (never
        // read) differs from what the save writes, so an old and a new .grf can be told apart.
        GrfFile grf;
        ASSERT_TRUE(grf.LoadFromBytes(sample.grf));
        GrfBlock* region = grf.BlockByName(".region");
        ASSERT_NE(region, nullptr);
        std::vector<uint8_t> payload(region->Payload().begin(), region->Payload().end());
        payload[payload.size() - 1] ^= 0x5A;
        region->SetPayload(std::move(payload));
        const std::vector<uint8_t> grfBytes = grf.Serialize();
        level_ = new Level;
        level_->oldGrf.assign(grfBytes.begin(), grfBytes.end());
        level_->oldScn.assign(sample.scn.begin(), sample.scn.end());
        pid_.assign(sample.pid.begin(), sample.pid.end());
        swp_.assign(sample.swp.begin(), sample.swp.end());

        // The new files, from a save that runs to its end, and how long one takes.
        ScratchDir dir;
        Restore(dir.Path());
        const ToolResult r = RunGrelltool({"resave", dir.Path(kSampleSwpName)});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        level_->newGrf = ReadFile(dir.Path(kSampleGrfName));
        level_->newScn = ReadFile(dir.Path(kSampleScnName));
        ASSERT_NE(level_->newGrf, level_->oldGrf);
        ASSERT_NE(level_->newScn, level_->oldScn);
    }
    static void TearDownTestSuite() {
        delete level_;
        level_ = nullptr;
    }

    static void Restore(const std::string& dir) {
        WriteFile(dir + "/" + kSampleGrfName, level_->oldGrf);
        WriteFile(dir + "/" + kSampleScnName, level_->oldScn);
        WriteFile(dir + "/" + kSamplePidName, pid_);
        WriteFile(dir + "/" + kSampleSwpName, swp_);
        std::filesystem::remove(dir + "/" + kSampleGrfName + ".orig");
        std::filesystem::remove(dir + "/" + kSampleScnName + ".orig");
    }

    static Level* level_;
    static std::string pid_, swp_;
};

Level* ResaveKill::level_ = nullptr;
std::string ResaveKill::pid_, ResaveKill::swp_;

TEST_F(ResaveKill, EveryFileIsOldOrNewAfterAKillAtAnyMoment) {
    ASSERT_NE(level_, nullptr);
    constexpr int kWorkers = 4;
#if defined(__SANITIZE_ADDRESS__)
    // Each run is many times slower under the sanitizers, which look for other faults.
    constexpr int kKillsEach = 5;
#else
    constexpr int kKillsEach = 30;
#endif
    std::mutex lock;
    std::vector<std::string> problems;
    int killed = 0, left = 0;
    ScratchDir scratch;  // one folder per worker inside it
    auto worker = [&](int w) {
        const std::string folder = scratch.Path("worker" + std::to_string(w));
        std::filesystem::create_directories(folder);
        const std::string grf = folder + "/" + kSampleGrfName, scn = folder + "/" + kSampleScnName;
        const std::string swp = folder + "/" + kSampleSwpName;
        auto problem = [&](const std::string& what) {
            std::lock_guard<std::mutex> guard(lock);
            problems.push_back(what);
        };
        // How long a whole run takes here, with the other workers running: the shortest
        // run seen so far, so that the kills keep falling inside a run as the machine's load
        // changes.
        Restore(folder);
        auto runTime = ResaveKilledAfter(swp, std::chrono::seconds(60)).took;
        for (int k = 0; k < kKillsEach; ++k) {
            Restore(folder);
            // Spread over the whole run, most of them in its second half where the save is.
            const int n = w + kWorkers * k;
            const double f = static_cast<double>(n) / (kWorkers * kKillsEach);
            const double at = n % 3 == 0 ? f : 0.5 + 0.5 * f;
            const auto delay =
                std::chrono::microseconds(static_cast<int64_t>(at * runTime.count()));
            const RunEnd end = ResaveKilledAfter(swp, delay);
            const bool wasKilled = end.killed;
            if (!wasKilled)
                runTime = std::min(runTime, end.took);
            const std::string tag = "kill after " + std::to_string(delay.count()) + " us: ";
            const std::string g = ReadFile(grf), s = ReadFile(scn);
            if (g != level_->oldGrf && g != level_->newGrf)
                problem(tag + "the .grf is neither old nor new");
            if (s != level_->oldScn && s != level_->newScn)
                problem(tag + "the .scn is neither old nor new");
            for (const auto& [backup, old] : {std::pair{grf + ".orig", &level_->oldGrf},
                                              std::pair{scn + ".orig", &level_->oldScn}}) {
                if (std::filesystem::exists(backup) && ReadFile(backup) != *old)
                    problem(tag + backup + " is not a whole copy");
            }
            GrfFile check;
            if (!check.Load(grf) || !check.Load(scn))
                problem(tag + "a block file does not load: " + check.LastError());
            std::lock_guard<std::mutex> guard(lock);
            killed += wasKilled;
            left += static_cast<int>(Hidden(folder).size());
        }
        // The next save runs through, and removes what a killed one left.
        const ToolResult r = RunGrelltool({"resave", swp});
        if (r.exitCode != 0)
            problem("the save after the kills failed: " + r.err);
        if (ReadFile(grf) != level_->newGrf || ReadFile(scn) != level_->newScn)
            problem("the save after the kills wrote other files");
        if (!Hidden(folder).empty())
            problem("temporary files are left after a save: " + Hidden(folder)[0]);
    };
    std::vector<std::thread> threads;
    for (int w = 0; w < kWorkers; ++w)
        threads.emplace_back(worker, w);
    for (std::thread& t : threads)
        t.join();
    for (const std::string& p : problems)
        ADD_FAILURE() << p;
    // Most runs were stopped part-way, or the test showed nothing.
    EXPECT_GT(killed, kWorkers * kKillsEach / 3);
    RecordProperty("killed", killed);
    RecordProperty("temporaryFilesLeft", left);
}

}  // namespace
