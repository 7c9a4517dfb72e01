/*
 * Sends each output file either into the active batch or straight to an atomic write, and takes a
 * batch from staging to its final names. Write adds one record to the staged list per file; Commit
 * works through that list in passes (sync, rename, folder sync) and empties it; the destructor
 * unlinks whatever is still listed. A file that fails in one pass drops out of the later ones
 * while the others carry on.
 */
#include "export/output_batch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <set>
#include <utility>

#include "platform/files.h"

// Borrowed, not owned: it must be reset before the batch it points at is destroyed, because
// WriteOutputFile calls through it.
static OutputBatch* gActiveBatch = nullptr;

void SetActiveOutputBatch(OutputBatch* batch) {
    gActiveBatch = batch;
}

OutputBatch* ActiveOutputBatch() {
    return gActiveBatch;
}

bool WriteOutputFile(const std::string& path, std::span<const uint8_t> bytes, std::string* error) {
    if (gActiveBatch)
        return gActiveBatch->Write(path, bytes, error);
    return WriteFileAtomically(path, bytes, error);
}

// The slash is kept so that a file in the root stays apart from a bare name: "/a.bmp" gives "/",
// while "a.bmp" gives the empty text, which Commit opens as ".".
static std::string FolderPart(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

OutputBatch::~OutputBatch() {
    Discard();
}

void OutputBatch::Discard() {
    for (const StagedFile& f : staged_)
        ::unlink(f.temp.c_str());
    staged_.clear();
}

bool OutputBatch::Write(const std::string& path, std::span<const uint8_t> bytes,
                        std::string* error) {
    std::optional<StagedWrite> staged = StageFileBeside(path, bytes, false, error);
    if (!staged)
        return false;
    staged_.push_back({std::move(staged->temp), std::move(staged->target), path});
    return true;
}

bool OutputBatch::Commit(std::vector<std::string>* failed) {
    bool allOk = true;
    // The temporary file is removed here because the list is later cleared without unlinking
    // anything.
    auto fail = [&](const StagedFile& f, const std::string& text) {
        if (failed)
            failed->push_back(f.path + ": " + text + ": " + std::strerror(errno));
        ::unlink(f.temp.c_str());
        allOk = false;
    };
    // Only complete contents may ever take a target's name: wait for the disk first, for
    // every file (the write-back started when each was written), then rename them all.
    std::vector<const StagedFile*> durable;
    // The durable list points into staged_, which must not change until the renames are done.
    for (const StagedFile& f : staged_) {
        const int fd = ::open(f.temp.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            fail(f, "cannot reopen the temporary file");
            continue;
        }
        const bool synced = ::fsync(fd) == 0;
        ::close(fd);
        if (synced)
            durable.push_back(&f);
        else
            fail(f, "cannot write");
    }
    std::set<std::string> folders;
    for (const StagedFile* f : durable) {
        if (::rename(f->temp.c_str(), f->target.c_str()) != 0) {
            fail(*f, "cannot replace");
            continue;
        }
        folders.insert(FolderPart(f->target));
    }
    // Each temporary file has by now been renamed or unlinked, so the destructor must find nothing
    // left to remove.
    staged_.clear();
    // The renames themselves become durable with their folders.
    for (const std::string& folder : folders) {
        const int fd =
            ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            ::fsync(fd);
            ::close(fd);
        }
    }
    return allOk;
}
