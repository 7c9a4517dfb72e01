/*
 * Looks up single values in INI text and in Wine registry text, and maps drive-letter paths into a
 * Wine prefix. Both lookups split the text into lines, track whether the current heading is the
 * wanted one, and return the first matching value under it. Registry names and values are
 * additionally unescaped, with UTF-16 escapes turned into UTF-8. Nothing here reads a file or
 * keeps state between calls; callers pass in the whole text. An absent value is reported as
 * nothing, which differs from a value that is present but empty.
 */
#include "platform/registry_text.h"

#include <cstdint>
#include <vector>

// Only A to Z change. Bytes of multi-byte UTF-8 characters are left alone, so accented letters
// match only in the same case.
static char FoldAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameTextIgnoringCase(const std::string& a, const std::string& b) {
    // Folding never changes a length, so unequal sizes settle the answer, and the loop can index
    // both strings with one counter.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldAscii(a[i]) != FoldAscii(b[i]))
            return false;
    return true;
}

// A string of blanks moves b up to e, so the second loop does not run and the result is empty.
static std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r' || s[b] == '\n'))
        ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r' || s[e - 1] == '\n'))
        --e;
    return s.substr(b, e - b);
}

// Splits at '\n' and drops one '\r' before it, so both line-ending styles give the same lines.
// Blank lines are kept.
static std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    // The bound includes text.size() so that a last line without a newline is still taken. "a\nb"
    // gives "a" and "b"; "a\n" gives "a" and an empty line. After the last line start is size + 1,
    // which ends the loop.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

// A section that appears twice is searched in both places, since each heading sets the flag
// afresh. The first matching name wins over later duplicates.
std::optional<std::string> FindIniValue(const std::string& text, const std::string& section,
                                        const std::string& name) {
    bool inSection = false;
    for (const std::string& raw : Lines(text)) {
        const std::string line = Trim(raw);
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        if (line[0] == '[') {
            const size_t close = line.find(']');
            // The name starts at index 1, so its length is close - 1: in "[ab]" close is 3 and two
            // characters are taken. Text after the bracket is ignored. A heading without a bracket
            // ends the current section instead of continuing it.
            inSection = close != std::string::npos &&
                        SameTextIgnoringCase(Trim(line.substr(1, close - 1)), section);
            continue;
        }
        if (!inSection)
            continue;
        // Only the first '=' separates, so "a=b=c" has the value "b=c".
        const size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        if (!SameTextIgnoringCase(Trim(line.substr(0, eq)), name))
            continue;
        std::string value = Trim(line.substr(eq + 1));
        // Two characters are required so that a lone quote is not taken for both ends of a pair.
        // Blanks inside the quotes survive, because trimming happened before the quotes came off.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        return value;
    }
    return std::nullopt;
}

// Writes one code point in one to four bytes: 0x20AC falls in the three-byte range and becomes E2
// 82 AC. Nothing is checked here; the caller must keep surrogates out.
static void AppendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

static int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Works in two passes, because the halves of a surrogate pair come from two separate escapes and
// can be joined only once both are decoded.
std::string DecodeRegistryString(const std::string& body) {
    // Escaped characters are UTF-16 code units; pairs of surrogates are joined.
    std::vector<uint32_t> units;  // < 0x10000: a code unit; 0x10000 | byte: a raw byte
    for (size_t i = 0; i < body.size(); ++i) {
        const char c = body[i];
        if (c != '\\' || i + 1 >= body.size()) {
            // The tag bit marks bytes to be copied as they are. Without it a byte of an existing
            // UTF-8 character, such as 0xC3, would be encoded a second time as a code point. A
            // backslash that ends the body is also kept this way.
            units.push_back(0x10000u | static_cast<unsigned char>(c));
            continue;
        }
        const char e = body[++i];
        switch (e) {
            case 'a':
                units.push_back('\a');
                break;
            case 'b':
                units.push_back('\b');
                break;
            case 't':
                units.push_back('\t');
                break;
            case 'n':
                units.push_back('\n');
                break;
            case 'v':
                units.push_back('\v');
                break;
            case 'f':
                units.push_back('\f');
                break;
            case 'r':
                units.push_back('\r');
                break;
            case 'e':
                units.push_back(0x1B);
                break;
            case 'x': {
                uint32_t v = 0;
                int digits = 0;
                // At most four digits are read, so v stays below the tag bit. In "\x0041B" the B
                // is ordinary text after an 'A'. With no digit at all the escape yields a plain
                // 'x'.
                while (digits < 4 && i + 1 < body.size() && HexDigit(body[i + 1]) >= 0) {
                    v = v * 16 + static_cast<uint32_t>(HexDigit(body[++i]));
                    ++digits;
                }
                units.push_back(digits ? v : 'x');
                break;
            }
            default:
                if (e >= '0' && e <= '7') {
                    // One to three octal digits are read: "\101" is 1*64 + 0*8 + 1 = 65, an 'A'.
                    // The largest, 0777, is 511 and also stays below the tag bit.
                    uint32_t v = static_cast<uint32_t>(e - '0');
                    for (int d = 1;
                         d < 3 && i + 1 < body.size() && body[i + 1] >= '0' && body[i + 1] <= '7';
                         ++d)
                        v = v * 8 + static_cast<uint32_t>(body[++i] - '0');
                    units.push_back(v);
                } else {
                    units.push_back(0x10000u | static_cast<unsigned char>(e));  // \\ \" and others
                }
        }
    }
    std::string out;
    for (size_t i = 0; i < units.size(); ++i) {
        const uint32_t u = units[i];
        if (u & 0x10000u) {
            out += static_cast<char>(u & 0xFF);
        } else if (u >= 0xD800 && u < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
                   units[i + 1] < 0xE000) {
            // Each half supplies ten bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
            // The extra increment skips the second half, which has been used.
            AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
        } else if (u >= 0xD800 && u < 0xE000) {
            AppendUtf8(out, 0xFFFD);  // a lone surrogate cannot be written in UTF-8
        } else {
            AppendUtf8(out, u);
        }
    }
    return out;
}

