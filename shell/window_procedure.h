// The main window's procedure: menu commands, keys and the window-lifecycle events, each
// command and key run as the tables of menu_table.h name it; mouse events are handed on to
// mouse_input.h.
#pragma once

#include "shell/menu_table.h"
#include "shell/mouse_input.h"

class QEvent;

// A Qt key's virtual-key code (0 when it has none).
int VirtualKeyFromQt(int qtKey, bool keypad);
// The virtual-key code a key press or release stands for: from the Qt key, and from the
// key's native scan code (0 when there is none) where Shift or the layout change its
// symbol, so Shift never changes the code of a key and the number row gives digits under
// any layout.
int VirtualKeyOf(int qtKey, bool keypad, unsigned int scanCode);
// The code of the key at a place of the keyboard (Linux scan code), named as on a US
// keyboard: the number row and the letters; 0 for any other key.
int VirtualKeyFromScanCode(unsigned int scanCode);

// The physical state of keys as the last key events left it (the main loop polls it).
bool AsyncKeyDown(int vk);
void SetAsyncKeyDown(int vk, bool down);
void ClearAsyncKeys();

void OnKeyDown(int vk, bool ctrl, bool shift = false);
void OnKeyUp(int vk);
void OnCommand(int id);
// Grayed items and check marks, each time the menu is about to open.
void OnInitMenu();
// Check marks of the toggles from their fields (a new window's menu).
void SyncMenuMarks();
void OnActivate(bool minimised);
// The main window became the active window or stopped being it: the program's keyboard
// focus, which mouse look needs.
void OnSetFocus();
void OnKillFocus();
// The picture lost the keyboard focus to another part of the program (a menu, a dialog):
// keys held until now are forgotten, and the next mouse move does not turn the view.
void OnSurfaceFocusOut();
// A left double click: the V report, as if V were pressed and released.
void OnLeftDoubleClick();

// Event routing from the GL surface and the main window; true when handled. Keys are
// answered here, mouse events go on to mouse_input.h.
bool HandleSurfaceEvent(QEvent* event);
bool HandleMainWindowEvent(QEvent* event);
