#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <set>
#include <utility>
#include <vector>

static const char* FileKind(mode_t mode) {
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISFIFO(mode))
        return "a named pipe";
    if (S_ISCHR(mode))
        return "a character device";
    if (S_ISBLK(mode))
        return "a block device";
    if (S_ISSOCK(mode))
        return "a socket";
    return "not a plain file";
}

std::string ReasonWithoutPath(std::string reason, const std::string& path) {
    if (reason.rfind(path + ": ", 0) == 0)
        reason.erase(0, path.size() + 2);
    return reason;
}

std::optional<std::string> NonRegularFileKind(const std::string& path) {
    struct stat st;
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode))
        return std::nullopt;
    return FileKind(st.st_mode);
}

std::optional<OpenedFile> OpenRegularFile(const std::string& path, uint64_t maxSize,
                                          std::string* error) {
    auto fail = [&](const std::string& why) -> std::optional<OpenedFile> {
        if (error)
            *error = path + ": " + why;
        return std::nullopt;
    };
    if (path.empty())
        return fail("no file name");
    // Non-blocking, or a named pipe would hang the open until someone writes to it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return fail(std::strerror(errno));
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        const int saved = errno;
        ::close(fd);
        return fail(std::strerror(saved));
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(std::string("not a regular file (") + FileKind(st.st_mode) + ")");
    }
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    if (size > maxSize) {
        ::close(fd);
        return fail(std::to_string(size) + " bytes, more than such a file can hold (" +
                    std::to_string(maxSize) + ")");
    }
    // Reads of a regular file never block; the flag only mattered for the open.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return OpenedFile{fd, size};
}

