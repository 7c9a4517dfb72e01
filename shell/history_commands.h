// Undo and redo from the Edit menu and the keys (Ctrl+Z; Ctrl+Shift+Z and Ctrl+Y), and the
// menu items whose text or state follows the level: "Undo <what>" / "Redo <what>", the
// recent levels and "Close Level".
#pragma once

void UndoCommand();
void RedoCommand();

// Each time a menu is about to open: the undo and redo texts and gray states, the recent
// levels' items (hidden past the end of the list) and "Close Level".
void UpdateEditorMenus();

// The recent levels' items, one command per slot.
void OpenRecentLevel1();
void OpenRecentLevel2();
void OpenRecentLevel3();
void OpenRecentLevel4();
void OpenRecentLevel5();
void OpenRecentLevel6();
void OpenRecentLevel7();
void OpenRecentLevel8();
