/*
 * Turns one chosen .swp into three confirmed file paths in the shared level record. The
 * installation settings come first and the data folder is checked next, because that check may
 * swap the data path from which the .grf and .pid are then derived. Each path must exist on disk
 * or be replaced through a file dialog, in the order GRF, PID, SWP. Cancelling a dialog ends the
 * run with the record partly filled, so it is complete only after a true result.
 */
#include "levelfiles/level_location.h"

#include <cctype>

#include "levelfiles/level_files.h"
#include "platform/config_store.h"
#include "platform/files.h"
#include "platform/log.h"

// Folders are joined with the separator of the system the program runs on; the path
// rules below accept both.
#ifdef _WIN32
static constexpr const char* kDataFolder = "data\\";
#else
static constexpr const char* kDataFolder = "data/";
#endif

static const FileFilter kSwpFilter{"SWP files", "*.swp"};
static const FileFilter kGrfFilter{"GRF files", "*.grf"};
static const FileFilter kPidFilter{"PID files", "*.pid"};

// The callback lives in a function-local static, so it is constructed on first use, whichever
// static initialiser gets here first.
static std::function<void()>& LoadOptionsDialog() {
    static std::function<void()> dialog;
    return dialog;
}

void SetLevelLoadOptionsDialog(std::function<void()> dialog) {
    LoadOptionsDialog() = std::move(dialog);
}

void ResetLevelLoadOptionsDialog() {
    LoadOptionsDialog() = nullptr;
}

// std::tolower is undefined for negative values other than EOF, and a plain char above 127 may be
// negative, hence the cast through unsigned char.
static std::string Lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Position just past the folder part: after the last "\\", else after the last "/".
static size_t FolderEnd(const std::string& path) {
    size_t sep = path.rfind('\\');
    if (sep == std::string::npos)
        sep = path.rfind('/');
    // The no-folder answer is npos rather than 0, so callers can tell a bare name apart and decide
    // for themselves what it means.
    return sep == std::string::npos ? std::string::npos : sep + 1;
}

std::string LevelBaseName(const std::string& path) {
    // Only the file name is cut: a "-" or "." in a folder ("~/my-levels/") says nothing
    // about the level, and cutting there would name every level after its folder.
    const size_t folderEnd = FolderEnd(path);
    std::string name = folderEnd == std::string::npos ? path : path.substr(folderEnd);
    // "maps/town-130.swp" has become "town-130.swp" above and is cut to "town" here; "town.swp"
    // has no "-" and is cut at the "." to the same "town".
    size_t cut = name.rfind('-');
    if (cut == std::string::npos)
        cut = name.rfind('.');
    if (cut != std::string::npos)
        name.erase(cut);
    return name;
}

std::string LowerCaseFolder(const std::string& path) {
    const size_t folderEnd = FolderEnd(path);
    return Lower(folderEnd == std::string::npos ? path : path.substr(0, folderEnd));
}

std::string ChooseFile(const std::string& initialDir, const std::string& initialFile,
                       const std::string& title, const FileFilter& filter) {
    FileDialogRequest request;
    request.owner = MsgOwner::None;
    request.initialDir = initialDir;
    request.initialFile = initialFile;
    request.title = title;
    request.filter = filter;
    request.pathMustExist = true;
    request.fileMustExist = true;
    return CurrentPlatform().ChooseOpenFile(request).value_or(std::string());
}

InstallSettings ReadInstallSettings() {
    InstallSettings s;
    // An empty data path must stay empty, because the later steps take that to mean there is no
    // data folder; with the suffix added it would name a relative folder.
    s.dataPath = ReadRegistryString(kGrellmoorRegistryKey, "Data Drive");
    if (!s.dataPath.empty())
        s.dataPath += kDataFolder;
    s.installPath = ReadRegistryString(kGrellmoorRegistryKey, "Installed Directory");
    s.patchPath = ReadRegistryString(kGrellmoorRegistryKey, "Patch Dir");
    return s;
}

DerivedLevelPaths DeriveLevelPaths(const InstallSettings& settings, const std::string& swpPath) {
    DerivedLevelPaths d;
    d.levelName = LevelBaseName(swpPath);
    // Each path is looked up ignoring case: the files come from a Windows install, and the
    // folder of the .swp is lower-cased below.
    if (!settings.dataPath.empty()) {
        // The patch folder replaces the data folder for the .grf alone. The .pid still comes from
        // the data path, so level "town" is given "town-130.pid" there even when its .grf is a
        // patched one.
        const std::string& grfFolder =
            settings.patchPath.empty() ? settings.dataPath : settings.patchPath;
        d.grfPath = ResolvePathCase(grfFolder + d.levelName + ".grf");
        d.pidPath = ResolvePathCase(settings.dataPath + d.levelName + "-130.pid");
        // Just the .grf decides between the folders: if it is absent, both paths are overwritten
        // below, even when the .pid was there.
        if (FileExists(d.grfPath))
            return d;
    }
    // A bare file name lies in the current folder (its "folder part" would be the whole name).
    const std::string folder =
        FolderEnd(swpPath) == std::string::npos ? std::string() : LowerCaseFolder(swpPath);
    // Nothing is tested here; a path that does not exist is left for the caller to find, which
    // LocateLevelFiles does through CheckOrChoose.
    d.grfPath = ResolvePathCase(folder + d.levelName + ".grf");
    d.pidPath = ResolvePathCase(folder + d.levelName + "-130.pid");
    return d;
}

