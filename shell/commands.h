// The commands of the menu and the keys (menu_table.h names which runs where), and the
// start-up step that gives the layers below the window what they ask of it.
#pragma once

// Gives the scene's editing and the object window's logic the level's block file, the
// terrain height, the viewer, the camera and the window's edit box, and connects the
// shadows. Call once at start-up.
void ConnectLevelEditing();

// File (loading, closing, saving and quitting are in level_session.h).
void ExportSelectionCommand();      // to .3ds, after the Export 3DS Options dialog
void ExportSelectionGltfCommand();  // to .glb or .gltf, centred as the 3DS options say
void ExportLevelInfoCommand();

// Edit.
void DeleteSelection();
void DuplicateSelection();
void WarpSelection();
// The keypad: the one selected object's scale up by 1 / 0.95, or down by 0.95.
void ScaleSelectionUp();
void ScaleSelectionDown();

// The object window's reports of the primary selection (B and V keys).
void ShowObjectReport();
void ShowValueReport();

// View.
void OnscreenHelpCommand();  // the menu item: help on or off, its mark following
void HelpKeyCommand();       // F1: help on or off, back at its first page
void EscapeKeyCommand();     // hides the help, else switches flying mode
void ToggleLighting();
void TogglePositionLabels();
void CycleBumpMode();
void RequestDisplayModeSwitch();
// Shows or hides the menu bar (fullscreen only).
void ToggleMenuBar();
