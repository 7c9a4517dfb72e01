/*
 * Checks the camera, viewport and frustum code through global state, which the tests change by
 * reference and the fixture resets before each one. Frustum tests that expect a hit first store a
 * viewport size and set the angles, then call RebuildFrustums, and only then ask FrustumContains.
 * Movement tests feed in mouse deltas or a key table and compare the resulting position, angle or
 * speed. At zero yaw and pitch, forward is +Y and right is +X, which the expected positions rely
 * on.
 */
#include "render/camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

class CameraTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetCamera();
        ResetViewport();
        ResetFrustums();
        std::memset(keys, 0, sizeof keys);
    }
    uint8_t keys[256];
};

void ExpectNear(const Vec3& v, float x, float y, float z) {
    EXPECT_NEAR(v.x, x, 1e-4f);
    EXPECT_NEAR(v.y, y, 1e-4f);
    EXPECT_NEAR(v.z, z, 1e-4f);
}

TEST_F(CameraTest, StartsWhereTheViewerStarts) {
    const Camera& c = GetCamera();
    EXPECT_EQ(c.position, (Vec3{9.0f, -3.0f, 5.0f}));
    EXPECT_EQ(c.yaw, 0.0f);
    EXPECT_EQ(c.pitch, 0.0f);
    EXPECT_FLOAT_EQ(c.speed, 3.3f);
    EXPECT_FALSE(c.flying);
}

TEST_F(CameraTest, BasisFollowsPitchDownAndYawTowardsX) {
    Vec3 f, u, r;
    CameraBasis(f, u, r);
    ExpectNear(f, 0, 1, 0);
    ExpectNear(u, 0, 0, 1);
    ExpectNear(r, 1, 0, 0);

    GetCamera().pitch = 30.0f;
    CameraBasis(f, u, r);
    // Positive pitch looks down: at 30 degrees forward.z is -sin 30 = -0.5 and forward.y shrinks
    // to cos 30, about 0.866.
    ExpectNear(f, 0, std::cos(30.0f * 3.14159265f / 180.0f), -0.5f);

    GetCamera().pitch = 0.0f;
    GetCamera().yaw = 90.0f;
    CameraBasis(f, u, r);
    ExpectNear(f, 1, 0, 0);
    ExpectNear(r, 0, -1, 0);
}

TEST_F(CameraTest, NothingIsInsideAFrustumBeforeItsFirstRebuild) {
    // SetUp has reset the frustums and nothing has rebuilt them, so even a 100-unit sphere around
    // the camera itself is rejected.
    EXPECT_FALSE(FrustumContains(ViewFrustum(), GetCamera().position, 100.0f));
    EXPECT_FALSE(FrustumContains(FarFrustum(), Vec3{}, 1e6f));
}

TEST_F(CameraTest, DistanceSpheresOfTheTwoFrustums) {
    StoreViewportSize(800, 600);
    RebuildFrustums();
    const Vec3 p = GetCamera().position;
    const Vec3 ahead{p.x, p.y + 760.0f, p.z};
    EXPECT_TRUE(FrustumContains(FarFrustum(), ahead, 20.0f));
    EXPECT_TRUE(FrustumContains(ViewFrustum(), ahead, 20.0f));  // 760 <= 750 + 20
    EXPECT_FALSE(FrustumContains(ViewFrustum(), ahead, 5.0f));
    EXPECT_TRUE(FrustumContains(FarFrustum(), ahead, 5.0f));
}

TEST_F(CameraTest, BehindTheViewerIsOutsideWhateverTheDistance) {
    StoreViewportSize(800, 600);
    // Oblique angles give forward three nonzero components. The largest distance, 700, keeps the
    // points ahead within the view frustum's 750.
    GetCamera().yaw = 37.0f;
    GetCamera().pitch = -12.0f;
    RebuildFrustums();
    Vec3 f, u, r;
    CameraBasis(f, u, r);
    for (float distance : {2.0f, 50.0f, 700.0f}) {
        const Vec3 behind = GetCamera().position - f * distance;
        EXPECT_FALSE(FrustumContains(ViewFrustum(), behind, 1.0f)) << distance;
        EXPECT_FALSE(FrustumContains(FarFrustum(), behind, 1.0f)) << distance;
        const Vec3 ahead = GetCamera().position + f * distance;
        EXPECT_TRUE(FrustumContains(ViewFrustum(), ahead, 1.0f)) << distance;
    }
}

TEST_F(CameraTest, SideHalfAngleIsAspectTimesThirtyDegrees) {
    StoreViewportSize(800, 600);  // 40 degrees to each side
    RebuildFrustums();
    const Vec3 p = GetCamera().position;
    // A point 100 units from the camera in the horizontal plane, with the angle measured from +Y
    // towards +X. Radius 0 then tests the angle alone: 800 / 600 * 30 = 40, so 39 is in while 41
    // and -41 are out.
    auto atAngle = [&](float degrees) {
        const float a = degrees * 3.14159265f / 180.0f;
        return Vec3{p.x + 100.0f * std::sin(a), p.y + 100.0f * std::cos(a), p.z};
    };
    EXPECT_TRUE(FrustumContains(ViewFrustum(), atAngle(39.0f), 0.0f));
    EXPECT_FALSE(FrustumContains(ViewFrustum(), atAngle(41.0f), 0.0f));
    EXPECT_FALSE(FrustumContains(ViewFrustum(), atAngle(-41.0f), 0.0f));
    // Vertically the half-angle is 30 degrees.
    const Vec3 up31{p.x, p.y + 100.0f, p.z + 100.0f * std::tan(31.0f * 3.14159265f / 180.0f)};
    EXPECT_FALSE(FrustumContains(ViewFrustum(), up31, 0.0f));
}

