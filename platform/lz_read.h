// Reading a file that may be stored compressed by the SZDD ("COMPRESS.EXE") format.
//
// A file that starts with the SZDD magic is expanded; any other file is read as it is.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The whole (expanded) content of `path`, or nothing when the file cannot be opened or its
// compressed stream is corrupt; `error` then says why.
std::optional<std::vector<uint8_t>> ReadExpandedFile(const std::string& path,
                                                     std::string* error = nullptr);
