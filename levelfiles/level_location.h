// Finding a level's three files: the .swp the user chooses, the .grf and .pid derived from
// its name and the game's installation settings, a file dialog for each one that is
// missing, a warning when the names disagree, then the level load options.
//
// Everything reaches the user through the platform layer (config store, file choice,
// message boxes), so the window, grelltool and the tests run the same code.
#pragma once

#include <functional>
#include <string>

#include "platform/platform.h"

// The registry key the installation settings are read from.
inline constexpr const char* kGrellmoorRegistryKey = "SOFTWARE\\Vantoria\\Grellmoor";

// The installation settings as the location uses them ("data\\" already appended to a
// non-empty data path).
struct InstallSettings {
    std::string dataPath;
    std::string installPath;
    std::string patchPath;
};
// Reads them fresh from the config store.
InstallSettings ReadInstallSettings();

// The .grf and .pid paths derived from a chosen .swp without any dialog: from the data
// (or patch) folder when that .grf exists, else from the .swp's lower-cased folder. Paths
// are resolved case-insensitively on disk (the files come from a Windows install).
// grelltool uses this to locate a level from its .swp alone.
struct DerivedLevelPaths {
    std::string levelName;
    std::string grfPath;
    std::string pidPath;
};
DerivedLevelPaths DeriveLevelPaths(const InstallSettings& settings, const std::string& swpPath);

// Runs the whole dialogue and fills CurrentLevelFiles(). True when all three files were
// found or chosen and the load options were shown; false when a file choice was cancelled.
bool LocateLevelFiles();
// The same for a .swp chosen beforehand (named on the command line or in the recent
// levels): the first file dialog is skipped, every later step runs as usual.
bool LocateLevelFiles(const std::string& chosenSwp);

// The Level Load Options dialog, shown as the last step. The shell sets it; until then
// (and after ResetLevelLoadOptionsDialog) nothing is shown.
void SetLevelLoadOptionsDialog(std::function<void()> dialog);
void ResetLevelLoadOptionsDialog();

// An open-file dialog without an owner window, one filter, path and file must exist.
// The chosen path, or the empty text when cancelled.
std::string ChooseFile(const std::string& initialDir, const std::string& initialFile,
                       const std::string& title, const FileFilter& filter);

// The level's base name: the file name without its folder, cut at its last "-" (else its
// last ".").
std::string LevelBaseName(const std::string& path);
// The folder part (up to and including the last "\\", else "/"), lower-cased; a path
// without a separator is returned whole, lower-cased.
std::string LowerCaseFolder(const std::string& path);