TEST_F(CameraTest, ViewportHeightZeroBecomesOne) {
    StoreViewportSize(640, 0);
    EXPECT_EQ(GetViewport().width, 640);
    EXPECT_EQ(GetViewport().height, 1);
    EXPECT_FLOAT_EQ(GetViewport().aspect, 640.0f);
}

TEST_F(CameraTest, MouseLookClampsPitchButNotYaw) {
    MouseLookStep(0.0f, 10000.0f, false);
    EXPECT_FLOAT_EQ(GetCamera().pitch, 89.9f);
    MouseLookStep(0.0f, -100000.0f, false);
    EXPECT_FLOAT_EQ(GetCamera().pitch, -89.9f);
    // Ten steps of 250 units give 1000 degrees, 0.4 a unit, and the stored yaw is not wrapped.
    for (int i = 0; i < 10; ++i)
        MouseLookStep(250.0f, 0.0f, false);
    EXPECT_FLOAT_EQ(GetCamera().yaw, 1000.0f);
    // 1000 degrees wraps to 280 in the tables: forward points towards -X.
    GetCamera().pitch = 0.0f;
    Vec3 f, u, r;
    CameraBasis(f, u, r);
    EXPECT_NEAR(f.x, -0.9848f, 1e-3f);
}

TEST_F(CameraTest, ShiftPansAlongForwardAndRight) {
    GetCamera().speed = 10.0f;
    // At speed 10 a unit of mouse travel moves the camera 0.05: 20 units give 1.0 along +X, 10
    // units up give 0.5 along +Y. The yaw stays 0 because shift replaces turning.
    MouseLookStep(20.0f, -10.0f, true);  // up flies forward, right slides right
    ExpectNear(GetCamera().position, 9.0f + 1.0f, -3.0f + 0.5f, 5.0f);
    EXPECT_EQ(GetCamera().yaw, 0.0f);
}

TEST_F(CameraTest, KeyboardStepIsCappedAtATenthOfASecond) {
    keys['W'] = 1;
    // Only 0.1 of the 25 seconds counts: 0.1 * 3.3 = 0.33 along forward.
    ApplyKeyboardMovement(keys, false, true, 25.0f);
    ExpectNear(GetCamera().position, 9.0f, -3.0f + 0.33f, 5.0f);
}

TEST_F(CameraTest, HeldKeysApplySeparately) {
    struct Case {
        const char* held;
        Vec3 expected;
    };
    // One step is 0.05 * 3.3 = 0.165. Opposite keys cancel, two keys for the same direction add up
    // to 2 * s, and D slides at 0.6 of a step, 0.099.
    const float s = 0.05f * 3.3f;
    const Case cases[] = {
        {"WS", {9.0f, -3.0f, 5.0f}},         {"SX", {9.0f, -3.0f - 2 * s, 5.0f}},
        {"AD", {9.0f, -3.0f, 5.0f}},         {"D", {9.0f + 0.6f * s, -3.0f, 5.0f}},
        {" Q", {9.0f, -3.0f, 5.0f + 2 * s}}, {"Z", {9.0f, -3.0f, 5.0f - s}},
    };
    for (const Case& c : cases) {
        // Movement accumulates in the global camera, so each case starts again from the reset
        // position.
        ResetCamera();
        std::memset(keys, 0, sizeof keys);
        for (const char* k = c.held; *k; ++k)
            keys[static_cast<uint8_t>(*k)] = 1;
        ApplyKeyboardMovement(keys, false, true, 0.05f);
        ExpectNear(GetCamera().position, c.expected.x, c.expected.y, c.expected.z);
    }
}

TEST_F(CameraTest, CtrlStopsMovementAndHelpStopsSpeedKeys) {
    keys['W'] = keys['A'] = keys['Z'] = keys[' '] = 1;
    ApplyKeyboardMovement(keys, true, true, 0.05f);
    EXPECT_EQ(GetCamera().position, (Vec3{9.0f, -3.0f, 5.0f}));

    std::memset(keys, 0, sizeof keys);
    keys['5'] = 1;
    // The third argument is the help flag: while it is true, key 5 leaves the speed at 3.3.
    ApplyKeyboardMovement(keys, false, true, 0.05f);
    EXPECT_FLOAT_EQ(GetCamera().speed, 3.3f);
    keys['2'] = 1;  // with 2 and 5 held the higher key wins
    ApplyKeyboardMovement(keys, false, false, 0.05f);
    EXPECT_FLOAT_EQ(GetCamera().speed, 33.0f);
    keys['5'] = 0;
    keys['6'] = 1;
    ApplyKeyboardMovement(keys, false, false, 0.05f);
    EXPECT_FLOAT_EQ(GetCamera().speed, 200.0f);
}

}  // namespace
