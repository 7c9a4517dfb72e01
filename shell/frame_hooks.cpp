#include "shell/frame_hooks.h"

#include "export/export_3ds.h"
#include "render/level_load.h"
#include "scene/describe_instance.h"
#include "scene/instance.h"
#include "scene/selection.h"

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
    h.killModels = [] { KillModels(); };
    h.exportSelection3ds = [](const std::string& path) { Export3ds(path, GetSelection()); };
    h.printObjectReport = [] {
        if (const Instance* primary = GetSelection().primary)
            DescribeInstance(*primary);
    };
}
