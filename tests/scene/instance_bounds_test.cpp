#include "scene/instance_bounds.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "levelfiles/model.h"
#include "scene/instance.h"
#include "support/matrix3.h"

namespace {

Model CubeCorners() {
    Model m;
    for (float x : {-1.0f, 1.0f}) {
        for (float y : {-2.0f, 2.0f}) {
            for (float z : {0.0f, 3.0f}) {
                ModelVertex v;
                v.position = {x, y, z};
                m.vertices.push_back(v);
            }
        }
    }
    return m;
}

void ExpectNear(const Vec3& a, const Vec3& b, const char* what) {
    EXPECT_NEAR(a.x, b.x, 1e-3f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-3f) << what;
    EXPECT_NEAR(a.z, b.z, 1e-3f) << what;
}

}  // namespace

TEST(InstanceBoundsTest, BoxAndSphereOfAnUnrotatedInstance) {
    Model m = CubeCorners();
    Instance i;
    i.model = &m;
    i.position = {10, 20, 30};
    ComputeInstanceBounds(i);
    ExpectNear(i.boundsMin, {9, 18, 30}, "min");
    ExpectNear(i.boundsMax, {11, 22, 33}, "max");
    EXPECT_EQ(i.sphere.centre, (Vec3{10, 20, 30})) << "centred on the position";
    EXPECT_NEAR(i.sphere.radius, std::sqrt(1.0f + 4.0f + 9.0f), 1e-4f);
}

TEST(InstanceBoundsTest, RotationsFollowTheDrawTransform) {
    // One vertex on +x. The draw transform composes turns about z, then y, then x
    // (counter-clockwise seen from the positive axis, as the graphics library's rotations do).
    Model m;
    ModelVertex v;
    v.position = {1, 0, 0};
    m.vertices.push_back(v);
    struct Case {
        Vec3 rotation;
        Vec3 expected;
    };
    const float q = 1.5707963f;  // 90 degrees
    const Case cases[] = {
        {{0, 0, q}, {0, 1, 0}},   // about z: +x goes to +y
        {{0, q, 0}, {0, 0, -1}},  // about y: +x goes to -z
        {{q, 0, 0}, {1, 0, 0}},   // about x: +x stays
        // The x turn acts on the model first, then y, then z: the order shows in these two.
        {{q, q, 0}, {0, 0, -1}},
        {{0, q, q}, {0, 0, -1}},
    };
    for (const Case& c : cases) {
        Instance i;
        i.model = &m;
        i.rotation = c.rotation;
        ComputeInstanceBounds(i);
        ExpectNear(i.boundsMin, c.expected, "rotated vertex");
        ExpectNear(i.boundsMax, c.expected, "rotated vertex");
    }
}

TEST(InstanceBoundsTest, DoublingTheScaleDoublesRadiusAndExtent) {
    Model m = CubeCorners();
    Instance i;
    i.model = &m;
    i.position = {5, 5, 5};
    i.rotation = {0.3f, -0.7f, 1.1f};
    ComputeInstanceBounds(i);
    const float radius = i.sphere.radius;
    const Vec3 lo = i.boundsMin - i.position, hi = i.boundsMax - i.position;
    i.scale = 2.0f;
    ComputeInstanceBounds(i);
    EXPECT_NEAR(i.sphere.radius, 2 * radius, 1e-4f);
    ExpectNear(i.boundsMin - i.position, lo * 2.0f, "min");
    ExpectNear(i.boundsMax - i.position, hi * 2.0f, "max");
}

TEST(InstanceBoundsTest, ModelWithoutVerticesKeepsTheEmptyBounds) {
    Model empty;
    Instance i;
    i.model = &empty;
    i.position = {1, 2, 3};
    i.boundsMin = {0, 0, 0};  // whatever was there before
    i.sphere.radius = 9.0f;
    ComputeInstanceBounds(i);
    EXPECT_EQ(i.boundsMin, (Vec3{1e20f, 1e20f, 1e20f}));
    EXPECT_EQ(i.boundsMax, (Vec3{-1e20f, -1e20f, -1e20f}));
    EXPECT_EQ(i.sphere.radius, 0.0f);
    EXPECT_EQ(i.sphere.centre, (Vec3{1, 2, 3}));
}

