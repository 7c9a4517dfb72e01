#include "scene/instance_bounds.h"

#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <span>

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

struct VertexBounds {
    Vec3 lo, hi;
    float squared = 0.0f;  // the largest squared length of a vertex's offset
};

// Each vertex goes through Transform's very products and sums, in its order, and into the
// box with std::min's and std::max's tests in vertex order. The loop keeps everything in
// locals: written through an instance, every store would have to be redone for each vertex,
// as the compiler cannot tell the vertices from the instance.
VertexBounds OneByOne(const Matrix3& m, const Vec3& at, std::span<const ModelVertex> vertices,
                      VertexBounds b) {
    const float m0 = m.m[0], m1 = m.m[1], m2 = m.m[2];
    const float m3 = m.m[3], m4 = m.m[4], m5 = m.m[5];
    const float m6 = m.m[6], m7 = m.m[7], m8 = m.m[8];
    Vec3 lo = b.lo, hi = b.hi;
    float squared = b.squared;
    for (const ModelVertex& vertex : vertices) {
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
    return {lo, hi, squared};
}

// The same, four vertices at a time. The products and sums are the same operations, lane by
// lane. minps(a, b) is a < b ? a : b and maxps(a, b) is a > b ? a : b, so the lanes keep
// std::min(lo, world) and std::max(hi, world) (and std::max(squared, d)) exactly, a NaN
// passed over alike. Which of several equal values is kept can differ only between 0 and -0,
// the one pair of equal values with different bits: an axis that ends at zero is therefore
// done again one vertex at a time.
VertexBounds FourAtATime(const Matrix3& m, const Vec3& at,
                         const std::vector<ModelVertex>& vertices, const VertexBounds& start) {
    const __m128 m0 = _mm_set1_ps(m.m[0]), m1 = _mm_set1_ps(m.m[1]), m2 = _mm_set1_ps(m.m[2]);
    const __m128 m3 = _mm_set1_ps(m.m[3]), m4 = _mm_set1_ps(m.m[4]), m5 = _mm_set1_ps(m.m[5]);
    const __m128 m6 = _mm_set1_ps(m.m[6]), m7 = _mm_set1_ps(m.m[7]), m8 = _mm_set1_ps(m.m[8]);
    const __m128 ax = _mm_set1_ps(at.x), ay = _mm_set1_ps(at.y), az = _mm_set1_ps(at.z);
    __m128 loX = _mm_set1_ps(start.lo.x), loY = _mm_set1_ps(start.lo.y);
    __m128 loZ = _mm_set1_ps(start.lo.z);
    __m128 hiX = _mm_set1_ps(start.hi.x), hiY = _mm_set1_ps(start.hi.y);
    __m128 hiZ = _mm_set1_ps(start.hi.z);
    __m128 sq = _mm_set1_ps(start.squared);
    const size_t n = vertices.size(), whole = n - n % 4;
    const ModelVertex* v = vertices.data();
    for (size_t k = 0; k < whole; k += 4, v += 4) {
        const __m128 x = _mm_setr_ps(v[0].position.x, v[1].position.x, v[2].position.x,
                                     v[3].position.x);
        const __m128 y = _mm_setr_ps(v[0].position.y, v[1].position.y, v[2].position.y,
                                     v[3].position.y);
        const __m128 z = _mm_setr_ps(v[0].position.z, v[1].position.z, v[2].position.z,
                                     v[3].position.z);
        const __m128 qx = _mm_add_ps(_mm_add_ps(_mm_mul_ps(m0, x), _mm_mul_ps(m1, y)),
                                     _mm_mul_ps(m2, z));
        const __m128 qy = _mm_add_ps(_mm_add_ps(_mm_mul_ps(m3, x), _mm_mul_ps(m4, y)),
                                     _mm_mul_ps(m5, z));
        const __m128 qz = _mm_add_ps(_mm_add_ps(_mm_mul_ps(m6, x), _mm_mul_ps(m7, y)),
                                     _mm_mul_ps(m8, z));
        const __m128 d = _mm_add_ps(_mm_add_ps(_mm_mul_ps(qx, qx), _mm_mul_ps(qy, qy)),
                                    _mm_mul_ps(qz, qz));
        sq = _mm_max_ps(d, sq);
        const __m128 wx = _mm_add_ps(qx, ax), wy = _mm_add_ps(qy, ay), wz = _mm_add_ps(qz, az);
        loX = _mm_min_ps(wx, loX);
        loY = _mm_min_ps(wy, loY);
        loZ = _mm_min_ps(wz, loZ);
        hiX = _mm_max_ps(wx, hiX);
        hiY = _mm_max_ps(wy, hiY);
        hiZ = _mm_max_ps(wz, hiZ);
    }
    alignas(16) float lanes[7][4];
    _mm_store_ps(lanes[0], loX);
    _mm_store_ps(lanes[1], loY);
    _mm_store_ps(lanes[2], loZ);
    _mm_store_ps(lanes[3], hiX);
    _mm_store_ps(lanes[4], hiY);
    _mm_store_ps(lanes[5], hiZ);
    _mm_store_ps(lanes[6], sq);
    VertexBounds b = start;
    for (int k = 0; k < 4; ++k) {
        b.lo.x = std::min(b.lo.x, lanes[0][k]);
        b.lo.y = std::min(b.lo.y, lanes[1][k]);
        b.lo.z = std::min(b.lo.z, lanes[2][k]);
        b.hi.x = std::max(b.hi.x, lanes[3][k]);
        b.hi.y = std::max(b.hi.y, lanes[4][k]);
        b.hi.z = std::max(b.hi.z, lanes[5][k]);
        b.squared = std::max(b.squared, lanes[6][k]);
    }
    return OneByOne(m, at, std::span(vertices).subspan(whole), b);
}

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
    const VertexBounds start{instance.boundsMin, instance.boundsMax, 0.0f};
    VertexBounds b = FourAtATime(m, instance.position, instance.model->vertices, start);
    if (b.lo.x == 0.0f || b.lo.y == 0.0f || b.lo.z == 0.0f || b.hi.x == 0.0f ||
        b.hi.y == 0.0f || b.hi.z == 0.0f)
        b = OneByOne(m, instance.position, instance.model->vertices, start);
    // The largest squared length, its root taken once: the root is correctly rounded and never
    // decreasing, so the root of the largest square is the largest root, and a NaN length is
    // passed over by both forms alike.
    instance.sphere.radius = std::sqrt(b.squared);
    instance.boundsMin = b.lo;
    instance.boundsMax = b.hi;
}

}  // namespace
