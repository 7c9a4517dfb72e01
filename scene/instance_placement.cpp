/*
 * Changes one placement value of an instance in a fixed sequence: the undo note, the store, the
 * new bounds, then the shadow hook. The three setters differ only in the field they write and
 * share the one hook that ShadowHook holds.
 */
#include "scene/instance_placement.h"

#include <utility>

#include "scene/edit_history.h"
#include "scene/instance.h"
#include "scene/instance_bounds.h"

namespace {

std::function<void(Instance&)>& ShadowHook() {
    static std::function<void(Instance&)> hook;
    return hook;
}

void PlacementChanged(Instance& instance) {
    ComputeInstanceBounds(instance);
    if (ShadowHook())
        ShadowHook()(instance);
}

}  // namespace

void SetInstancePosition(Instance& instance, const Vec3& position) {
    // Must come before the store, while the instance still holds its former position.
    NotePlacementChange(instance);
    instance.position = position;
    PlacementChanged(instance);
}

void SetInstanceRotation(Instance& instance, const Vec3& rotation) {
    NotePlacementChange(instance);
    instance.rotation = rotation;
    PlacementChanged(instance);
}

void SetInstanceScale(Instance& instance, float scale) {
    NotePlacementChange(instance);
    instance.scale = scale;
    PlacementChanged(instance);
}

void SetPlacementShadowHook(std::function<void(Instance&)> invalidateShadowsOf) {
    ShadowHook() = std::move(invalidateShadowsOf);
}
