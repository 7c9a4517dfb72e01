/*
 * Formats text with the calling thread switched to the C locale for the length of one call. The
 * string versions go through the buffer version, first into a small stack buffer and a second time
 * into a string of the exact size if the text was too long.
 */
#include "platform/c_format.h"

#include <locale.h>

#include <cstdio>

// Switches this thread to the C locale while it lives (uselocale is per thread, so nothing
// else sees the switch).
class ScopedCLocale {
public:
    ScopedCLocale() {
        // Created once and shared by all threads; if that fails, the thread keeps its current
        // locale.
        static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
        if (c != static_cast<locale_t>(0))
            previous_ = uselocale(c);
    }
    ~ScopedCLocale() {
        if (previous_ != static_cast<locale_t>(0))
            uselocale(previous_);
    }
    ScopedCLocale(const ScopedCLocale&) = delete;
    ScopedCLocale& operator=(const ScopedCLocale&) = delete;

private:
    locale_t previous_ = static_cast<locale_t>(0);
};

int FormatCV(char* buffer, size_t size, const char* format, va_list args) {
    ScopedCLocale c;
    return std::vsnprintf(buffer, size, format, args);
}

std::string FormatCV(const char* format, va_list args) {
    if (!format)
        return {};
    char small[512];
    // Formatting uses up an argument list, so each pass gets its own copy.
    va_list copy;
    va_copy(copy, args);
    const int n = FormatCV(small, sizeof small, format, copy);
    va_end(copy);
    if (n < 0)
        return {};
    // 511 characters still fit beside the terminator; 512 need the second pass.
    if (static_cast<size_t>(n) < sizeof small)
        return std::string(small, static_cast<size_t>(n));
    std::string out(static_cast<size_t>(n) + 1, '\0');
    va_copy(copy, args);
    FormatCV(out.data(), out.size(), format, copy);
    va_end(copy);
    out.resize(static_cast<size_t>(n));
    return out;
}

std::string FormatC(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string out = FormatCV(format, args);
    va_end(args);
    return out;
}
