#include "scene/instance_bounds.h"

#include <algorithm>
#include <cmath>

#include "levelfiles/model.h"
#include "scene/instance.h"
#include "support/matrix3.h"
#include "support/shared_work.h"

namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;

float Degrees(float radians) {
    return static_cast<float>(radians * kDegreesPerRadian);
}

uint32_t g_boundsSerial = 0;

void Bounds(Instance& instance);

}  // namespace

uint32_t InstanceBoundsSerial() {
    return g_boundsSerial;
}

void ComputeInstanceBounds(Instance& instance) {
    ++g_boundsSerial;
    Bounds(instance);
}

void ComputeInstanceBounds(std::span<const std::unique_ptr<Instance>> instances,
                           bool (*wanted)(const Instance&)) {
    for (const auto& instance : instances)
        g_boundsSerial += wanted(*instance) ? 1 : 0;
    // Below a few thousand a thread costs more than it saves.
    ShareWork(instances.size(), 2048, [&](size_t begin, size_t end) {
        for (size_t k = begin; k < end; ++k) {
            if (wanted(*instances[k]))
                Bounds(*instances[k]);
        }
    });
}

namespace {

void Bounds(Instance& instance) {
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
    // The loop keeps everything in locals: written through `instance`, every store would have
    // to be redone for each vertex, as the compiler cannot tell the vertices from the instance.
    // Each vertex goes through Transform's very products and sums, in its order.
    const float m0 = m.m[0], m1 = m.m[1], m2 = m.m[2];
    const float m3 = m.m[3], m4 = m.m[4], m5 = m.m[5];
    const float m6 = m.m[6], m7 = m.m[7], m8 = m.m[8];
    const Vec3 at = instance.position;
    Vec3 lo = instance.boundsMin, hi = instance.boundsMax;
    // The largest squared length, its root taken once: the root is correctly rounded and never
    // decreasing, so the root of the largest square is the largest root, and a NaN length is
    // passed over by both forms alike.
    float squared = 0.0f;
    for (const ModelVertex& vertex : instance.model->vertices) {
        const float x = vertex.position.x, y = vertex.position.y, z = vertex.position.z;
        const Vec3 q{m0 * x + m1 * y + m2 * z, m3 * x + m4 * y + m5 * z, m6 * x + m7 * y + m8 * z};
        squared = std::max(squared, Dot(q, q));
        const Vec3 world = q + at;
        lo.x = std::min(lo.x, world.x);
        lo.y = std::min(lo.y, world.y);
        lo.z = std::min(lo.z, world.z);
        hi.x = std::max(hi.x, world.x);
        hi.y = std::max(hi.y, world.y);
        hi.z = std::max(hi.z, world.z);
    }
    instance.sphere.radius = std::sqrt(squared);
    instance.boundsMin = lo;
    instance.boundsMax = hi;
}

}  // namespace
