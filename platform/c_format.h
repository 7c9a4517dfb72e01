// printf-style formatting that always uses the C locale for numbers.
//
// The window sets LC_NUMERIC back to "C", but nothing that writes the game's files or the
// log relies on that: a German desktop must not turn 1.5 into "1,5" in a CSV or a log line.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>

#if defined(__GNUC__)
#define GRELL_FORMAT_ATTR(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define GRELL_FORMAT_ATTR(fmt, args)
#endif

// vsnprintf into `buffer` (always zero-terminated when size > 0) in the C locale; returns
// what vsnprintf returns (the untruncated length, or negative on an encoding error).
int FormatCV(char* buffer, size_t size, const char* format, va_list args);
// The whole formatted text, however long, in the C locale.
std::string FormatC(const char* format, ...) GRELL_FORMAT_ATTR(1, 2);
std::string FormatCV(const char* format, va_list args);
