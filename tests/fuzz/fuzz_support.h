// What the fuzz targets share: a check that names the failed condition and its line before
// aborting, so a crash the fuzzer finds says what broke (assert would vanish under NDEBUG),
// and a platform that answers every box at once and prints nothing (a fuzzer runs millions
// of inputs; the debugger output of each would bury the report).
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/platform.h"

#define CHECK(condition)                                                                 \
    do {                                                                                 \
        if (!(condition)) {                                                              \
            std::fprintf(stderr, "check failed at line %d: %s\n", __LINE__, #condition); \
            std::abort();                                                                \
        }                                                                                \
    } while (0)

class SilentPlatform : public Platform {
public:
    MsgResult ShowMessageBox(const MessageBoxRequest&) override { return MsgResult::Ok; }
    std::optional<std::string> ChooseOpenFile(const FileDialogRequest&) override { return {}; }
    std::optional<std::string> ChooseSaveFile(const FileDialogRequest&) override { return {}; }
    void DebugOutput(const std::string&) override {}
};

// Installs the silent platform once; call at the top of every target.
inline void InstallSilentPlatform() {
    static SilentPlatform platform;
    if (InstalledPlatform() != &platform)
        SetPlatform(&platform);
}

// A folder of the run's own for targets that go through files: in memory when the system
// has /dev/shm, named after the process, removed at exit.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& prefix) {
        const std::filesystem::path base = std::filesystem::exists("/dev/shm")
                                               ? std::filesystem::path("/dev/shm")
                                               : std::filesystem::temp_directory_path();
        path_ = (base / (prefix + std::to_string(::getpid()))).string();
        std::filesystem::create_directories(path_);
    }
    ~ScratchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};
