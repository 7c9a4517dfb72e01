/*
 * Brings a level up in a fixed order: the old models go, the three level files are read, then the
 * scene and the terrain are built from them. A file that cannot be read ends the load through one
 * common failure path, which logs, shows a box and keeps the text for later queries. Unreadable
 * textures do not stop the load; they are summed up in a notice once the scene exists. Teardown
 * runs from the users of data to the data they use.
 */
#include "render/level_load.h"

#include <unistd.h>

#include <map>
#include <set>
#include <string>
#include <vector>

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

// The model cache is handed a pointer to this object, so it has to outlive the models' loading.
GrfFile gLevelGrf;
std::string gFailure;
std::string gTextureNotice;

void ShowLoadError(const std::string& text) {
    MessageBoxRequest box;
    box.owner = MsgOwner::None;
    box.text = text;
    box.caption = "ERROR";
    box.buttons = MsgButtons::Ok;
    CurrentPlatform().ShowMessageBox(box);
}

// The reason of a failed read, naming the file once.
std::string WithPath(const std::string& path, const std::string& reason) {
    if (reason.empty())
        return path + ": cannot be read";
    // With path "a.grf" the first 6 characters are compared with "a.grf:", so the reason "a.grf:
    // too short" is returned as it is, while "too short" gets the path put in front.
    if (reason.compare(0, path.size() + 1, path + ":") == 0)
        return reason;
    return path + ": " + reason;
}

// A failed step logs its line and shows its box, each followed by the reason; the title is
// put back so the window does not go on claiming to load.
bool Fail(const char* logLine, const char* boxText, const std::string& reason) {
    LogMessage("%s", logLine);
    // Passed as an argument, not as the format, so a percent sign in a path is printed literally.
    LogMessage("\n     %s", reason.c_str());
    gFailure = std::string(boxText) + "\n" + reason;
    ShowLoadError(gFailure);
    RestoreWindowTitle();
    // Always false, so that a failing step can log, report and leave InitModels in one return
    // statement.
    return false;
}

// The texture entries the loaded models use whose texels cannot be read: the level is
// drawn without them, and the log says so once, with the reasons.
void NoteUnreadableTextures(const PidFile& pid) {
    // A set, so an entry found in both the plain and the bump cache is counted once.
    std::set<int32_t> used;
    for (const auto& [index, texture] : GetTextureCache())
        used.insert(index);
    for (const auto& [index, texture] : GetBumpTextureCache())
        used.insert(index);
    // Grouped by reason to keep the notice short. Entries are visited in ascending order, so
    // front() is the lowest: 3 and 7 failing alike give "2 entries (first 3)" and the reason.
    std::map<std::string, std::vector<int32_t>> byReason;
    size_t unreadable = 0;
    for (int32_t index : used) {
        std::string why = pid.TexelProblem(index);
        if (why.empty())
            continue;
        ++unreadable;
        byReason[why].push_back(index);
    }
    // Leaves the notice empty, as InitModels cleared it.
    if (unreadable == 0)
        return;
    std::string text = std::to_string(unreadable) + " of " + std::to_string(used.size()) +
                       " texture entries cannot be read and are drawn untextured:";
    for (const auto& [why, entries] : byReason) {
        text += "\n  " + std::to_string(entries.size()) +
                (entries.size() == 1 ? " entry" : " entries") + " (first " +
                std::to_string(entries.front()) + "): " + why;
    }
    gTextureNotice = text;
    LogMessage("\n *** %s", text.c_str());
}

}  // namespace

GrfFile& LevelGrfFile() {
    return gLevelGrf;
}

bool InitModels() {
    const LevelFiles& files = CurrentLevelFiles();
    LogMessage("\n\n    InitModels (load level)\n    ==========");
    // The previous level's models go before the block file is loaded anew. The clock starts after
    // this, so the reported time leaves the release out.
    ReleaseModels();
    const double t0 = Seconds();

    LogMessage("\n\nLoading Level '%s'", files.levelName.c_str());
    SetWindowTitle("Loading GRF file...");
    LogMessage("\nLoading GRF file: '%s'...", files.grfPath.c_str());
    // Both texts are cleared before the first step that can fail, so neither query returns the
    // last load's message.
    gFailure.clear();
    gTextureNotice.clear();
    if (!gLevelGrf.Load(files.grfPath)) {
        return Fail("\n *** grf.Load failed ***", "Could not load GRF file",
                    WithPath(files.grfPath, gLevelGrf.LastError()));
    }

    LogMessage(" done.");
    SetWindowTitle("Loading PID file...");
    LogMessage("\nLoading PID file: '%s'...", files.pidPath.c_str());
    PidFile& pid = GetPidFile();
    if (!pid.Load(files.pidPath)) {
        return Fail("\n *** pid.Load failed ***", "Could not load PID file",
                    WithPath(files.pidPath, pid.LastError()));
    }

    LogMessage(" done.");
    LogMessage("\nLoading SWP file: '%s'...", files.swpPath.c_str());
    if (!pid.OpenSwp(files.swpPath)) {
        return Fail("\n *** swp.Load failed ***", "Could not load SWP file",
                    WithPath(files.swpPath, pid.SwpError()));
    }

    LogMessage(" done.");
    // The file dialogs may have moved the working directory.
    LevelState& level = GetLevelState();
    // An empty start directory is skipped, and a failed change is only reported; the load goes on.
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
    // Taken after the camera is copied in. If it is unchanged after the build, the scene did not
    // place the camera and the window's own position and yaw stay. Pitch is not exchanged at all.
    const uint32_t serial = level.cameraSerial;
    // Has to precede BuildScene, so that models loaded during the build have a file to read from.
    SetModelBlockFile(&gLevelGrf);
    BuildScene();
    if (level.cameraSerial != serial) {
        camera.position = level.cameraPosition;
        camera.yaw = level.cameraYaw;
    }
    InitTerrain();
    // Runs after the build because it goes through the texture caches, which the loaded models
    // fill.
    NoteUnreadableTextures(pid);

    DebugMessage("%s", StatCountersText().c_str());
    DebugMessage("\n\nLevel load time: %.1f seconds", Seconds() - t0);
    DebugMessage("\n\n\n");
    RestoreWindowTitle();
    return true;
}

void KillModels() {
    LogMessage("\n\n    KillModels\n    ==========");
    // Instances point to models and the models' materials point to textures, so each is released
    // before what it refers to.
    KillTerrain();
    ReleaseInstances();
    ReleaseModels();
    ReleaseTextures();
}

const std::string& LevelLoadFailure() {
    return gFailure;
}

const std::string& LevelTextureNotice() {
    return gTextureNotice;
}

// Makes no call to release the terrain, instances or textures; KillModels does that.
void ResetLevelLoad() {
    gFailure.clear();
    gTextureNotice.clear();
    gLevelGrf.Clear();
    ResetPidFile();
    ResetModelCache();
}
