#include "scene/instance_bounds.h"

#include <gtest/gtest.h>

#include "levelfiles/model.h"
#include "scene/instance.h"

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
