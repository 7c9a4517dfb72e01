// Menu 105: the menu bar with its five pop-ups, declared once as data. The window builds
// its menu bar from this table and finds items by id.
#pragma once

#include <span>

enum class MenuKind { Popup, EndPopup, Item, Separator };

struct MenuEntry {
    MenuKind kind;
    int id;            // command id of an item; 0 otherwise
    const char* text;  // "\t" separates the key name shown at the right
    bool checkable;    // the item can carry a check mark
    bool checked;      // the mark the resource starts with
};

// The entries in order; pop-ups nest between Popup and EndPopup.
std::span<const MenuEntry> Menu105();

// Command ids.
enum MenuCommand {
    kCmdFreezeUpdate = 40001,
    kCmdExit = 40002,
    kCmdDrawOutline = 40003,
    kCmdFreezeFrustum = 40004,
    kCmdFog = 40005,
    kCmdTerrainShadows = 40006,
    kCmdObjectShadows = 40008,
    kCmdOnscreenHelp = 40009,
    kCmdLoadLevel = 40011,
    kCmdExport3ds = 40012,
    kCmdHiliteSelection = 40013,
    kCmdDisplayFps = 40014,
    kCmdDisplayLocation = 40015,
    kCmdFullscreen = 40016,
    kCmdToggleMenuBar = 40017,
    kCmdAbout = 40018,
    kCmdDrawTerrainObjects = 40020,
    kCmdShowNormal = 40026,
    kCmdShowOther = 40027,
    kCmdShowInvisible = 40028,
    kCmdShowDollar = 40029,
    kCmdShowClasses = 40030,
    kCmdLevelInfo = 40031,
    kCmdSaveLevel = 40032,
    kCmdAlternateSelection = 40033,
    kCmdShowOcclusion = 40034,
    kCmdDelete = 40036,
    kCmdDuplicate = 40037,
    kCmdConstrainToTerrain = 40038,
    kCmdWarp = 40039,
    kCmdWireframeHidden = 40040,
};
