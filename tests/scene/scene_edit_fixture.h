// Resets what the scene's edit commands touch, so each edit test starts clean.
#pragma once

#include "scene/edit_history.h"
#include "scene/instance_placement.h"
#include "scene/object_jump.h"
#include "scene/object_window_logic.h"
#include "scene/scene_build_fixture.h"
#include "scene/scene_edit.h"
#include "scene/selection.h"
#include "scene/view_settings.h"

inline void ResetEditState() {
    ResetSceneBuildState();
    ResetSceneEdit();
    ResetSelection();
    ResetViewSettings();
    SetPlacementShadowHook(nullptr);
    ResetObjectWindowLogic();
    ResetObjectJumps();
    ClearEditHistory();
    SetEditHistoryLimits(0, 0);
}
