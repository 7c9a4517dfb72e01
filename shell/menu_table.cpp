#include "shell/menu_table.h"

namespace {

constexpr MenuEntry Popup(const char* text) {
    return {MenuKind::Popup, 0, text, false, false};
}
constexpr MenuEntry End() {
    return {MenuKind::EndPopup, 0, nullptr, false, false};
}
constexpr MenuEntry Separator() {
    return {MenuKind::Separator, 0, nullptr, false, false};
}
constexpr MenuEntry Command(int id, const char* text) {
    return {MenuKind::Item, id, text, false, false};
}
constexpr MenuEntry Toggle(int id, const char* text, bool checked = false) {
    return {MenuKind::Item, id, text, true, checked};
}

constexpr MenuEntry kMenu105[] = {
    Popup("&File"),
    Command(kCmdLoadLevel, "&Load Level..."),
    Command(kCmdSaveLevel, "&Save Level (experimental)"),
    Separator(),
    Command(kCmdExport3ds, "&Export selection as .3ds..."),
    Separator(),
    Command(kCmdExit, "E&xit\tAlt+F4"),
    End(),

    Popup("&Edit"),
    Command(kCmdDelete, "Delete\tDel"),
    Command(kCmdDuplicate, "Duplicate (copy object)\tCtrl+C"),
    Command(kCmdWarp, "Warp (move to just ahead of viewer)\tCtrl+W"),
    Separator(),
    Toggle(kCmdConstrainToTerrain, "Constrain to terrain"),
    Separator(),
    Toggle(kCmdHiliteSelection, "Hilite selection", true),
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
    Command(kCmdLevelInfo, "Extract level info as text"),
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
    Toggle(kCmdFullscreen, "Fullscreen Mode\tAlt+Enter"),
    Command(kCmdToggleMenuBar, "Toggle Menubar\tF11"),
    End(),

    Popup("&Help"),
    Toggle(kCmdOnscreenHelp, "Onscreen Help\tF1"),
    Command(kCmdAbout, "About"),
    End(),
};

}  // namespace

std::span<const MenuEntry> Menu105() {
    return kMenu105;
}
