// Feeds arbitrary text to the readers of the configuration store: Wine registry text, INI
// text, registry string escapes and the mapping of Windows paths into a prefix. None may
// crash or run away; a decoded string is never longer than its escaped form. The input is
// also split into a value name and a value, written into a registry key with every special
// byte escaped, and must be read back exactly.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "platform/registry_text.h"

static const char kKey[] = "Software\\Vantoria\\Grellmoor";

// The escaped form Wine writes; control bytes as four-digit \x escapes, so a following hex
// digit is never taken into the escape.
static std::string Escape(const std::string& s) {
    std::string out;
    for (const char c : s) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '\\' || c == '"') {
            out += '\\';
            out += c;
        } else if (u < 0x20 || u == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%04x", u);
            out += hex;
        } else {
            out += c;
        }
    }
    return out;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    (void)FindRegistryValue(text, kKey, "Data Drive");
    (void)FindRegistryValue(text, kKey, "");
    (void)FindIniValue(text, "Grellmoor", "Installed Directory");
    CHECK(DecodeRegistryString(text).size() <= text.size());
    const std::string mapped = MapWindowsPath(text, "/prefix");
    CHECK(mapped == text || mapped.rfind("/prefix/dosdevices/", 0) == 0);

    // The part before the first zero byte names the value, the rest is its text.
    const size_t zero = text.find('\0');
    if (zero == std::string::npos)
        return 0;
    const std::string name = text.substr(0, zero);
    const std::string value = text.substr(zero + 1);
    const std::string reg = "WINE REGISTRY Version 2\n\n[Software\\\\Vantoria\\\\Grellmoor] 1\n\"" +
                            Escape(name) + "\"=\"" + Escape(value) + "\"\n";
    const auto found = FindRegistryValue(reg, kKey, name);
    CHECK(found.has_value());
    // Bytes of 0x80 and above stand for themselves: the text comes back byte for byte.
    CHECK(*found == value);
    return 0;
}
