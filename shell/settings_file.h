// The window's own settings between runs (the recent levels, the camera bookmarks), kept in
// the same INI file as the game's installation settings (ConfigIniPath()). Each list is one
// section of "name=value" lines; a write replaces that section only and leaves every other
// line of the file as it was, so the installation settings are never rewritten.
#pragma once

#include <string>
#include <utility>
#include <vector>

using SettingsEntries = std::vector<std::pair<std::string, std::string>>;

// The entries of [section] in file order (the section name ignores case); none when the
// file or the section is missing.
SettingsEntries ReadSettingsSection(const std::string& section);
// Replaces [section] by `entries` (appended at the end when the file lacks it; an empty
// list removes it). The file is written whole or not at all; false when it could not be.
bool WriteSettingsSection(const std::string& section, const SettingsEntries& entries);

// The same on INI text, for the file functions above.
SettingsEntries SettingsSectionOf(const std::string& text, const std::string& section);
std::string WithSettingsSection(const std::string& text, const std::string& section,
                                const SettingsEntries& entries);
