// File-system services: existence checks, the case-insensitive lookup of the game's files,
// the copy that never overwrites, and saving without ever leaving a half-written file.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

bool FileExists(const std::string& path);       // can be opened for reading
bool DirectoryExists(const std::string& path);  // can be entered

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

// Writes `bytes` to a temporary file beside `path`, checks every write, then renames it
// over `path`. On any failure the target is untouched and no temporary file is left.
// A file written in full under a temporary name beside the file it will replace.
struct StagedWrite {
    std::string temp;
    std::string target;  // the file to replace (a link's destination)
};
// The first half of WriteFileAtomically: writes `bytes` to a new temporary file beside
// `path`'s target, with the target's permissions (or those of a new file), and closes it.
// `durable`: waits until the contents are on the disk; otherwise only starts writing them
// back. On failure nothing is left behind and `error` says why.
std::optional<StagedWrite> StageFileBeside(const std::string& path, std::span<const uint8_t> bytes,
                                           bool durable, std::string* error = nullptr);

bool WriteFileAtomically(const std::string& path, std::span<const uint8_t> bytes,
                         std::string* error = nullptr);
