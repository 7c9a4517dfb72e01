#include "shell/level_session.h"

#include <QString>

#include "gl/pbuffer.h"
#include "levelfiles/level_files.h"
#include "levelfiles/level_location.h"
#include "levelfiles/load_options.h"
#include "levelfiles/model_cache.h"
#include "levelfiles/pid_file.h"
#include "levelfiles/stat_counters.h"
#include "levelfiles/texture_cache.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/platform.h"
#include "render/gl_state_cache.h"
#include "render/level_load.h"
#include "render/render_state.h"
#include "render/shadow/shadow.h"
#include "render/static_batches.h"
#include "render/terrain/terrain_texture_bake.h"
#include "render/terrain/terrain_texture_pool.h"
#include "scene/edit_history.h"
#include "scene/level_save.h"
#include "scene/level_state.h"
#include "scene/object_jump.h"
#include "scene/scene_lists.h"
#include "scene/selection.h"
#include "scene/selection_ops.h"
#include "scene/value_table.h"
#include "scene/value_tree.h"
#include "shell/dialogs.h"
#include "shell/gl_window.h"
#include "shell/recent_levels.h"
#include "shell/shell_state.h"

namespace {

// The title shows the mark the last sync put there.
bool g_titleMarked = false;
// Whether the running level loaded whole. After a failed load the level state still runs
// (the start screen is gone) but the objects are not in memory: a save would empty the
// level's region list.
bool g_levelLoaded = false;
// The notice the title shows, if it still does.
QString g_titleNotice;

bool LevelRuns() {
    return GetShellState().LevelState == Running;
}

// Locates the files (a dialogue that may be cancelled), and only then lets the open level go
// and starts the load of the new one. With `useDefaults` the default load options apply and
// their dialog is not shown.
void LocateAndLoad(const std::string& chosenSwp, bool useDefaults = false) {
    if (!ConfirmUnsavedChanges())
        return;
    bool located = false;
    if (useDefaults) {
        ResetLoadOptions();
        ResetLevelLoadOptionsDialog();
        located = LocateLevelFiles(chosenSwp);
        InstallLevelLoadOptionsDialog();
    } else {
        located = LocateLevelFiles(chosenSwp);
    }
    if (!located)
        return;
    if (GetShellState().LevelState != NoLevel)
        UnloadLevel();
    GetShellState().LevelState = ShowLoading;
}

}  // namespace

bool SaveOpenLevel() {
    if (!LevelRuns())
        return false;
    if (!g_levelLoaded) {
        ShowBox(MsgOwner::MainWindow, "GrellView",
                "The level did not load, so there is nothing to save.");
        return false;
    }
    if (!SaveLevel(LevelGrfFile(), CurrentLevelFiles().grfPath))
        return false;
    MarkEditsSaved();
    SyncTitleMark();
    return true;
}

bool ConfirmUnsavedChanges() {
    if (!LevelRuns() || !HasUnsavedChanges())
        return true;
    const std::string text = "Save changes to " + CurrentLevelFiles().levelName + "?";
    switch (ShowBox(MsgOwner::MainWindow, "GrellView", text, MsgButtons::SaveDiscardCancel,
                    MsgIcon::Question)) {
        case MsgResult::Save:
            return SaveOpenLevel();
        case MsgResult::Discard:
            return true;
        default:
            return false;
    }
}

void LoadLevelCommand() {
    LocateAndLoad(std::string());
}

void CloseLevelCommand() {
    if (GetShellState().LevelState == NoLevel || !ConfirmUnsavedChanges())
        return;
    UnloadLevel();
    // Back to the start: the overlay greets the user again.
    ShellState& s = GetShellState();
    s.helpVisible = true;
    s.helpPage = 1;
}

void SaveLevelCommand() {
    SaveOpenLevel();
}

void ExitCommand() {
    if (ConfirmUnsavedChanges())
        PostQuit(0);
}

void OpenRecentLevel(size_t slot) {
    const std::vector<std::string> recent = RecentLevels();
    if (slot >= recent.size())
        return;
    const std::string path = recent[slot];
    if (!FileExists(path)) {
        RemoveRecentLevel(path);
        ShowBox(MsgOwner::MainWindow, "NOTE",
                "The level file '" + path + "' no longer exists. It was removed from the list.");
        return;
    }
    LocateAndLoad(path);
}

void OpenLevelAtStart(const std::string& swpPath, bool useDefaults) {
    LocateAndLoad(swpPath, useDefaults);
}

void UnloadLevel() {
    LogMessage("\n\n    UnloadLevel\n    ===========");
    g_levelLoaded = false;
    MakeWindowContextCurrent();
    // What points into the level first: the selection, the jump stack, the history.
    SelectOnly(nullptr);
    ResetObjectJumps();
    ClearEditHistory();
    BeginPickNames();
    // The level itself: terrain, instances, models, their textures (KillModels), then what
    // the level load made besides.
    KillModels();
    ReleaseStaticBatches();
    ReleaseSkyTextures();
    DeleteTerrainTexturePool();
    DeleteShadowTextures();
    ResetShadows();
    ResetTerrainTextureState();
    GetPBuffer().Destroy();
    ForgetGlState();
    ResetValueTable();
    ResetValueTree();
    ResetTextureCaches();
    ResetModelCache();
    ResetLevelLoad();
    ResetStatCounters();
    // The level state goes back to its start; where the program started stays.
    const std::string startDirectory = GetLevelState().startDirectory;
    ResetLevelState();
    GetLevelState().startDirectory = startDirectory;
    GetShellState().LevelState = NoLevel;
    g_titleMarked = false;
    RestoreWindowTitle();
}

bool LevelLoadedWhole() {
    return LevelRuns() && g_levelLoaded;
}

void LevelLoadFinished(bool loaded) {
    g_levelLoaded = loaded;
    if (loaded)
        AddRecentLevel(CurrentLevelFiles().swpPath);
}

std::string ProgramTitle() {
    return (LevelRuns() && HasUnsavedChanges() ? "*" : "") + std::string(kWindowTitle);
}

void SyncTitleMark() {
    const bool marked = LevelRuns() && HasUnsavedChanges();
    if (marked == g_titleMarked)
        return;
    g_titleMarked = marked;
    MainWindow* w = GetShellState().window;
    if (!w)
        return;
    // Only the program's own title or a notice changes; a progress text stays until the
    // next restore, which puts the mark in.
    const QString title = w->windowTitle();
    const QString plain = QString::fromUtf8(kWindowTitle);
    if (title == plain || title == "*" + plain ||
        (!g_titleNotice.isEmpty() && title == g_titleNotice))
        w->setWindowTitle(QString::fromStdString(ProgramTitle()));
}

void ShowTitleNotice(const std::string& text) {
    g_titleNotice = QString::fromStdString(text);
    SetWindowTitle(text);
}