std::optional<std::vector<uint8_t>> ReadRegularFile(const std::string& path, uint64_t maxSize,
                                                    std::string* error) {
    std::optional<OpenedFile> file = OpenRegularFile(path, maxSize, error);
    if (!file)
        return std::nullopt;
    std::vector<uint8_t> bytes;
    bytes.reserve(static_cast<size_t>(file->size));
    uint8_t chunk[1 << 16];
    for (;;) {
        const ssize_t n = ::read(file->fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            if (error)
                *error = path + ": " + std::strerror(errno);
            ::close(file->fd);
            return std::nullopt;
        }
        if (n == 0)
            break;
        // A file that grows while it is read stops at the limit all the same.
        if (bytes.size() + static_cast<size_t>(n) > maxSize) {
            if (error)
                *error = path + ": more than " + std::to_string(maxSize) +
                         " bytes, more than such a file can hold";
            ::close(file->fd);
            return std::nullopt;
        }
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    ::close(file->fd);
    return bytes;
}

bool FileExists(const std::string& path) {
    std::optional<OpenedFile> file = OpenRegularFile(path, kNoSizeLimit);
    if (!file)
        return false;
    ::close(file->fd);
    return true;
}

bool DirectoryExists(const std::string& path) {
    if (path.empty())
        return false;
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

static bool PathPresent(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// ASCII case folding on purpose: the locale must not change which file a name finds.
static bool SameIgnoringCase(const std::string& a, const char* b) {
    const size_t n = std::strlen(b);
    if (a.size() != n)
        return false;
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z')
            x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// The entry of `dir` whose name matches `name` ignoring case; the first in byte order when
// several do, so the answer does not depend on the order the directory lists them in.
static bool FindIgnoringCase(const std::string& dir, const std::string& name, std::string* found) {
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d)
        return false;
    std::vector<std::string> matches;
    while (dirent* e = ::readdir(d)) {
        if (SameIgnoringCase(name, e->d_name))
            matches.emplace_back(e->d_name);
    }
    ::closedir(d);
    if (matches.empty())
        return false;
    *found = *std::min_element(matches.begin(), matches.end());
    return true;
}

std::string ResolvePathCase(const std::string& path) {
    if (path.empty() || PathPresent(path))
        return path;

    std::vector<std::string> parts;
    std::string current;
    for (char ch : path) {
        if (ch == '/' || ch == '\\') {
            if (!current.empty())
                parts.push_back(current);
            current.clear();
        } else {
            current += ch;
        }
    }
    if (!current.empty())
        parts.push_back(current);
    const bool absolute = path[0] == '/' || path[0] == '\\';
    const char last = path.back();
    const bool trailingSeparator = last == '/' || last == '\\';

    std::string resolved = absolute ? "/" : "";
    for (size_t i = 0; i < parts.size(); ++i) {
        const std::string& part = parts[i];
        const std::string dir = resolved;
        std::string candidate = dir + part;
        if (part != "." && part != ".." && !PathPresent(candidate)) {
            std::string match;
            if (FindIgnoringCase(dir, part, &match)) {
                candidate = dir + match;
            } else if (i + 1 == parts.size() && !trailingSeparator &&
                       (dir.empty() || DirectoryExists(dir))) {
                // Only the file name is missing (a file about to be written): keep it as
                // typed, inside the folder as it exists on disk.
                candidate = dir + part;
            } else {
                return path;
            }
        }
        resolved = candidate;
        if (i + 1 < parts.size() || trailingSeparator)
            resolved += '/';
    }
    return resolved;
}

static void SplitPath(const std::string& target, std::string* dir, std::string* name) {
    const size_t slash = target.find_last_of('/');
    *dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    *name = slash == std::string::npos ? target : target.substr(slash + 1);
}

// Temporary files beside a target are named "." + its name + ".tmp" + six characters, in the
// same folder, so a rename or link never crosses file systems.
static std::string TempPrefix(const std::string& target) {
    std::string dir, name;
    SplitPath(target, &dir, &name);
    return dir + "." + name + ".tmp";
}

// A new, named temporary file beside `target`, locked (see RemoveStaleTempsBeside). Returns
// its descriptor and fills `tempPath`, or -1.
static int CreateTempBeside(const std::string& target, std::string* tempPath) {
    std::string pattern = TempPrefix(target) + "XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    const int fd = ::mkostemp(buffer.data(), O_CLOEXEC);
    if (fd >= 0) {
        ::flock(fd, LOCK_EX | LOCK_NB);
        *tempPath = buffer.data();
    }
    return fd;
}

// An unnamed file in the folder of `target` (O_TMPFILE), locked; -1 where the file system
// does not offer it. A process killed before the file gets a name leaves nothing behind.
static int CreateAnonymousBeside(const std::string& target) {
    std::string dir, name;
    SplitPath(target, &dir, &name);
    const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::flock(fd, LOCK_EX | LOCK_NB);
    return fd;
}

// Gives the unnamed file `fd` the name `path`; fails (EEXIST) when the name is taken.
static bool LinkAnonymous(int fd, const std::string& path) {
    if (::linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0)
        return true;
    if (errno == EEXIST)
        return false;
    // Linking by descriptor needs a privilege; the descriptor's /proc entry does not.
    char proc[64];
    std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
    return ::linkat(AT_FDCWD, proc, AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

// Gives the unnamed file `fd` a free temporary name beside `target`.
static bool NameAnonymousBeside(int fd, const std::string& target, std::string* tempPath) {
    static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static uint64_t counter = 0;
    const std::string prefix = TempPrefix(target);
    for (int attempt = 0; attempt < 100; ++attempt) {
        uint64_t x =
            (static_cast<uint64_t>(::getpid()) << 32) ^ ++counter ^
            static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        x *= 0x9E3779B97F4A7C15ull;
        std::string path = prefix;
        for (int k = 0; k < 6; ++k) {
            path += kChars[(x >> (58 - 6 * k)) % (sizeof kChars - 1)];
        }
        if (LinkAnonymous(fd, path)) {
            *tempPath = path;
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

bool RemoveStaleTempsBeside(const std::string& target) {
    std::string dir, name;
    SplitPath(target, &dir, &name);
    const std::string prefix = "." + name + ".tmp";
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d)
        return false;
    std::vector<std::string> stale;
    while (dirent* e = ::readdir(d)) {
        const std::string entry = e->d_name;
        if (entry.size() == prefix.size() + 6 && entry.compare(0, prefix.size(), prefix) == 0)
            stale.push_back(dir + entry);
    }
    ::closedir(d);
    bool removed = false;
    for (const std::string& path : stale) {
        // Only a regular file of ours that no running save holds locked (the writer keeps
        // its lock from creation to rename; the lock dies with the process).
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st, now;
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::lstat(path.c_str(), &now) == 0 &&
            now.st_dev == st.st_dev && now.st_ino == st.st_ino) {
            removed |= ::unlink(path.c_str()) == 0;
        }
        ::close(fd);
    }
    return removed;
}

static bool WriteAllChecked(int fd, const uint8_t* data, size_t size) {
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

static bool Fail(std::string* error, const std::string& what) {
    if (error)
        *error = what + ": " + std::strerror(errno);
    return false;
}

static mode_t NewFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
}

namespace {

// The step of a replacement a test may make fail (SetFileReplaceFaultForTesting).
std::function<int(FileReplaceStep, size_t)>& FaultHook() {
    static std::function<int(FileReplaceStep, size_t)> hook;
    return hook;
}

bool Injected(FileReplaceStep step, size_t file) {
    if (!FaultHook())
        return false;
    const int e = FaultHook()(step, file);
    if (e == 0)
        return false;
    errno = e;
    return true;
}

// The file a path names for writing: a link's destination, so writing through it keeps it.
std::string WriteTarget(const std::string& path) {
    struct stat lst;
    if (::lstat(path.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
        char real[PATH_MAX];
        if (::realpath(path.c_str(), real))
            return real;
    }
    return path;
}

// A file's contents written beside its target, not yet in its place.
struct Staged {
    int fd = -1;
    std::string temp;  // its name, once it has one
    std::string target;
    bool anonymous = false;

    void Discard() {
        if (!temp.empty())
            ::unlink(temp.c_str());
        temp.clear();
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
};

// Writes `bytes` into a new file beside `target` that has the owner and permissions of the
// file it replaces (`st` when `existed`), or those of a new file. Where the file system
// offers unnamed files the staged file has no name yet (see Name).
bool Stage(const std::string& path, const std::string& target, std::span<const uint8_t> bytes,
           bool existed, const struct stat& st, bool durable, size_t index, Staged* out,
           std::string* error) {
    out->target = target;
    if (Injected(FileReplaceStep::Stage, index))
        return Fail(error, "cannot write " + path);
    out->fd = CreateAnonymousBeside(target);
    out->anonymous = out->fd >= 0;
    if (out->fd < 0)
        out->fd = CreateTempBeside(target, &out->temp);
    if (out->fd < 0)
        return Fail(error, "cannot create a file beside " + path);
    bool ok = WriteAllChecked(out->fd, bytes.data(), bytes.size());
    if (!ok)
        Fail(error, "cannot write " + path);
    if (ok && ::fchmod(out->fd, existed ? (st.st_mode & 07777) : NewFileMode()) != 0)
        ok = Fail(error, "cannot set the permissions of " + path);
    if (ok && existed) {
        struct stat mine;
        if (::fstat(out->fd, &mine) == 0 &&
            (mine.st_uid != st.st_uid || mine.st_gid != st.st_gid)) {
            // The replacement must belong to whom the file belonged to.
            if (::fchown(out->fd, st.st_uid, st.st_gid) != 0)
                ok = Fail(error, "cannot keep the owner of " + path);
            else if (::fchmod(out->fd, st.st_mode & 07777) != 0)  // chown drops set-id bits
                ok = Fail(error, "cannot set the permissions of " + path);
        }
    }
    if (ok) {
        if (durable) {
            if (::fsync(out->fd) != 0)
                ok = Fail(error, "cannot write " + path);
        } else {
            // Start the write-back now; whoever moves the file into place waits for it.
            ::sync_file_range(out->fd, 0, 0, SYNC_FILE_RANGE_WRITE);
        }
    }
    if (!ok) {
        const int saved = errno;
        out->Discard();
        errno = saved;
    }
    return ok;
}

// Gives a staged file that has none a temporary name beside its target (the last step before
// it can be renamed into place).
bool Name(const std::string& path, Staged* staged, std::string* error) {
    if (!staged->temp.empty() || NameAnonymousBeside(staged->fd, staged->target, &staged->temp))
        return true;
    return Fail(error, "cannot create a file beside " + path);
}

// Whether `target` (what `path` names) may be replaced: a regular file the user may write
// and whose permissions have a write bit (so a file marked read-only is refused even when
// the program runs as root), or a free name, in a folder the user may write.
bool CheckReplaceable(const std::string& path, const std::string& target, bool* existed,
                      struct stat* st, std::string* error) {
    *existed = ::stat(target.c_str(), st) == 0;
    if (!*existed && errno != ENOENT)
        return Fail(error, "cannot write " + path);
    if (*existed) {
        if (S_ISDIR(st->st_mode)) {
            errno = EISDIR;
            return Fail(error, "cannot write " + path);
        }
        if (!S_ISREG(st->st_mode)) {
            if (error)
                *error = "cannot write " + path + ": not a regular file";
            return false;
        }
        if ((st->st_mode & 0222) == 0) {
            errno = EACCES;
            char mode[16];
            std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st->st_mode & 07777));
            if (error)
                *error = "cannot write " + path + ": " + std::strerror(errno) +
                         " (the file is read-only, mode " + mode + ")";
            return false;
        }
        if (::access(target.c_str(), W_OK) != 0)
            return Fail(error, "cannot write " + path);
    }
    std::string dir, name;
    SplitPath(target, &dir, &name);
    if (::access(dir.empty() ? "." : dir.c_str(), W_OK | X_OK) != 0)
        return Fail(error, "cannot write in the folder of " + path);
    return true;
}

bool SyncFolderOf(const std::string& target) {
    std::string dir, name;
    SplitPath(target, &dir, &name);
    const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

}  // namespace

void SetFileReplaceFaultForTesting(std::function<int(FileReplaceStep step, size_t file)> hook) {
    FaultHook() = std::move(hook);
}

bool CopyFileNoOverwrite(const std::string& from, const std::string& to, std::string* error) {
    // Only a regular file is copied: a named pipe would block the copy, a device like
    // /dev/zero would fill the disk.
    std::string why;
    const std::optional<OpenedFile> source = OpenRegularFile(from, kNoSizeLimit, &why);
    if (!source) {
        if (error)
            *error = "cannot copy " + why;
        return false;
    }
    const int in = source->fd;
    struct stat st;
    if (::fstat(in, &st) != 0) {
        ::close(in);
        return Fail(error, "cannot read " + from);
    }
    if (PathPresent(to)) {
        ::close(in);
        errno = EEXIST;
        return Fail(error, "cannot copy to " + to);
    }
    RemoveStaleTempsBeside(to);
    std::string temp;
    int out = CreateAnonymousBeside(to);
    const bool anonymous = out >= 0;
    if (!anonymous)
        out = CreateTempBeside(to, &temp);
    if (out < 0) {
        ::close(in);
        return Fail(error, "cannot create a file beside " + to);
    }
    bool ok = true;
    std::vector<uint8_t> chunk(1 << 16);
    for (;;) {
        const ssize_t n = ::read(in, chunk.data(), chunk.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ok = Fail(error, "cannot read " + from);
            break;
        }
        if (n == 0)
            break;
        if (!WriteAllChecked(out, chunk.data(), static_cast<size_t>(n))) {
            ok = Fail(error, "cannot write " + (anonymous ? to : temp));
            break;
        }
    }
    ::close(in);
    if (ok) {
        // A copy keeps the original's permissions and time of last change.
        ::fchmod(out, st.st_mode & 07777);
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        ::futimens(out, times);
        if (::fsync(out) != 0)
            ok = Fail(error, "cannot write " + (anonymous ? to : temp));
    }
    if (ok && anonymous) {
        // The copy gets its name only when complete, and linkat() refuses an existing name,
        // so a file that appeared meanwhile is never replaced.
        if (!LinkAnonymous(out, to))
            ok = Fail(error, "cannot copy to " + to);
        else
            SyncFolderOf(to);
    }
    if (::close(out) != 0 && ok && !anonymous)
        ok = Fail(error, "cannot write " + temp);
    if (ok && !anonymous) {
        // link() refuses an existing name, so a file that appeared meanwhile is never replaced.
        if (::link(temp.c_str(), to.c_str()) != 0) {
            if (errno == EPERM || errno == ENOTSUP || errno == EOPNOTSUPP || errno == ENOSYS) {
                // File systems without hard links: rename, but only to a free name.
                if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) !=
                    0)
                    ok = Fail(error, "cannot copy to " + to);
            } else {
                ok = Fail(error, "cannot copy to " + to);
            }
        }
        if (ok)
            SyncFolderOf(to);
    }
    if (!anonymous)
        ::unlink(temp.c_str());  // gone after a rename already; harmless then
    return ok;
}

std::optional<StagedWrite> StageFileBeside(const std::string& path, std::span<const uint8_t> bytes,
                                           bool durable, std::string* error) {
    const std::string target = WriteTarget(path);
    struct stat st;
    const bool existed = ::stat(target.c_str(), &st) == 0;
    if (existed && S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        Fail(error, "cannot write " + path);
        return std::nullopt;
    }
    Staged staged;
    if (!Stage(path, target, bytes, existed, st, durable, 0, &staged, error))
        return std::nullopt;
    if (!Name(path, &staged, error)) {
        staged.Discard();
        return std::nullopt;
    }
    ::close(staged.fd);
    return StagedWrite{staged.temp, staged.target};
}

bool ReplaceFilesTogether(std::span<const FileReplacement> files, ReplaceReport* report,
                          std::string* error) {
    ReplaceReport local;
    ReplaceReport& r = report ? *report : local;
    r = ReplaceReport{};
    std::vector<std::string> targets;
    std::vector<std::pair<bool, struct stat>> before(files.size());
    for (size_t k = 0; k < files.size(); ++k) {
        targets.push_back(WriteTarget(files[k].path));
        if (!CheckReplaceable(files[k].path, targets[k], &before[k].first, &before[k].second,
                              error)) {
            r.failed = k;
            return false;
        }
    }
    // Temporary files a killed save left beside these targets; ours, and no longer in use.
    for (const std::string& target : targets)
        RemoveStaleTempsBeside(target);

    std::vector<Staged> staged(files.size());
    auto discardAll = [&] {
        const int saved = errno;
        for (Staged& s : staged)
            s.Discard();
        errno = saved;
    };
    for (size_t k = 0; k < files.size(); ++k) {
        if (!Stage(files[k].path, targets[k], files[k].bytes, before[k].first, before[k].second,
                   true, k, &staged[k], error)) {
            discardAll();
            r.failed = k;
            return false;
        }
    }
    // Every file is complete on the disk; they get names only now (a process killed before
    // leaves nothing), and take their targets' names right after.
    for (size_t k = 0; k < files.size(); ++k) {
        if (!Name(files[k].path, &staged[k], error)) {
            discardAll();
            r.failed = k;
            return false;
        }
    }
    for (size_t k = 0; k < files.size(); ++k) {
        if (Injected(FileReplaceStep::Rename, k) ||
            ::rename(staged[k].temp.c_str(), staged[k].target.c_str()) != 0) {
            Fail(error, "cannot replace " + files[k].path);
            for (size_t j = 0; j < k; ++j) {
                staged[j].temp.clear();  // in place already
                SyncFolderOf(staged[j].target);
            }
            discardAll();
            r.failed = k;
            return false;
        }
        r.replaced = k + 1;
    }
    std::set<std::string> folders;
    for (Staged& s : staged) {
        s.temp.clear();
        std::string dir, name;
        SplitPath(s.target, &dir, &name);
        if (folders.insert(dir).second && !SyncFolderOf(s.target)) {
            // The files are in place; only their names may not survive a power loss yet.
            if (error)
                *error = "cannot sync the folder of " + s.target + ": " + std::strerror(errno);
        }
        s.Discard();  // closes, which drops the lock
    }
    return true;
}

bool WriteFileAtomically(const std::string& path, std::span<const uint8_t> bytes,
                         std::string* error) {
    const FileReplacement file{path, bytes};
    return ReplaceFilesTogether({&file, 1}, nullptr, error);
}
