/*
 * Reads and replaces one section of the INI file. The file functions load the whole file into a
 * string and leave the parsing and editing to two functions that work on text alone. A write then
 * hands the complete new text to the atomic file write.
 */
#include "shell/settings_file.h"

#include <filesystem>
#include <fstream>
#include <span>
#include <sstream>

#include "platform/config_store.h"
#include "platform/files.h"
#include "support/ascii_case.h"

namespace {

// The file is read in binary, so lines with CRLF endings still carry their "\r"; trimming it lets
// them parse like the others.
std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    const size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// The section a "[name]" line opens, or nothing for any other line.
bool SectionHeader(const std::string& line, std::string& name) {
    const std::string t = Trimmed(line);
    // The size test comes first because front() and back() need a non-empty string. "[]" passes
    // and opens a section with an empty name.
    if (t.size() < 2 || t.front() != '[' || t.back() != ']')
        return false;
    name = Trimmed(t.substr(1, t.size() - 2));
    return true;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

}  // namespace

SettingsEntries SettingsSectionOf(const std::string& text, const std::string& section) {
    SettingsEntries entries;
    bool inside = false;
    for (const std::string& line : Lines(text)) {
        std::string name;
        if (SectionHeader(line, name)) {
            // A section that appears twice yields the entries of both parts, in file order.
            inside = EqualsIgnoringCase(name, section);
            continue;
        }
        const std::string t = Trimmed(line);
        if (!inside || t.empty() || t[0] == ';' || t[0] == '#')
            continue;
        // Only the first "=" splits, so "a=b=c" gives "a" and "b=c". A line without one is
        // skipped.
        const size_t eq = t.find('=');
        if (eq != std::string::npos)
            entries.emplace_back(Trimmed(t.substr(0, eq)), Trimmed(t.substr(eq + 1)));
    }
    return entries;
}

std::string WithSettingsSection(const std::string& text, const std::string& section,
                                const SettingsEntries& entries) {
    std::string out;
    bool inside = false;
    for (const std::string& line : Lines(text)) {
        std::string name;
        if (SectionHeader(line, name))
            inside = EqualsIgnoringCase(name, section);
        // The section's own header has already set the flag, so it is dropped together with its
        // entries and comments, up to the next other header. The new section always goes to the
        // end.
        if (!inside)
            out += line + "\n";
    }
    if (entries.empty())
        return out;
    // A blank line is added only where none is there yet, so repeated writes do not widen the gap.
    if (!out.empty() && !out.ends_with("\n\n"))
        out += "\n";
    out += "[" + section + "]\n";
    for (const auto& [name, value] : entries)
        out += name + "=" + value + "\n";
    return out;
}

SettingsEntries ReadSettingsSection(const std::string& section) {
    std::ifstream in(ConfigIniPath(), std::ios::binary);
    if (!in)
        return {};
    std::ostringstream text;
    text << in.rdbuf();
    return SettingsSectionOf(text.str(), section);
}

bool WriteSettingsSection(const std::string& section, const SettingsEntries& entries) {
    const std::string path = ConfigIniPath();
    std::string text;
    if (std::ifstream in(path, std::ios::binary); in) {
        std::ostringstream s;
        s << in.rdbuf();
        text = s.str();
    }
    const std::string updated = WithSettingsSection(text, section, entries);
    std::error_code ec;
    // With an error code the call reports failure without throwing; the result returned comes from
    // the write alone.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    const auto* bytes = reinterpret_cast<const uint8_t*>(updated.data());
    return WriteFileAtomically(path, std::span<const uint8_t>(bytes, updated.size()));
}
