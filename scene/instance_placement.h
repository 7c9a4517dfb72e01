// The only way an existing instance's placement changes: position, rotation and scale.
//
// Each setter stores the value, recomputes the instance's bounds and then tells the shadows
// that the object's shadow (and the shadows it falls on) must be drawn again. The shadow
// code lives above this layer and installs that hook; until it does, nothing is told.
// Only the new place is reported: what lies under the former place is left as it is.
// While an edit step is open each change is recorded for undo (edit_history.h).
#pragma once

#include <functional>

#include "support/vec3.h"

struct Instance;

void SetInstancePosition(Instance& instance, const Vec3& position);
void SetInstanceRotation(Instance& instance, const Vec3& rotation);  // radians
void SetInstanceScale(Instance& instance, float scale);

// Called after every placement change, bounds already updated. The shadow code decides
// there whether the instance casts a shadow at all. An empty function removes the hook.
void SetPlacementShadowHook(std::function<void(Instance&)> invalidateShadowsOf);
