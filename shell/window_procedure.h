// The main window's procedure: menu commands, keys, mouse buttons and the window-lifecycle
// events turned into changes of ViewSettings, the camera, the selection and the level
// state, and the operations they start.
#pragma once

class QEvent;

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
    kVkF11 = 0x7A,
};

// A Qt key event's virtual-key code (0 when it has none).
int VirtualKeyFromQt(int qtKey, bool keypad);

// The physical state of keys as the last key events left it (the main loop polls it).
bool AsyncKeyDown(int vk);
void SetAsyncKeyDown(int vk, bool down);
void ClearAsyncKeys();

void OnKeyDown(int vk, bool ctrl);
void OnKeyUp(int vk);
void OnCommand(int id);
// Grayed items and check marks, each time the menu is about to open.
void OnInitMenu();
// Check marks of the toggles from their fields (a new window's menu).
void SyncMenuMarks();
void OnActivate(bool minimised);
void OnSetFocus();
void OnKillFocus();
// The quit message: ends the main loop with `exitCode`.
void PostQuit(int exitCode);

void SetFlyingMode(bool on);
void ToggleMenuBar();

// Event routing from the GL surface and the main window; true when handled.
bool HandleSurfaceEvent(QEvent* event);
bool HandleMainWindowEvent(QEvent* event);

// Mouse messages (client pixels, y down).
void OnMouseMove(int x, int y, bool left, bool right, bool middle, bool shift, bool ctrl);
void OnLeftButtonDown(int x, int y);
void OnLeftButtonUp(int x, int y, bool ctrl);
void OnLeftDoubleClick();
void OnRightButton(bool down);
void OnMiddleButton(bool down);
