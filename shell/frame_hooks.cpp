#include "shell/frame_hooks.h"

#include "export/export_3ds.h"
#include "render/level_load.h"
#include "render/render_state.h"
#include "render/scene_pass.h"
#include "render/shadow/shadow.h"
#include "render/terrain/terrain_texture_pool.h"
#include "render/terrain/terrain_update.h"
#include "scene/describe_instance.h"
#include "scene/instance.h"
#include "scene/level_info_export.h"
#include "scene/selection.h"
#include "shell/editing_hooks.h"
#include "shell/object_window_hooks.h"
#include "shell/selection_input.h"
#include "shell/shell_state.h"

namespace {
FrameHooks g_hooks;
}

FrameHooks& GetFrameHooks() {
    return g_hooks;
}
void ResetFrameHooks() {
    g_hooks = FrameHooks{};
}

void ConnectDefaultHooks() {
    FrameHooks& h = g_hooks;
    h.initModels = [] { InitModels(); };
    h.killModels = [] {
        KillModels();
        // The renderer's own textures come from a pool that lives until the program ends.
        DeleteTerrainTexturePool();
        DeleteShadowTextures();
    };
    // The drawing code below the window reads the frame's clock and the pick flag from the
    // render state; hand them down before each pass.
    const auto passDown = [] {
        RenderState& r = GetRenderState();
        r.frameClock = GetShellState().frameClock;
        r.pickInProgress = GetShellState().pickInProgress;
    };
    h.terrainUpdate = [passDown] {
        passDown();
        TerrainUpdate();
    };
    h.shadowUpdate = [passDown] {
        passDown();
        UpdateShadows();
    };
    h.drawScene = [passDown] {
        passDown();
        DrawScene();
    };
    h.exportSelection3ds = [](const std::string& path) { Export3ds(path, GetSelection()); };
    h.exportLevelInfo = [] { ExportLevelInfo(); };
    h.printObjectReport = [] {
        if (const Instance* primary = GetSelection().primary)
            DescribeInstance(*primary);
    };
    InstallShadows();
    ConnectEditingHooks();
    ConnectObjectWindowHooks();
    ConnectPickingHooks();
}
