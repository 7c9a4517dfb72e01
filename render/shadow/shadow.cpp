/*
 * Holds the shadow data shared by the frame's shadow step and the invalidation code, and registers
 * the callbacks through which drawing, placement and the scene lists reach them.
 */
#include "render/shadow/shadow.h"

#include "render/model/model_draw.h"
#include "render/shadow/shadow_texture.h"
#include "render/terrain/terrain_texture.h"
#include "scene/instance_placement.h"
#include "scene/scene_lists.h"

std::vector<Instance*> ShadowCandidates;

namespace {
ShadowState g_state;
}

ShadowState& GetShadowState() {
    return g_state;
}

// To free the GL textures, call DeleteShadowTextures first, while the pool still knows them. The
// hooks set by InstallShadows stay in place.
void ResetShadows() {
    ShadowCandidates.clear();
    g_state = ShadowState{};
    ResetShadowTexturePool();
}

void InstallShadows() {
    SetShadowedInstanceDraw(DrawShadowedInstance);
    SetPlacementShadowHook([](Instance& instance) { InvalidateShadowsOf(instance); });
    InstanceShadowHooks hooks;
    hooks.invalidateShadowsAround = [](Instance& instance) { InvalidateShadowsOf(instance); };
    hooks.releaseShadowTexture = [](Instance& instance) { ReleaseInstanceShadows(instance); };
    SetInstanceShadowHooks(std::move(hooks));
    SetTerrainShadowInvalidation(InvalidateTerrainShadow);
}

void DeleteShadowTextures() {
    GetShadowTexturePool().DeleteAll();
}
