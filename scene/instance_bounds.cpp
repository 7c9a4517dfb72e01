#include "scene/instance_bounds.h"

#include <algorithm>
#include <cmath>

#include "levelfiles/model.h"
#include "scene/instance.h"
#include "support/matrix3.h"

namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;

float Degrees(float radians) {
    return static_cast<float>(radians * kDegreesPerRadian);
}

}  // namespace

void ComputeInstanceBounds(Instance& instance) {
    // The same composition as the draw transform (z, then y, then x), so the box encloses
    // exactly what is drawn.
    Matrix3 m;
    SetIdentity(m);
    RotateZ(m, -Degrees(instance.rotation.z), false);
    RotateY(m, -Degrees(instance.rotation.y), false);
    RotateX(m, -Degrees(instance.rotation.x), false);
    Scale(m, instance.scale);

    instance.sphere.centre = instance.position;
    instance.sphere.radius = 0.0f;
    instance.boundsMin = {1e20f, 1e20f, 1e20f};
    instance.boundsMax = {-1e20f, -1e20f, -1e20f};
    if (!instance.model)
        return;
    for (const ModelVertex& vertex : instance.model->vertices) {
        Vec3 q = vertex.position;
        Transform(m, q);
        instance.sphere.radius = std::max(instance.sphere.radius, Length(q));
        const Vec3 world = q + instance.position;
        instance.boundsMin.x = std::min(instance.boundsMin.x, world.x);
        instance.boundsMin.y = std::min(instance.boundsMin.y, world.y);
        instance.boundsMin.z = std::min(instance.boundsMin.z, world.z);
        instance.boundsMax.x = std::max(instance.boundsMax.x, world.x);
        instance.boundsMax.y = std::max(instance.boundsMax.y, world.y);
        instance.boundsMax.z = std::max(instance.boundsMax.z, world.z);
    }
}
