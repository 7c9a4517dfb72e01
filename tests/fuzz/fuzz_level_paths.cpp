// The path rules of the level location on any text: the level base name, the lower-cased
// folder, the case-insensitive lookup of the game's files, and the derivation of the .grf
// and .pid paths from a .swp and the installation settings. Paths are looked up inside a
// folder tree of the run's own (names that differ only in case included), never elsewhere.
//
// Input: up to four lines: the .swp path, then the data, install and patch settings.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "fixtures/grf_builder.h"
#include "fuzz_support.h"
#include "levelfiles/level_location.h"
#include "platform/files.h"

namespace {

// The tree the lookups run in (names that differ only in case included).
const std::string& Root() {
    static const ScratchFolder folder("grell_fuzz_paths_");
    static const bool made = [] {
        for (const char* file : {"Levels/BE-130.swp", "Levels/be.grf", "Levels/BE-130.PID",
                                 "levels/x.grf", "levels/be.GRF", "Data/data/BE.GRF",
                                 "Data/data/be-130.pid", "patch/Be.grf", "my-game/be.swp"}) {
            const std::filesystem::path p = std::filesystem::path(folder.Path()) / file;
            std::filesystem::create_directories(p.parent_path());
            WriteTestFile(p.string(), {1, 2, 3});
        }
        return true;
    }();
    (void)made;
    return folder.Path();
}

char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool HasUpperAscii(const std::string& s) {
    for (char c : s)
        if (c >= 'A' && c <= 'Z')
            return true;
    return false;
}

std::vector<std::string> Components(const std::string& path) {
    std::vector<std::string> parts;
    std::string current;
    for (char c : path) {
        if (c == '/' || c == '\\') {
            if (!current.empty())
                parts.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty())
        parts.push_back(current);
    return parts;
}

bool SameIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    return true;
}

// The path's last components are those of `tail`, ignoring case (a lookup joins doubled
// separators).
bool EndsWithIgnoringCase(const std::string& path, const std::string& tail) {
    const std::vector<std::string> a = Components(path), b = Components(tail);
    if (a.size() < b.size())
        return false;
    for (size_t i = 0; i < b.size(); ++i)
        if (!SameIgnoringCase(a[a.size() - b.size() + i], b[i]))
            return false;
    return true;
}

// A resolved path names the same components as the one asked for, ignoring case.
void CheckResolved(const std::string& asked) {
    const std::string found = ResolvePathCase(asked);
    if (found == asked)
        return;
    const std::vector<std::string> a = Components(asked), b = Components(found);
    CHECK(a.size() == b.size());
    for (size_t i = 0; i < a.size(); ++i)
        CHECK(SameIgnoringCase(a[i], b[i]));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    InstallSilentPlatform();
    if (size > 1024)
        return 0;
    std::vector<std::string> lines(1);
    for (size_t i = 0; i < size; ++i) {
        const char c = static_cast<char>(data[i]);
        if (c == '\0')
            return 0;
        if (c == '\n' && lines.size() < 4)
            lines.emplace_back();
        else
            lines.back() += c;
    }
    lines.resize(4);

    // The pure rules, on the text as given.
    for (const std::string& text : lines) {
        const std::string base = LevelBaseName(text);
        CHECK(text.find(base) != std::string::npos);
        CHECK(base.find('\\') == std::string::npos);
        if (text.find('\\') == std::string::npos)
            CHECK(base.find('/') == std::string::npos);
        const std::string folder = LowerCaseFolder(text);
        CHECK(folder.size() <= text.size() && !HasUpperAscii(folder));
        for (size_t i = 0; i < folder.size(); ++i)
            CHECK(folder[i] == LowerAscii(text[i]));
    }

    // The lookups, inside the run's tree only: every path is made relative to its root, and
    // a path that climbs out of it is not looked up.
    for (const std::string& text : lines)
        for (const std::string& part : Components(text))
            if (part == "..")
                return 0;
    const std::string root = Root() + "/";
    for (const std::string& text : lines)
        CheckResolved(root + text);
    // Folders as the settings give them: the data path with "data/" after it, the patch
    // folder ending in a separator (the names are joined to them as they are).
    InstallSettings settings;
    settings.dataPath = lines[1].empty() ? "" : root + lines[1] + "data/";
    settings.installPath = root + lines[2];
    settings.patchPath = lines[3].empty() ? "" : root + lines[3] + "/";
    const std::string swp = root + lines[0];
    const DerivedLevelPaths paths = DeriveLevelPaths(settings, swp);
    CHECK(paths.levelName == LevelBaseName(swp));
    CHECK(EndsWithIgnoringCase(paths.grfPath, paths.levelName + ".grf"));
    CHECK(EndsWithIgnoringCase(paths.pidPath, paths.levelName + "-130.pid"));
    return 0;
}
