#include "scene/instance_bounds.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "levelfiles/model.h"
#include "scene/instance.h"
#include "support/matrix3.h"

namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;

float Degrees(float radians) {
    return static_cast<float>(radians * kDegreesPerRadian);
}

uint32_t g_boundsSerial = 0;

// Each model's distinct positions in the order they first occur, while a scope lives.
std::unordered_map<const Model*, std::vector<Vec3>>* g_distinct = nullptr;

std::vector<Vec3> DistinctPositions(const Model& model) {
    // Positions are told apart by their bits, so -0 and +0 (and every NaN) stay apart: each
    // kept position transforms exactly as each of its repeats would.
    struct Key {
        uint32_t x, y, z;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key& k) const {
            uint64_t h = (uint64_t{k.x} * 0x9E3779B97F4A7C15ull) ^ (uint64_t{k.y} << 21) ^
                         (uint64_t{k.z} * 0xC2B2AE3D27D4EB4Full);
            return static_cast<size_t>(h ^ (h >> 29));
        }
    };
    auto bits = [](float f) {
        uint32_t b;
        std::memcpy(&b, &f, sizeof b);
        return b;
    };
    std::unordered_set<Key, KeyHash> seen;
    seen.reserve(model.vertices.size());
    std::vector<Vec3> out;
    for (const ModelVertex& vertex : model.vertices) {
        const Vec3& p = vertex.position;
        if (seen.insert({bits(p.x), bits(p.y), bits(p.z)}).second)
            out.push_back(p);
    }
    out.shrink_to_fit();
    return out;
}

}  // namespace

DistinctPositionScope::DistinctPositionScope() {
    if (!g_distinct)
        g_distinct = new std::unordered_map<const Model*, std::vector<Vec3>>;
}

DistinctPositionScope::~DistinctPositionScope() {
    delete g_distinct;
    g_distinct = nullptr;
}

uint32_t InstanceBoundsSerial() {
    return g_boundsSerial;
}

void ComputeInstanceBounds(Instance& instance) {
    ++g_boundsSerial;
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
    const auto widen = [&](const Vec3& p) __attribute__((always_inline)) {
        const float x = p.x, y = p.y, z = p.z;
        const Vec3 q{m0 * x + m1 * y + m2 * z, m3 * x + m4 * y + m5 * z, m6 * x + m7 * y + m8 * z};
        squared = std::max(squared, Dot(q, q));
        const Vec3 world = q + at;
        lo.x = std::min(lo.x, world.x);
        lo.y = std::min(lo.y, world.y);
        lo.z = std::min(lo.z, world.z);
        hi.x = std::max(hi.x, world.x);
        hi.y = std::max(hi.y, world.y);
        hi.z = std::max(hi.z, world.z);
    };
    if (g_distinct) {
        auto found = g_distinct->find(instance.model);
        if (found == g_distinct->end())
            found = g_distinct->emplace(instance.model, DistinctPositions(*instance.model)).first;
        for (const Vec3& p : found->second)
            widen(p);
    } else {
        for (const ModelVertex& vertex : instance.model->vertices)
            widen(vertex.position);
    }
    instance.sphere.radius = std::sqrt(squared);
    instance.boundsMin = lo;
    instance.boundsMax = hi;
}