// Repeats the missing-CD box until the data folder appears or the user gives up; then
// the install folder stands in for it.
static void CheckDataDrive(InstallSettings& settings) {
    // An empty path passes without a box, and DeriveLevelPaths then goes straight to the folder of
    // the .swp.
    if (settings.dataPath.empty() || DirectoryExists(ResolvePathCase(settings.dataPath)))
        return;
    for (;;) {
        LogMessage("\nData path '%s' not found.\n Attempting manual selection",
                   settings.dataPath.c_str());
        const std::string text = "Datapath '" + settings.dataPath +
                                 "' not found. Please insert the Grellmoor CD and press RETRY, "
                                 "or press CANCEL to select files manually";
        if (ShowBox(MsgOwner::MainWindow, "Grellmoor Data Drive Not Found", text,
                    MsgButtons::RetryCancel) != MsgResult::Retry) {
            LogMessage("\n *** Retry insert CD cancelled ***");
            settings.dataPath = settings.installPath;
            return;
        }
        if (DirectoryExists(ResolvePathCase(settings.dataPath)))
            return;
    }
}

struct FileCheck {
    const char* kind;  // "GRF", "PID", "SWP"
    // Points into the shared record, so a manual choice replaces the derived path in place and the
    // later checks see it.
    std::string* path;
    std::string initialDir;
    std::string initialFile;
    const char* title;
    const FileFilter* filter;
    const char* cancelLog;
};

// False when the file is missing and the user cancelled its dialog.
static bool CheckOrChoose(const FileCheck& check) {
    LogMessage("\nChecking for %s file: '%s'...", check.kind, check.path->c_str());
    if (FileExists(*check.path)) {
        LogMessage(" found.");
        return true;
    }
    LogMessage(" not found.\n Attempting manual selection");
    const std::string chosen =
        ChooseFile(check.initialDir, check.initialFile, check.title, *check.filter);
    if (chosen.empty()) {
        LogMessage("%s", check.cancelLog);
        return false;
    }
    *check.path = chosen;
    LogMessage("\n Manually selected file: '%s'", chosen.c_str());
    return true;
}

// Case is ignored because the names may come from different sources: "TOWN.grf" and "town-130.pid"
// both reduce to "town".
static bool SameLevelName(const std::string& a, const std::string& b) {
    return Lower(LevelBaseName(a)) == Lower(LevelBaseName(b));
}

bool LocateLevelFiles() {
    // The empty text tells the overload that no .swp was chosen yet.
    return LocateLevelFiles(std::string());
}

bool LocateLevelFiles(const std::string& chosenSwp) {
    LevelFiles& files = CurrentLevelFiles();
    LogMessage("\n\n    File Selection\n    ==============");

    InstallSettings settings = ReadInstallSettings();
    LogMessage("\nRegistry settings:");
    LogMessage("\n Data path:    \"%s\"", settings.dataPath.c_str());
    LogMessage("\n Install path: \"%s\"", settings.installPath.c_str());
    LogMessage("\n Patch path:   \"%s\"", settings.patchPath.c_str());
    LogMessage("\n");

    CheckDataDrive(settings);

    files.swpPath =
        !chosenSwp.empty()
            ? chosenSwp
            : ChooseFile(settings.installPath, "",
                         "Load Grellmoor Level (needs .SWP file created by Grellmoor)", kSwpFilter);
    if (files.swpPath.empty()) {
        LogMessage("\n *** Initial SWP selection cancelled ***");
        return false;
    }

    const DerivedLevelPaths derived = DeriveLevelPaths(settings, files.swpPath);
    files.levelName = derived.levelName;
    files.grfPath = derived.grfPath;
    files.pidPath = derived.pidPath;

    if (!CheckOrChoose({"GRF", &files.grfPath, ResolvePathCase(settings.dataPath),
                        files.levelName + ".grf", "Load .GRF File", &kGrfFilter,
                        "\n *** Manual GRF select cancelled ***"}))
        return false;
    // The PID dialog starts beside the .grf as it stands after its own check.
    if (!CheckOrChoose({"PID", &files.pidPath, ResolvePathCase(LowerCaseFolder(files.grfPath)),
                        files.levelName + "-130.pid", "Load .PID File", &kPidFilter,
                        "\n *** Manual PID select cancelled ***"}))
        return false;
    // Even the .swp is checked, since one passed in by the caller may not exist.
    if (!CheckOrChoose({"SWP", &files.swpPath, settings.installPath, files.levelName + "-130.swp",
                        "Load .SWP File", &kSwpFilter, "\n *** Manual SWP select cancelled ***"}))
        return false;

    // A mismatch only warns: the chosen files stay in the record and the result is still true.
    if (!SameLevelName(files.grfPath, files.pidPath) ||
        !SameLevelName(files.grfPath, files.swpPath) ||
        !SameLevelName(files.pidPath, files.swpPath)) {
        ShowBox(MsgOwner::MainWindow, "WARNING",
                "WARNING: file level names don't match. If the selected filesdon't represent "
                "the same level, GrellView may be unstable");
        LogMessage("\n *** Level file names don't match ***");
    }

    // Tested first because calling an empty std::function throws std::bad_function_call.
    if (LoadOptionsDialog())
        LoadOptionsDialog()();
    return true;
}
