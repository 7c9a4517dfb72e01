/*
 * Stores camera views as lines of one settings section and puts them back. Storing and recalling
 * build the same name from the level's path and the slot, so a view is found only while its own
 * level is open. Nothing is cached: each store or recall that passes Usable reads the settings
 * again.
 */
#include "shell/view_bookmarks.h"

#include <charconv>
#include <string>

#include "levelfiles/level_files.h"
#include "platform/c_format.h"
#include "render/camera.h"
#include "scene/object_window_logic.h"
#include "scene/selection.h"
#include "shell/settings_file.h"
#include "shell/shell_state.h"

namespace {

constexpr const char* kSection = "Bookmarks";

// The name of a slot's line: the level's .swp path and the slot's key number. The line is
// "name=value", so an "=" in the path is written %3D (and "%" as %25, to keep names apart);
// a path without either is written as it is.
std::string SlotName(int slot) {
    std::string name;
    for (const char ch : CurrentLevelFiles().swpPath) {
        if (ch == '%')
            name += "%25";
        else if (ch == '=')
            name += "%3D";
        else
            name += ch;
    }
    // Slots 0 to 3 become F5 to F8: slot 0 of "a=b.swp" is named "a%3Db.swp#F5".
    return name + "#F" + std::to_string(slot + 5);
}

bool Usable(int slot) {
    return slot >= 0 && slot < kBookmarkCount && GetShellState().LevelState == Running &&
           !CurrentLevelFiles().swpPath.empty();
}

// Five numbers (x, y, z, yaw, pitch) written the C way.
bool ParseView(const std::string& text, float (&out)[5]) {
    const char* p = text.data();
    const char* end = p + text.size();
    for (float& value : out) {
        // from_chars does not skip leading blanks, so they are stepped over here. Anything after
        // the fifth number is ignored.
        while (p < end && *p == ' ')
            ++p;
        const auto [next, error] = std::from_chars(p, end, value);
        if (error != std::errc())
            return false;
        p = next;
    }
    return true;
}

}  // namespace

void FrameSelectionCommand() {
    if (Instance* primary = GetSelection().primary)
        JumpTo(*primary);
}

void StoreBookmark(int slot) {
    if (!Usable(slot))
        return;
    const Camera& c = GetCamera();
    // Nine significant digits are enough to bring a float back exactly.
    const std::string view =
        FormatC("%.9g %.9g %.9g %.9g %.9g", static_cast<double>(c.position.x),
                static_cast<double>(c.position.y), static_cast<double>(c.position.z),
                static_cast<double>(c.yaw), static_cast<double>(c.pitch));
    SettingsEntries entries = ReadSettingsSection(kSection);
    const std::string name = SlotName(slot);
    // The slot's old line goes before the new one is appended, while lines of other slots and
    // levels stay.
    std::erase_if(entries, [&](const auto& e) { return e.first == name; });
    entries.emplace_back(name, view);
    WriteSettingsSection(kSection, entries);
}

void RecallBookmark(int slot) {
    if (!Usable(slot))
        return;
    const std::string name = SlotName(slot);
    for (const auto& [key, value] : ReadSettingsSection(kSection)) {
        // A failed parse may leave this partly filled, so the camera is touched only after all
        // five numbers were read. The search then goes on to the next line.
        float view[5];
        if (key != name || !ParseView(value, view))
            continue;
        Camera& c = GetCamera();
        c.position = {view[0], view[1], view[2]};
        c.yaw = view[3];
        c.pitch = view[4];
        // Otherwise the next mouse move could turn the camera away from the recalled view.
        GetShellState().skipNextMouseDelta = true;
        return;
    }
}

void StoreBookmark1() {
    StoreBookmark(0);
}
void StoreBookmark2() {
    StoreBookmark(1);
}
void StoreBookmark3() {
    StoreBookmark(2);
}
// These wrappers count from one but slots from zero, so this one writes slot 3, the line ending in
// "#F8".
void StoreBookmark4() {
    StoreBookmark(3);
}
void RecallBookmark1() {
    RecallBookmark(0);
}
void RecallBookmark2() {
    RecallBookmark(1);
}
void RecallBookmark3() {
    RecallBookmark(2);
}
void RecallBookmark4() {
    RecallBookmark(3);
}
