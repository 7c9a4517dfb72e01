// The main window's procedure: menu commands, keys and the window-lifecycle events, each
// command and key run as the tables of menu_table.h name it; mouse events are handed on to
// mouse_input.h.
#pragma once

#include "shell/menu_table.h"
#include "shell/mouse_input.h"

class QEvent;

// A Qt key event's virtual-key code (0 when it has none).
int VirtualKeyFromQt(int qtKey, bool keypad);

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
void OnSetFocus();
void OnKillFocus();
// A left double click: the V report, as if V were pressed and released.
void OnLeftDoubleClick();

// Event routing from the GL surface and the main window; true when handled. Keys are
// answered here, mouse events go on to mouse_input.h.
bool HandleSurfaceEvent(QEvent* event);
bool HandleMainWindowEvent(QEvent* event);
