// The files of one export, made durable together.
//
// Every file is written in full to a hidden temporary file beside its target and handed to
// the disk at once (without waiting). Commit then waits until each temporary file is on the
// disk, renames each over its target in the order written and finally syncs the folders
// once. A target therefore only ever names complete contents, as with WriteFileAtomically,
// but the export waits for the disk a few times instead of once per file. A batch that is
// destroyed before Commit removes its temporary files and leaves every target untouched.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

class OutputBatch {
public:
    OutputBatch() = default;
    OutputBatch(const OutputBatch&) = delete;
    OutputBatch& operator=(const OutputBatch&) = delete;
    ~OutputBatch();

    // Writes `bytes` to a temporary file beside `path` (through a link: beside the file it
    // points at). False, with the reason in `error`, when that file cannot be created or
    // fully written; nothing is then left behind.
    bool Write(const std::string& path, std::span<const uint8_t> bytes,
               std::string* error = nullptr);

    // Makes every staged file durable and moves it into place. True when all of them are
    // in place; otherwise `failed` (if given) receives one "path: reason" line per target
    // that was not replaced, and that target is untouched.
    bool Commit(std::vector<std::string>* failed = nullptr);

    size_t Staged() const { return staged_.size(); }

private:
    struct StagedFile {
        std::string temp;
        std::string target;  // the file to replace (a link's destination)
        std::string path;    // as given, for messages
    };
    void Discard();
    std::vector<StagedFile> staged_;
};

// While a batch is active, the export's writers (the .3ds file and the bitmaps) put their
// files into it; otherwise each file is written on its own with WriteFileAtomically.
// SetActiveOutputBatch(nullptr) ends it (and is the reset for tests).
void SetActiveOutputBatch(OutputBatch* batch);
OutputBatch* ActiveOutputBatch();

// Writes one output file through the active batch, or atomically on its own.
bool WriteOutputFile(const std::string& path, std::span<const uint8_t> bytes,
                     std::string* error = nullptr);

// Makes `batch` the active one for the lifetime of the guard.
class ScopedOutputBatch {
public:
    explicit ScopedOutputBatch(OutputBatch& batch) : previous_(ActiveOutputBatch()) {
        SetActiveOutputBatch(&batch);
    }
    ~ScopedOutputBatch() { SetActiveOutputBatch(previous_); }
    ScopedOutputBatch(const ScopedOutputBatch&) = delete;
    ScopedOutputBatch& operator=(const ScopedOutputBatch&) = delete;

private:
    OutputBatch* previous_;
};