namespace {

// The bounds as first written: the matrix applied with Transform, each length taken with its
// own root, the box widened on the instance itself.
void PlainBounds(Instance& instance) {
    auto degrees = [](float r) { return static_cast<float>(r * 57.29577951308232); };
    Matrix3 m;
    SetIdentity(m);
    RotateZ(m, -degrees(instance.rotation.z), false);
    RotateY(m, -degrees(instance.rotation.y), false);
    RotateX(m, -degrees(instance.rotation.x), false);
    Scale(m, instance.scale);
    instance.sphere.centre = instance.position;
    instance.sphere.radius = 0.0f;
    instance.boundsMin = {1e20f, 1e20f, 1e20f};
    instance.boundsMax = {-1e20f, -1e20f, -1e20f};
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

void ExpectSameBits(const Vec3& a, const Vec3& b, const char* what, int k) {
    EXPECT_EQ(std::bit_cast<uint32_t>(a.x), std::bit_cast<uint32_t>(b.x)) << what << " " << k;
    EXPECT_EQ(std::bit_cast<uint32_t>(a.y), std::bit_cast<uint32_t>(b.y)) << what << " " << k;
    EXPECT_EQ(std::bit_cast<uint32_t>(a.z), std::bit_cast<uint32_t>(b.z)) << what << " " << k;
}

}  // namespace

TEST(InstanceBoundsTest, SameBitsAsThePlainPerVertexForm) {
    // Vertices whose lengths round alike, a NaN, infinities and huge values among ordinary
    // ones, under many turns and scales: the box and the radius must not move by one bit.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / 16777216.0f * 2.0f - 1.0f;
    };
    Model m;
    for (int k = 0; k < 200; ++k) {
        ModelVertex v;
        v.position = {next() * 50.0f, next() * 50.0f, next() * 50.0f};
        m.vertices.push_back(v);
    }
    const Vec3 odd[] = {{nan, 1, 2}, {1e30f, -1e30f, 3},   {inf, 0, 0},        {0, -inf, 1},
                        {0, 0, 0},   {-0.0f, 0.0f, -0.0f}, {3e-39f, 1e-40f, 0}};
    Model withOdd = m;
    for (const Vec3& p : odd) {
        ModelVertex v;
        v.position = p;
        withOdd.vertices.insert(withOdd.vertices.begin() + 7, v);
    }
    for (int k = 0; k < 60; ++k) {
        Instance a;
        a.model = k % 3 == 2 ? &withOdd : &m;
        a.position = {next() * 1000.0f, next() * 1000.0f, next() * 100.0f};
        a.rotation = {next() * 7.0f, next() * 7.0f, next() * 7.0f};
        a.scale = k % 5 == 0 ? -1.5f : 0.1f + 4.0f * (next() + 1.0f);
        Instance b = a;
        ComputeInstanceBounds(a);
        PlainBounds(b);
        ExpectSameBits(a.boundsMin, b.boundsMin, "min", k);
        ExpectSameBits(a.boundsMax, b.boundsMax, "max", k);
        ExpectSameBits(a.sphere.centre, b.sphere.centre, "centre", k);
        EXPECT_EQ(std::bit_cast<uint32_t>(a.sphere.radius),
                  std::bit_cast<uint32_t>(b.sphere.radius))
            << k;
    }
}

TEST(InstanceBoundsTest, ListFormGivesTheSameBitsAsThePlainForm) {
    // Long enough to be shared among threads; models that repeat positions as faces do, with
    // -0 and +0 side by side (a zero coordinate's sign decides which of two equal values a
    // minimum keeps) and a NaN, each placed many times under other turns and scales. The
    // instances the list form is not asked for keep what they had.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    uint32_t seed = 777;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / 16777216.0f * 2.0f - 1.0f;
    };
    std::vector<Model> models(4);
    for (size_t k = 0; k < models.size(); ++k) {
        std::vector<Vec3> corners;
        for (int c = 0; c < 12; ++c)
            corners.push_back({next() * 20.0f, next() * 20.0f, next() * 5.0f});
        corners.push_back({0.0f, -0.0f, 0.0f});
        corners.push_back({-0.0f, 0.0f, -0.0f});
        if (k == 3)
            corners.push_back({nan, 1.0f, 2.0f});
        for (int corner = 0; corner < 3 * static_cast<int>(corners.size()); ++corner) {
            ModelVertex v;
            v.position = corners[(corner * 7) % corners.size()];
            v.u = static_cast<float>(corner);  // the same place with other attributes
            models[k].vertices.push_back(v);
        }
    }
    std::vector<std::unique_ptr<Instance>> listed;
    std::vector<Instance> plain;
    for (size_t k = 0; k < 5000; ++k) {
        Instance a;
        a.model = &models[k % models.size()];
        a.position = k % 11 == 0 ? Vec3{-0.0f, 0.0f, -0.0f}
                                 : Vec3{next() * 1000.0f, next() * 1000.0f, next() * 100.0f};
        // Turns of exactly 0 and a half turn keep zeros zero, with either sign.
        a.rotation = k % 7 == 0 ? Vec3{0.0f, 0.0f, k % 2 ? 3.14159265f : 0.0f}
                                : Vec3{next() * 7.0f, next() * 7.0f, next() * 7.0f};
        a.scale = k % 13 == 0 ? -1.0f : 0.1f + 4.0f * (next() + 1.0f);
        a.category = k % 17 == 0 ? Category::Terrain : Category::Normal;  // left alone
        plain.push_back(a);
        listed.push_back(std::make_unique<Instance>(a));
    }
    const uint32_t serial = InstanceBoundsSerial();
    ComputeInstanceBounds(listed,
                          [](const Instance& i) { return i.category != Category::Terrain; });
    size_t wanted = 0;
    for (size_t k = 0; k < listed.size(); ++k) {
        const int at = static_cast<int>(k);
        const Instance& got = *listed[k];
        if (got.category == Category::Terrain) {
            EXPECT_EQ(got.boundsMin, plain[k].boundsMin) << k;
            EXPECT_EQ(got.sphere.radius, plain[k].sphere.radius) << k;
            continue;
        }
        ++wanted;
        PlainBounds(plain[k]);
        ExpectSameBits(got.boundsMin, plain[k].boundsMin, "min", at);
        ExpectSameBits(got.boundsMax, plain[k].boundsMax, "max", at);
        ExpectSameBits(got.sphere.centre, plain[k].sphere.centre, "centre", at);
        ASSERT_EQ(std::bit_cast<uint32_t>(got.sphere.radius),
                  std::bit_cast<uint32_t>(plain[k].sphere.radius))
            << k;
    }
    EXPECT_EQ(InstanceBoundsSerial(), serial + wanted);
}
