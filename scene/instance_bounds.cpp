#include "scene/instance_bounds.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <future>
#include <thread>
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

std::vector<Vec3> DistinctPositions(const Model& model) {
    // Positions are told apart by their bits, so -0 and +0 (and every NaN) stay apart: each
    // kept position transforms exactly as each of its repeats would, and the first of each
    // comes in the order of the vertices.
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
    return out;
}

// Each model's distinct positions, for one thread's share of a list.
using DistinctCache = std::unordered_map<const Model*, std::vector<Vec3>>;

void Bounds(Instance& instance, DistinctCache* distinct);

}  // namespace

uint32_t InstanceBoundsSerial() {
    return g_boundsSerial;
}

void ComputeInstanceBounds(Instance& instance) {
    ++g_boundsSerial;
    Bounds(instance, nullptr);
}

void ComputeInstanceBounds(std::span<Instance* const> instances) {
    g_boundsSerial += static_cast<uint32_t>(instances.size());
    // Below this many a thread costs more than it saves.
    constexpr size_t kPerThread = 2048;
    const size_t threads = std::clamp<size_t>(
        instances.size() / kPerThread, 1, std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
    const auto share = [&](size_t t) {
        DistinctCache distinct;
        const size_t begin = instances.size() * t / threads;
        const size_t end = instances.size() * (t + 1) / threads;
        for (size_t k = begin; k < end; ++k)
            Bounds(*instances[k], &distinct);
    };
    std::vector<std::future<void>> others;
    for (size_t t = 1; t < threads; ++t)
        others.push_back(std::async(std::launch::async, share, t));
    share(0);
    for (std::future<void>& other : others)
        other.get();
}

namespace {

void Bounds(Instance& instance, DistinctCache* distinct) {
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
    if (distinct) {
        auto found = distinct->find(instance.model);
        if (found == distinct->end())
            found = distinct->emplace(instance.model, DistinctPositions(*instance.model)).first;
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

}  // namespace
