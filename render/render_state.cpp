/*
 * One shared state serves the passes; clearing its pick list restarts the names at 1.
 */
#include "render/render_state.h"

namespace {
RenderState g_state;
}

RenderState& GetRenderState() {
    return g_state;
}

void ResetRenderState() {
    g_state = RenderState{};
}

void BeginPickNames() {
    g_state.pickNames.clear();
}

uint32_t PickNameFor(Instance* instance) {
    g_state.pickNames.push_back(instance);
    // The size after the push is the name: the first instance gets 1.
    return static_cast<uint32_t>(g_state.pickNames.size());
}

Instance* PickedInstance(uint32_t name) {
    if (name == 0 || name > g_state.pickNames.size())
        return nullptr;
    return g_state.pickNames[name - 1];
}
