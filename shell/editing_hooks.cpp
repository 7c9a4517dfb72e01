/*
 * Fills two sets of callbacks at start-up: one the scene editing code calls for ground height and
 * viewer, one the window calls for its edit commands.
 */
#include "shell/editing_hooks.h"

#include "render/camera.h"
#include "render/level_load.h"
#include "render/terrain/terrain_height.h"
#include "scene/level_save.h"
#include "scene/level_state.h"
#include "scene/scene_edit.h"
#include "shell/frame_hooks.h"

void ConnectEditingHooks() {
    SetEditBlockFile(&LevelGrfFile());

    SceneEditHooks edit;
    edit.terrainHeight = [](float x, float y) { return TerrainHeight(x, y); };
    edit.viewer = [](Vec3& eye, Vec3& forward) {
        eye = GetCamera().position;
        // The unrotated camera looks along +y, so turning that unit vector gives the view
        // direction.
        forward = CameraRotate({0.0f, 1.0f, 0.0f});
    };
    SetSceneEditHooks(std::move(edit));

    FrameHooks& h = GetFrameHooks();
    h.saveLevel = [] { SaveLevel(); };
    h.deleteSelection = [] { DeleteSelected(); };
    h.warpSelection = [] { WarpSelected(); };
    h.duplicateSelection = [] {
        // A copied player start puts the camera back on it, as the load does.
        LevelState& level = GetLevelState();
        // DuplicateSelected signals a copied start through a changed serial; with an unchanged one
        // the view stays put.
        const uint32_t serial = level.cameraSerial;
        DuplicateSelected();
        if (level.cameraSerial != serial) {
            GetCamera().position = level.cameraPosition;
            GetCamera().yaw = level.cameraYaw;
        }
    };
}
