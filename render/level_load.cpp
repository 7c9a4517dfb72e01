#include "render/level_load.h"

#include <unistd.h>

#include "levelfiles/grf_file.h"
#include "levelfiles/level_files.h"
#include "levelfiles/model_cache.h"
#include "levelfiles/pid_file.h"
#include "levelfiles/stat_counters.h"
#include "levelfiles/texture_cache.h"
#include "platform/log.h"
#include "platform/platform.h"
#include "render/camera.h"
#include "render/terrain/terrain_height_init.h"
#include "scene/level_state.h"
#include "scene/scene_build.h"
#include "scene/scene_lists.h"

namespace {

GrfFile gLevelGrf;

void ShowLoadError(const char* text) {
    MessageBoxRequest box;
    box.owner = MsgOwner::None;
    box.text = text;
    box.caption = "ERROR";
    box.buttons = MsgButtons::Ok;
    CurrentPlatform().ShowMessageBox(box);
}

// A failed step logs its line and shows its box; the title is put back so the window does
// not go on claiming to load.
bool Fail(const char* logLine, const char* boxText) {
    LogMessage("%s", logLine);
    ShowLoadError(boxText);
    RestoreWindowTitle();
    return false;
}

}  // namespace

GrfFile& LevelGrfFile() {
    return gLevelGrf;
}

bool InitModels() {
    const LevelFiles& files = CurrentLevelFiles();
    LogMessage("\n\n    InitModels (load level)\n    ==========");
    ReleaseModels();
    const double t0 = Seconds();

    LogMessage("\n\nLoading Level '%s'", files.levelName.c_str());
    SetWindowTitle("Loading GRF file...");
    LogMessage("\nLoading GRF file: '%s'...", files.grfPath.c_str());
    if (!gLevelGrf.Load(files.grfPath)) {
        return Fail("\n *** grf.Load failed ***", "Could not load GRF file");
    }

    LogMessage(" done.");
    SetWindowTitle("Loading PID file...");
    LogMessage("\nLoading PID file: '%s'...", files.pidPath.c_str());
    PidFile& pid = GetPidFile();
    if (!pid.Load(files.pidPath)) {
        return Fail("\n *** pid.Load failed ***", "Could not load PID file");
    }

    LogMessage(" done.");
    LogMessage("\nLoading SWP file: '%s'...", files.swpPath.c_str());
    if (!pid.OpenSwp(files.swpPath)) {
        return Fail("\n *** swp.Load failed ***", "Could not load SWP file");
    }

    LogMessage(" done.");
    // The file dialogs may have moved the working directory.
    LevelState& level = GetLevelState();
    if (!level.startDirectory.empty() && chdir(level.startDirectory.c_str()) != 0) {
        DebugMessage("\nCould not return to the start directory '%s'",
                     level.startDirectory.c_str());
    }
    gVisibleTris.value = 0;
    gNeighbourTriTex.value = 0;
    SetWindowTitle("Loading level data...");

    // The scene build moves the camera to the player start; it sees the camera through the
    // level state, which cannot reach the window's camera.
    Camera& camera = GetCamera();
    level.cameraPosition = camera.position;
    level.cameraYaw = camera.yaw;
    const uint32_t serial = level.cameraSerial;
    SetModelBlockFile(&gLevelGrf);
    BuildScene();
    if (level.cameraSerial != serial) {
        camera.position = level.cameraPosition;
        camera.yaw = level.cameraYaw;
    }
    InitTerrain();

    DebugMessage("%s", StatCountersText().c_str());
    DebugMessage("\n\nLevel load time: %.1f seconds", Seconds() - t0);
    DebugMessage("\n\n\n");
    RestoreWindowTitle();
    return true;
}

void KillModels() {
    LogMessage("\n\n    KillModels\n    ==========");
    KillTerrain();
    ReleaseInstances();
    ReleaseModels();
    ReleaseTextures();
}

void ResetLevelLoad() {
    gLevelGrf.Clear();
    ResetPidFile();
    ResetModelCache();
}
