// Which shadows an object affects, and marking them to be rendered again.
#include <algorithm>
#include <cmath>

#include "render/shadow/shadow.h"
#include "render/shadow/shadow_texture.h"
#include "scene/instance.h"
#include "scene/level_state.h"

namespace {

TerrainShadowInvalidation g_terrainShadows = nullptr;

}  // namespace

Vec3 ShadowLightUnit() {
    const Vec3& light = GetLevelState().lightDirection;
    const float length = Length(light);
    return length > 0.0f ? light * (1.0f / length) : Vec3{};
}

Vec3 ShadowViewUp(const Vec3& lightUnit) {
    const float sideways = std::sqrt(lightUnit.x * lightUnit.x + lightUnit.y * lightUnit.y);
    return sideways < 1e-4f ? Vec3{0.0f, 1.0f, 0.0f} : Vec3{0.0f, 0.0f, 1.0f};
}

bool SphereNearLightRay(const BoundingSphere& through, const BoundingSphere& other,
                        const Vec3& lightUnit) {
    const float t = Dot(other.centre - through.centre, lightUnit);
    const Vec3 closest = through.centre + lightUnit * t;
    return Length(closest - other.centre) <= through.radius + other.radius;
}

void InvalidateShadowsOf(Instance& instance) {
    if (!instance.castsShadow)
        return;
    if (g_terrainShadows != nullptr)
        g_terrainShadows(instance.sphere);
    instance.shadowDirty = 1;
    const Vec3 light = ShadowLightUnit();
    for (Instance* other : ShadowCandidates) {
        if (other != &instance && SphereNearLightRay(instance.sphere, other->sphere, light))
            other->shadowDirty = 1;
    }
}

void ReleaseInstanceShadows(Instance& instance) {
    GetShadowTexturePool().Release(instance.shadowTexture);
    instance.shadowTexture = nullptr;
    // The candidates are rebuilt only by the next frame; a later invalidation in this one
    // (the next object of a deleted selection) must not reach a destroyed instance.
    ShadowCandidates.erase(std::remove(ShadowCandidates.begin(), ShadowCandidates.end(), &instance),
                           ShadowCandidates.end());
}

void SetTerrainShadowInvalidation(TerrainShadowInvalidation invalidate) {
    g_terrainShadows = invalidate;
}
