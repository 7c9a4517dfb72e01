/*
 * Keeps no copy in memory: both edits read the cleaned list from the settings file, change it and
 * write the section back whole.
 */
#include "shell/recent_levels.h"

#include <algorithm>

#include "shell/settings_file.h"

namespace {

constexpr const char* kSection = "Recent Levels";

void Store(const std::vector<std::string>& paths) {
    SettingsEntries entries;
    // An add can leave nine paths here. The bound then drops the ninth, which is the oldest
    // because new paths go in front.
    for (size_t i = 0; i < paths.size() && i < kMaxRecentLevels; ++i)
        entries.emplace_back(std::to_string(i + 1), paths[i]);
    WriteSettingsSection(kSection, entries);
}

}  // namespace

std::vector<std::string> RecentLevels() {
    std::vector<std::string> paths;
    for (const auto& [name, value] : ReadSettingsSection(kSection)) {
        // A hand-edited section may hold blanks or repeats, so both are dropped on reading.
        if (!value.empty() && std::find(paths.begin(), paths.end(), value) == paths.end() &&
            paths.size() < kMaxRecentLevels)
            paths.push_back(value);
    }
    return paths;
}

void AddRecentLevel(const std::string& swpPath) {
    std::vector<std::string> paths = RecentLevels();
    std::erase(paths, swpPath);
    paths.insert(paths.begin(), swpPath);
    Store(paths);
}

void RemoveRecentLevel(const std::string& swpPath) {
    std::vector<std::string> paths = RecentLevels();
    std::erase(paths, swpPath);
    Store(paths);
}
