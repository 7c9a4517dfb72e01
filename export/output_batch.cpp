#include "export/output_batch.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>

#include "platform/files.h"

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

static bool Fail(std::string* error, const std::string& text) {
    if (error)
        *error = text + ": " + std::strerror(errno);
    return false;
}

static std::string FolderPart(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

static bool WriteAll(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

static mode_t NewFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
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
    // Writing through a link keeps the link: the file it points at is the one replaced.
    std::string target = path;
    struct stat lst;
    if (::lstat(path.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
        char real[PATH_MAX];
        if (::realpath(path.c_str(), real))
            target = real;
    }
    struct stat st;
    const bool existed = ::stat(target.c_str(), &st) == 0;
    if (existed && S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        return Fail(error, "cannot write " + path);
    }
    const size_t slash = target.find_last_of('/');
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    std::string pattern = FolderPart(target) + "." + name + ".tmpXXXXXX";
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0)
        return Fail(error, "cannot create a file beside " + path);
    bool ok = WriteAll(fd, bytes.data(), bytes.size());
    if (!ok)
        Fail(error, "cannot write " + path);
    if (ok) {
        ::fchmod(fd, existed ? (st.st_mode & 07777) : NewFileMode());
        // Start the write-back now; Commit only waits for it.
        ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    }
    if (::close(fd) != 0 && ok)
        ok = Fail(error, "cannot write " + path);
    if (!ok) {
        ::unlink(pattern.c_str());
        return false;
    }
    staged_.push_back({pattern, target, path});
    return true;
}

bool OutputBatch::Commit(std::vector<std::string>* failed) {
    bool allOk = true;
    auto fail = [&](const StagedFile& f, const std::string& text) {
        if (failed)
            failed->push_back(f.path + ": " + text + ": " + std::strerror(errno));
        ::unlink(f.temp.c_str());
        allOk = false;
    };
    // Only complete contents may ever take a target's name: wait for the disk first, for
    // every file (the write-back started when each was written), then rename them all.
    std::vector<const StagedFile*> durable;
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
