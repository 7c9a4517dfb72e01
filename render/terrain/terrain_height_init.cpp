/*
 * Brings the level's terrain up and takes it down again: the height field is allocated and placed
 * before it is filled, and the quadtree goes before the heights.
 */
#include "render/terrain/terrain_height_init.h"

#include <cmath>

#include "platform/log.h"
#include "render/camera.h"
#include "render/offscreen.h"
#include "render/terrain/terrain_height.h"
#include "render/terrain/terrain_quadtree.h"
#include "render/terrain/terrain_texture.h"
#include "scene/level_state.h"
#include "scene/scene_lists.h"
#include "scene/view_settings.h"

void InitTerrain() {
    InstallTerrainTextures();
    InitPBuffer();
    LogMessage("\n\n    InitTerrain\n    ===========\n");
    AllocateTerrainHeightField();
    // With the update frozen the field stays flat until the camera moves far enough.
    if (!GetViewSettings().freezeTerrainUpdate) {
        SetWindowTitle("Generating terrain...");
        TerrainHeightField& field = GetTerrainHeightField();
        const Camera& camera = GetCamera();
        // Half the field's 2048 units puts the camera mid-field, and truncating keeps the origin
        // on whole units: x = 300.7 gives -724. The build maps objects to rows through this
        // origin, so set it first.
        field.originX = std::trunc(camera.position.x) - 1024.0f;
        field.originY = std::trunc(camera.position.y) - 1024.0f;
        BuildTerrainHeights();
        RestoreWindowTitle();
    }
    CreateTerrainRoot();
}

void KillTerrain() {
    LogMessage("\n\n    KillTerrain\n    ===========\n");
    DeleteTerrainTree();
    TerrainGroups.clear();
    ResetTerrainHeightField();
}
