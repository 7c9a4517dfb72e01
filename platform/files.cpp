#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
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

// A temporary file beside `target` (same folder, so a rename or link never crosses file
// systems). Returns its descriptor and fills `tempPath`, or -1.
static int CreateTempBeside(const std::string& target, std::string* tempPath) {
    const size_t slash = target.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    std::string pattern = dir + "." + name + ".tmpXXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    const int fd = ::mkostemp(buffer.data(), O_CLOEXEC);
    if (fd >= 0)
        *tempPath = buffer.data();
    return fd;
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
    std::string temp;
    const int out = CreateTempBeside(to, &temp);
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
            ok = Fail(error, "cannot write " + temp);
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
            ok = Fail(error, "cannot write " + temp);
    }
    if (::close(out) != 0 && ok)
        ok = Fail(error, "cannot write " + temp);
    if (ok) {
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
    }
    ::unlink(temp.c_str());  // gone after a rename already; harmless then
    return ok;
}

std::optional<StagedWrite> StageFileBeside(const std::string& path, std::span<const uint8_t> bytes,
                                           bool durable, std::string* error) {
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
        Fail(error, "cannot write " + path);
        return std::nullopt;
    }
    std::string temp;
    const int fd = CreateTempBeside(target, &temp);
    if (fd < 0) {
        Fail(error, "cannot create a file beside " + path);
        return std::nullopt;
    }
    bool ok = WriteAllChecked(fd, bytes.data(), bytes.size());
    if (!ok)
        Fail(error, "cannot write " + path);
    if (ok) {
        ::fchmod(fd, existed ? (st.st_mode & 07777) : NewFileMode());
        if (durable) {
            if (::fsync(fd) != 0)
                ok = Fail(error, "cannot write " + path);
        } else {
            // Start the write-back now; whoever moves the file into place waits for it.
            ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
        }
    }
    if (::close(fd) != 0 && ok)
        ok = Fail(error, "cannot write " + path);
    if (!ok) {
        ::unlink(temp.c_str());
        return std::nullopt;
    }
    return StagedWrite{temp, target};
}

bool WriteFileAtomically(const std::string& path, std::span<const uint8_t> bytes,
                         std::string* error) {
    const std::optional<StagedWrite> staged = StageFileBeside(path, bytes, true, error);
    if (!staged)
        return false;
    if (::rename(staged->temp.c_str(), staged->target.c_str()) != 0) {
        Fail(error, "cannot replace " + path);
        ::unlink(staged->temp.c_str());
        return false;
    }
    return true;
}
