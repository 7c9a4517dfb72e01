// Reading a file that may be stored compressed by the SZDD ("COMPRESS.EXE") format.
//
// A file that starts with the SZDD magic is expanded; any other file is read as it is.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The whole (expanded) content of `path`, or nothing when the file cannot be opened, is not
// a regular file, is larger than `maxSize` bytes, or its compressed stream is corrupt;
// `error` then says why. The default limit is what a file of 32-bit offsets can address.
std::optional<std::vector<uint8_t>> ReadExpandedFile(const std::string& path,
                                                     std::string* error = nullptr,
                                                     uint64_t maxSize = 0xFFFFFFFFull);

// True when `bytes` start with the SZDD magic.
bool HasSzddMagic(const std::vector<uint8_t>& bytes);
// Expands an SZDD stream held in memory. Fails (without allocating for it) when the header
// claims more than the compressed bytes can hold, and when the stream ends early, runs on
// well past its stated length or is otherwise corrupt.
std::optional<std::vector<uint8_t>> ExpandSzdd(const std::vector<uint8_t>& compressed,
                                               std::string* error = nullptr);
