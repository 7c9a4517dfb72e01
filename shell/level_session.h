// The open level's life in the window: loading a level while another one is open, closing
// it, opening one named on the command line or in the recent levels, saving, quitting, and
// the question "Save changes to <level>?" before any of these would lose unsaved edits.
//
// A level that is closed or replaced is released whole before the next one loads: the
// scene, the models and their textures, the sky, the value table and tree, the terrain,
// the terrain and shadow textures and their target, the edit history, the selection, the
// block and texture files and the statistics counters. The next load then starts exactly
// as the first one of the run did.
#pragma once

#include <string>

// File menu and keys.
void LoadLevelCommand();   // asks about unsaved changes, locates, releases the open level
void CloseLevelCommand();  // asks, then releases the open level (back to no level)
void SaveLevelCommand();   // while a level that loaded runs; Ctrl+S too
void ExitCommand();        // asks, then quits (Exit, Alt+F4, the close box)
// The recent levels' menu items, newest first (slot 0 ... 7).
void OpenRecentLevel(size_t slot);

// Saves the open level; true when both files were written (the edits then count as saved).
bool SaveOpenLevel();
// True when going on loses nothing: no level runs, nothing changed since the last save or
// load, or the user chose Save (and the save worked) or Discard. False for Cancel.
bool ConfirmUnsavedChanges();

// The level named at start-up: located from its .swp as a chosen one would be; with
// `useDefaults` the Level Load Options dialog is skipped and the default options apply.
void OpenLevelAtStart(const std::string& swpPath, bool useDefaults);

// Releases everything the open level holds (the GL context must be current); the level
// state goes back to no level.
void UnloadLevel();
// Called by the frame after each level load with its outcome.
void LevelLoadFinished(bool loaded);
// True while a level runs that loaded without a failure (only such a level can be saved).
bool LevelLoadedWhole();

// The program's title, with a leading "*" while the level has unsaved changes.
std::string ProgramTitle();
// Puts the "*" on or takes it off when the unsaved state changed (a progress text in the
// title is left alone, a notice is replaced). Called once per pass of the main loop.
void SyncTitleMark();
// Shows a result ("Exported 3 objects to ...") in the title until the title next changes.
void ShowTitleNotice(const std::string& text);
