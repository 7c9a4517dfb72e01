// File-system services: existence checks, the case-insensitive lookup of the game's files,
// the copy that never overwrites, and saving without ever leaving a half-written file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

// A regular file that can be opened for reading. Devices, named pipes, sockets and folders
// are not files the program can read (a pipe would block it, /dev/zero never ends).
bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);  // can be entered
// What `path` is when it is there but is no regular file ("a folder", "a named pipe", "a
// character device", ...; links followed); nothing when it is a regular file or not there.
std::optional<std::string> NonRegularFileKind(const std::string& path);

// Files the level code reads are opened with these: without blocking (a named pipe with
// nobody writing never hangs the open), refusing anything but a regular file and a file
// larger than `maxSize` bytes (what the format can address). `error` then says why, naming
// the path once: "PATH: not a regular file (a named pipe)", "PATH: 5368709120 bytes, more
// than such a file can hold (4294967295)", or the system's reason.
struct OpenedFile {
    int fd = -1;  // the caller closes it
    uint64_t size = 0;
};
inline constexpr uint64_t kNoSizeLimit = UINT64_MAX;
// `reason` without its own leading "<path>: ", for messages that name the path themselves.
std::string ReasonWithoutPath(std::string reason, const std::string& path);
// What a file whose offsets are 32-bit words can hold.
inline constexpr uint64_t kMax32BitFileSize = 0xFFFFFFFFull;
std::optional<OpenedFile> OpenRegularFile(const std::string& path, uint64_t maxSize,
                                          std::string* error = nullptr);
// The whole content of such a file (read until its end, never past `maxSize`).
std::optional<std::vector<uint8_t>> ReadRegularFile(const std::string& path, uint64_t maxSize,
                                                    std::string* error = nullptr);

// The game's files come from a Windows install: when `path` does not exist as written,
// each component is looked up ignoring case (ASCII letters). Accepts "\\" and "/" as
// separators. Returns the path as it exists on disk (with "/" separators), or `path`
// unchanged when no match is found. When only the last component is missing, the folders
// are resolved and the file name is kept as written, so a file about to be created lands
// in the folder that exists.
std::string ResolvePathCase(const std::string& path);

// Copies `from` to `to` (contents, permissions, time of last change), failing and changing
// nothing when `to` already exists, even one created while the copy runs.
bool CopyFileNoOverwrite(const std::string& from, const std::string& to,
                         std::string* error = nullptr);

// The program's temporary files beside a target are named "." + its name + ".tmp" + six
// characters. Each is created unnamed where the file system offers it (O_TMPFILE) and gets
// its name only when complete, so a process killed while writing leaves nothing behind; a
// writer holds a lock on it until it is in place. Removes such files beside `target` that no
// running writer holds (left by a killed one) and that belong to this user; true when any
// was removed.
bool RemoveStaleTempsBeside(const std::string& target);

// One file to replace (or create) with `bytes`.
struct FileReplacement {
    std::string path;
    std::span<const uint8_t> bytes;
};
// How far ReplaceFilesTogether got when it failed: the file that stopped it, and how many
// files (from the first on) had been replaced before.
struct ReplaceReport {
    size_t failed = 0;
    size_t replaced = 0;
};
// Replaces several files as a set, as far as a file system allows: every target is checked
// first (a folder, something other than a regular file, a file without any write bit - a
// file marked read-only, refused even for root - or one the user may not write is refused),
// then each file is written in full beside its target, with the owner and permissions of the
// file it replaces, and synced; only then are they renamed into place, in order, and their
// folders synced. A link is written through (the file it points at is replaced). A failure
// before the renames leaves every target as it was (`report->replaced` is 0); a failure of a
// rename leaves the files before it replaced and those from it on untouched. Never leaves a
// temporary file behind. `error` says why it failed (or, after a success, that a folder
// could not be synced).
bool ReplaceFilesTogether(std::span<const FileReplacement> files, ReplaceReport* report,
                          std::string* error = nullptr);

// ReplaceFilesTogether for one file: on any failure the target is untouched.
bool WriteFileAtomically(const std::string& path, std::span<const uint8_t> bytes,
                         std::string* error = nullptr);

// A file written in full under a temporary name beside the file it will replace.
struct StagedWrite {
    std::string temp;
    std::string target;  // the file to replace (a link's destination)
};
// The first half of a replacement, for callers that rename the files themselves: writes
// `bytes` to a new temporary file beside `path`'s target, with the target's owner and
// permissions (or those of a new file), and closes it. `durable`: waits until the contents
// are on the disk; otherwise only starts writing them back. On failure nothing is left
// behind and `error` says why.
std::optional<StagedWrite> StageFileBeside(const std::string& path, std::span<const uint8_t> bytes,
                                           bool durable, std::string* error = nullptr);

// For tests: a step of ReplaceFilesTogether (staging file k, renaming file k) fails with the
// error number the hook returns when it is not 0. An empty hook removes it.
enum class FileReplaceStep { Stage, Rename };
void SetFileReplaceFaultForTesting(std::function<int(FileReplaceStep step, size_t file)> hook);