// The end of a quoted registry string starting after its opening quote at `from`; npos if open.
static size_t ClosingQuote(const std::string& line, size_t from) {
    for (size_t i = from; i < line.size(); ++i) {
        // The character after a backslash is skipped unseen, so an escaped quote does not end the
        // string and an escaped backslash does not hide the quote after it.
        if (line[i] == '\\') {
            ++i;
        } else if (line[i] == '"') {
            return i;
        }
    }
    return std::string::npos;
}

std::optional<std::string> FindRegistryValue(const std::string& text, const std::string& key,
                                             const std::string& name) {
    bool inKey = false;
    for (const std::string& line : Lines(text)) {
        if (line.empty())
            continue;
        if (line[0] == '[') {
            // "[Software\\Vantoria\\Grellmoor] 1700000000": the name is escaped like a value.
            const size_t close = line.find(']');
            // Backslashes are doubled in the heading and single in `key`, so the heading must be
            // decoded before the two are compared.
            inKey = close != std::string::npos &&
                    SameTextIgnoringCase(DecodeRegistryString(line.substr(1, close - 1)), key);
            continue;
        }
        if (!inKey)
            continue;
        std::string valueName;
        size_t eq;
        // valueName stays empty for '@', which is how an empty `name` finds the default value.
        if (line[0] == '@') {
            eq = 1;
        } else if (line[0] == '"') {
            const size_t close = ClosingQuote(line, 1);
            if (close == std::string::npos)
                continue;
            valueName = DecodeRegistryString(line.substr(1, close - 1));
            // The '=' is expected right after the closing quote, not searched for, because a
            // quoted name may itself contain one.
            eq = close + 1;
        } else {
            continue;  // comments, "#time=" lines, continuation lines of hex data
        }
        if (eq >= line.size() || line[eq] != '=')
            continue;
        if (!SameTextIgnoringCase(valueName, name))
            continue;
        std::string data = line.substr(eq + 1);
        // REG_SZ is written bare; REG_EXPAND_SZ as str(2):"...". Nothing is expanded.
        if (data.rfind("str(2):", 0) == 0)
            data = data.substr(7);
        if (data.empty() || data[0] != '"')
            return std::string();  // not a string value
        const size_t close = ClosingQuote(data, 1);
        // A string that is never closed reads as empty, not as absent, and the search stops here.
        if (close == std::string::npos)
            return std::string();
        return DecodeRegistryString(data.substr(1, close - 1));
    }
    return std::nullopt;
}

// With the prefix "/p/", "C:\Games" gives the rest "/Games", the prefix "/p" and the result
// "/p/dosdevices/c:/Games".
std::string MapWindowsPath(const std::string& value, const std::string& winePrefix) {
    const bool drive =
        value.size() >= 2 && value[1] == ':' &&
        ((value[0] >= 'A' && value[0] <= 'Z') || (value[0] >= 'a' && value[0] <= 'z'));
    if (!drive)
        return value;
    std::string rest = value.substr(2);
    for (char& c : rest)
        if (c == '\\')
            c = '/';
    // A path without a slash after the colon is also placed at the root: "C:Games" becomes
    // "/Games".
    if (rest.empty() || rest[0] != '/')
        rest = "/" + rest;  // "D:" alone is the drive's root
    std::string out = winePrefix;
    if (!out.empty() && out.back() == '/')
        out.pop_back();
    out += "/dosdevices/";
    // Wine names its drive links in lower case, which matters on a case-sensitive file system. The
    // rest of the path keeps its case.
    out += FoldAscii(value[0]);
    out += ':';
    out += rest;
    return out;
}
