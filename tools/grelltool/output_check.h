// The one check every output of grelltool passes before any work is done.
#pragma once

#include <optional>
#include <string>

// Why the tool must not write `path`, or nothing when it may: no name, a name ending in a
// separator or naming a folder, a missing or read-only folder, or an existing target that
// is not a regular file (writing would replace a device or a pipe with a plain file; as root,
// --out /dev/null would replace the system's). The reason names the path once.
std::optional<std::string> OutputFileProblem(const std::string& path);

// Only the checks of the name itself (no name, a name ending in a separator), for a name the
// command completes before writing (export-3ds appends ".3ds").
std::optional<std::string> OutputNameProblem(const std::string& path);
