#include "platform/config_store.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <vector>

#include "platform/files.h"
#include "platform/registry_text.h"

static std::string HomeDirectory() {
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir)
        return pw->pw_dir;
    return {};
}

std::string ConfigIniPath() {
    // An XDG folder given as a relative path is to be ignored.
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    const std::string base = xdg && xdg[0] == '/' ? std::string(xdg) : HomeDirectory() + "/.config";
    return base + "/grellview/grellmoor.ini";
}

std::string WinePrefixPath() {
    if (const char* prefix = std::getenv("WINEPREFIX"); prefix && *prefix)
        return prefix;
    return HomeDirectory() + "/.wine";
}

// A settings file is read only when it is a regular file (a named pipe in its place would
// hang the start, a device never ends); a registry export runs to tens of megabytes at most.
static std::optional<std::string> ReadTextFile(const std::string& path) {
    constexpr uint64_t kMaxSettingsFile = 256ull << 20;
    std::optional<std::vector<uint8_t>> bytes = ReadRegularFile(path, kMaxSettingsFile);
    if (!bytes)
        return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

static std::string LastKeyComponent(const std::string& key) {
    const size_t slash = key.find_last_of('\\');
    return slash == std::string::npos ? key : key.substr(slash + 1);
}

// The same key seen by a 32-bit program on a 64-bit Windows: "Software\\Wow6432Node\\...".
static std::string Wow64Key(const std::string& key) {
    const size_t slash = key.find('\\');
    if (slash == std::string::npos)
        return {};
    if (!SameTextIgnoringCase(key.substr(0, slash), "Software"))
        return {};
    return key.substr(0, slash) + "\\Wow6432Node" + key.substr(slash);
}

// The program reads a registry string into a buffer of 260 bytes, terminator included; a
// longer value does not fit and reads as missing. Counted in characters, as the program's
// single-byte code page would see them.
constexpr size_t kRegistryStringBytes = 260;

static bool FitsRegistryBuffer(const std::string& value) {
    size_t characters = 0;
    for (const char c : value)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++characters;
    return characters + 1 <= kRegistryStringBytes;
}

std::string ReadRegistryString(const std::string& key, const std::string& valueName) {
    if (auto ini = ReadTextFile(ConfigIniPath())) {
        if (auto value = FindIniValue(*ini, LastKeyComponent(key), valueName))
            return *value;
    }
    const std::string prefix = WinePrefixPath();
    if (auto reg = ReadTextFile(prefix + "/system.reg")) {
        // system.reg holds the machine root; a key given with its root name loses it.
        std::string relative = key;
        for (const char* root : {"HKEY_LOCAL_MACHINE\\", "HKLM\\"}) {
            const std::string r = root;
            if (relative.size() > r.size() && SameTextIgnoringCase(relative.substr(0, r.size()), r))
                relative = relative.substr(r.size());
        }
        std::optional<std::string> value = FindRegistryValue(*reg, relative, valueName);
        if (!value) {
            const std::string wow = Wow64Key(relative);
            if (!wow.empty())
                value = FindRegistryValue(*reg, wow, valueName);
        }
        if (value && FitsRegistryBuffer(*value))
            return MapWindowsPath(*value, prefix);
    }
    return {};
}
