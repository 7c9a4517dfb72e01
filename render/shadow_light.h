// The light as the shadow views see it.
#pragma once

#include "support/vec3.h"

// The up vector of a view along the light: +Z, unless the light runs (almost) straight up or
// down, where +Z would leave the view without a sideways direction; then +Y. Rendering and
// projecting a shadow texture use the same one, so their texels always agree.
Vec3 ShadowViewUp(const Vec3& lightUnit);
