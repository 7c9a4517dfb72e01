// Menu 105: the menu bar with its five pop-ups, and the keys the window answers, declared
// once as data. The window builds its menu bar from the menu table and finds items by id;
// each item and each key names the command it runs (commands.h).
#pragma once

#include <span>

// A command: what a menu item or a key runs.
using CommandFunction = void (*)();

enum class MenuKind { Popup, EndPopup, Item, Separator };

struct MenuEntry {
    MenuKind kind;
    int id;            // command id of an item; 0 otherwise
    const char* text;  // "\t" separates the key name shown at the right
    bool checkable;    // the item can carry a check mark
    bool checked;      // the mark the resource starts with
    // What the item runs; nullptr for the toggles whose mark is a view setting or a
    // category of objects (the window inverts those itself).
    CommandFunction run;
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

    // The editor's own items, numbered apart from the ones above.
    kCmdExportGltf = 41001,
    kCmdCloseLevel = 41002,
    kCmdUndo = 41003,
    kCmdRedo = 41004,
    kCmdFindObject = 41005,
    kCmdFrameSelection = 41006,
    kCmdRecentLevel1 = 41010,  // ... 41017, newest first
};

// Virtual-key codes the key table and the main loop use.
enum VirtualKey : int {
    kVkBack = 0x08,
    kVkTab = 0x09,
    kVkReturn = 0x0D,
    kVkShift = 0x10,
    kVkControl = 0x11,
    kVkMenu = 0x12,  // Alt
    kVkEscape = 0x1B,
    kVkSpace = 0x20,
    kVkLeft = 0x25,
    kVkUp = 0x26,
    kVkRight = 0x27,
    kVkDown = 0x28,
    kVkDelete = 0x2E,
    kVkAdd = 0x6B,       // keypad +
    kVkSubtract = 0x6D,  // keypad -
    kVkF1 = 0x70,
    kVkF4 = 0x73,
    kVkF5 = 0x74,
    kVkF6 = 0x75,
    kVkF7 = 0x76,
    kVkF8 = 0x77,
    kVkF11 = 0x7A,
    kVkOemPlus = 0xBB,   // the main row's "=" / "+" key
    kVkOemMinus = 0xBD,  // the main row's "-" key
};

// Whether a key's command asks for Shift: most do not care.
enum class ShiftState { Any, Up, Down };

// A key that runs a command when pressed, with Ctrl held or not.
struct KeyCommand {
    int vk;
    bool ctrl;
    CommandFunction run;
    ShiftState shift = ShiftState::Any;
};

// The command of a key press, or nullptr.
CommandFunction KeyCommandFor(int vk, bool ctrl, bool shift = false);
// The command of a menu item, or nullptr.
CommandFunction MenuCommandFor(int id);
