/*
 * Holds the menu bar and the keyboard commands as two constant tables and answers lookups in them.
 * Small constexpr builders fill one MenuEntry for each row, so nested menus become a flat list in
 * which order alone gives the structure. Menu105 hands out the whole list, MenuCommandFor turns an
 * item's id into its function, and KeyCommandFor does the same for a key with its Ctrl and Shift
 * state. Both searches go from the top and stop at the first match. Nothing here changes at run
 * time, and nothing here runs a command: the caller gets a function pointer, which may be null.
 */
#include "shell/menu_table.h"

#include "shell/commands.h"
#include "shell/dialogs.h"
#include "shell/find_dialog.h"
#include "shell/history_commands.h"
#include "shell/level_session.h"
#include "shell/view_bookmarks.h"

namespace {

// Opens a nesting level: the entries after it belong to this pop-up until its matching End(). Its
// id of 0 is shared with End() and Separator(), so a pop-up cannot be found by id.
constexpr MenuEntry Popup(const char* text) {
    return {MenuKind::Popup, 0, text, false, false, nullptr};
}
// Closes the innermost open pop-up. Each Popup needs exactly one, or the entries that follow land
// in the wrong menu.
constexpr MenuEntry End() {
    return {MenuKind::EndPopup, 0, nullptr, false, false, nullptr};
}
constexpr MenuEntry Separator() {
    return {MenuKind::Separator, 0, nullptr, false, false, nullptr};
}
// A plain item without a check mark. A key name after the tab in its text is only text as far as
// these tables go: the key itself is a separate row in kKeys, and the two must be changed
// together.
constexpr MenuEntry Command(int id, const char* text, CommandFunction run) {
    return {MenuKind::Item, id, text, false, false, run};
}
// A toggle of a view setting or a category: the window inverts it.
constexpr MenuEntry Toggle(int id, const char* text, bool checked = false) {
    // With run left null, MenuCommandFor gives the same answer for this id as for an id that is
    // not in the table, so a null result does not prove the id unknown.
    return {MenuKind::Item, id, text, true, checked, nullptr};
}
// A toggle whose command keeps its own state.
constexpr MenuEntry ToggleCommand(int id, const char* text, CommandFunction run) {
    // Has both a mark and a function, so MenuCommandFor returns a command here, unlike for a
    // Toggle. The mark starts off.
    return {MenuKind::Item, id, text, true, false, run};
}

// The recent-level rows pair id and function by position: kCmdRecentLevel1 + 2 is 41012 and runs
// OpenRecentLevel3. Keep offset, label and function in step when changing them.
constexpr MenuEntry kMenu105[] = {
    Popup("&File"),
    Command(kCmdLoadLevel, "&Load Level...", LoadLevelCommand),
    Popup("Recent Levels"),
    Command(kCmdRecentLevel1 + 0, "&1", OpenRecentLevel1),
    Command(kCmdRecentLevel1 + 1, "&2", OpenRecentLevel2),
    Command(kCmdRecentLevel1 + 2, "&3", OpenRecentLevel3),
    Command(kCmdRecentLevel1 + 3, "&4", OpenRecentLevel4),
    Command(kCmdRecentLevel1 + 4, "&5", OpenRecentLevel5),
    Command(kCmdRecentLevel1 + 5, "&6", OpenRecentLevel6),
    Command(kCmdRecentLevel1 + 6, "&7", OpenRecentLevel7),
    Command(kCmdRecentLevel1 + 7, "&8", OpenRecentLevel8),
    End(),
    Command(kCmdCloseLevel, "Close Level", CloseLevelCommand),
    Command(kCmdSaveLevel, "&Save Level (experimental)", SaveLevelCommand),
    Separator(),
    Command(kCmdExport3ds, "&Export selection as .3ds...", ExportSelectionCommand),
    Command(kCmdExportGltf, "Export Selection to glTF...", ExportSelectionGltfCommand),
    Separator(),
    Command(kCmdExit, "E&xit\tAlt+F4", ExitCommand),
    End(),

    Popup("&Edit"),
    Command(kCmdUndo, "Undo\tCtrl+Z", UndoCommand),
    Command(kCmdRedo, "Redo\tCtrl+Shift+Z", RedoCommand),
    Separator(),
    Command(kCmdDelete, "Delete\tDel", DeleteSelection),
    Command(kCmdDuplicate, "Duplicate (copy object)\tCtrl+C", DuplicateSelection),
    Command(kCmdWarp, "Warp (move to just ahead of viewer)\tCtrl+W", WarpSelection),
    Separator(),
    Toggle(kCmdConstrainToTerrain, "Constrain to terrain"),
    Separator(),
    Toggle(kCmdHiliteSelection, "Hilite selection", true),
    Separator(),
    Command(kCmdFindObject, "Find Object...\tCtrl+F", FindObjectCommand),
    Command(kCmdFrameSelection, "Frame Selection\tF", FrameSelectionCommand),
    End(),

    Popup("H&acking"),
    Popup("Display geometry types"),
    Toggle(kCmdShowNormal, "Normal (visual objects)"),
    Toggle(kCmdShowClasses, "Classes (triggers, sounds)"),
    Toggle(kCmdShowInvisible, "Invisible instances (physics, misc)"),
    Toggle(kCmdShowDollar, "$ objects (physics)"),
    Toggle(kCmdShowOcclusion, "Occlusion objects"),
    Toggle(kCmdShowOther, "Other (misc)"),
    End(),
    Toggle(kCmdWireframeHidden, "Display non-visible objects as wireframe"),
    Separator(),
    Command(kCmdLevelInfo, "Extract level info as text", ExportLevelInfoCommand),
    End(),

    Popup("&Options"),
    Popup("&Misc"),
    Toggle(kCmdDisplayFps, "Display FPS"),
    Toggle(kCmdDisplayLocation, "Display Location"),
    End(),
    Popup("&Renderer"),
    Toggle(kCmdFog, "Fog", true),
    Toggle(kCmdTerrainShadows, "Terrain Shadows", true),
    Toggle(kCmdObjectShadows, "Object Shadows"),
    Separator(),
    Toggle(kCmdFreezeFrustum, "Freeze &Frustrum"),
    End(),
    Popup("&Terrain"),
    Toggle(kCmdDrawTerrainObjects, "Draw Terrain Objects"),
    Separator(),
    Toggle(kCmdDrawOutline, "Draw &Outline"),
    Toggle(kCmdFreezeUpdate, "Freeze Update"),
    End(),
    Popup("Troubleshooting"),
    Toggle(kCmdAlternateSelection,
           "Alternate selection (enable this this if clicking mouse button crashes GrellView)"),
    End(),
    ToggleCommand(kCmdFullscreen, "Fullscreen Mode\tAlt+Enter", RequestDisplayModeSwitch),
    Command(kCmdToggleMenuBar, "Toggle Menubar\tF11", ToggleMenuBar),
    End(),

    Popup("&Help"),
    ToggleCommand(kCmdOnscreenHelp, "Onscreen Help\tF1", OnscreenHelpCommand),
    Command(kCmdAbout, "About", AboutDialog),
    End(),
};

// Letters are written in upper case because a letter's virtual-key code equals its capital's ASCII
// code; a row with 'z' would not answer the Z key. Rows that share a key must differ in Ctrl or
// Shift, since a later row that matches the same press is never reached.
constexpr KeyCommand kKeys[] = {
    {'C', true, DuplicateSelection},
    {'W', true, WarpSelection},
    {kVkDelete, false, DeleteSelection},
    {kVkEscape, false, EscapeKeyCommand},
    {kVkF1, false, HelpKeyCommand},
    {kVkF11, false, ToggleMenuBar},
    {kVkAdd, false, ScaleSelectionUp},
    {kVkSubtract, false, ScaleSelectionDown},
    {'B', false, ShowObjectReport},
    {'V', false, ShowValueReport},
    {'L', false, ToggleLighting},
    {'P', false, TogglePositionLabels},
    {'U', false, CycleBumpMode},
    // The editor's keys: combinations the keys above leave unused.
    {'Z', true, UndoCommand, ShiftState::Up},
    {'Z', true, RedoCommand, ShiftState::Down},
    {'Y', true, RedoCommand},
    {'S', true, SaveLevelCommand},
    {'F', true, FindObjectCommand},
    {'F', false, FrameSelectionCommand},
    {kVkOemPlus, false, ScaleSelectionUp},
    {kVkOemMinus, false, ScaleSelectionDown},
    {kVkF5, true, StoreBookmark1},
    {kVkF6, true, StoreBookmark2},
    {kVkF7, true, StoreBookmark3},
    {kVkF8, true, StoreBookmark4},
    {kVkF5, false, RecallBookmark1},
    {kVkF6, false, RecallBookmark2},
    {kVkF7, false, RecallBookmark3},
    {kVkF8, false, RecallBookmark4},
};

}  // namespace

// The span points at a constant with static lifetime, so callers may keep it.
std::span<const MenuEntry> Menu105() {
    return kMenu105;
}

CommandFunction KeyCommandFor(int vk, bool ctrl, bool shift) {
    for (const KeyCommand& k : kKeys) {
        // Any accepts both states; otherwise the row's wish must equal the state. For Ctrl+Shift+Z
        // the Undo row wants Up and is passed over, and the Redo row wants Down and matches.
        const bool shiftMatches =
            k.shift == ShiftState::Any || (k.shift == ShiftState::Down) == shift;
        // Ctrl must match exactly: F alone frames the selection, Ctrl+F opens the search, and
        // Ctrl+Delete finds no row at all.
        if (k.vk == vk && k.ctrl == ctrl && shiftMatches)
            return k.run;
    }
    return nullptr;
}

CommandFunction MenuCommandFor(int id) {
    for (const MenuEntry& e : kMenu105) {
        if (e.kind == MenuKind::Item && e.id == id)
            return e.run;
    }
    return nullptr;
}
