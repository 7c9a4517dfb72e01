// Whether an export may create or replace a file: checked before any work is done, so a
// target that cannot be written is reported at once and nothing is left half-written.
#pragma once

#include <string>

// True when `path` names a file that can be created or replaced: its folder exists and is
// writable, and an existing file there is a plain file that is not read-only (no write
// permission bit at all counts as read-only even for a privileged user, as the read-only
// attribute does on the game's platform). On false, `why` (if given) says what is wrong.
bool CanCreateOutputFile(const std::string& path, std::string* why = nullptr);

// The folder part of `path` (its drive and directory), ending in a separator, or the empty
// text when `path` has no folder. Both "\\" and "/" count as separators.
std::string FolderOf(const std::string& path);
