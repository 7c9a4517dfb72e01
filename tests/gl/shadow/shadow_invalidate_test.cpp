// Which shadows a moved, turned, scaled or deleted object marks for rendering again.
#include <vector>

#include "shadow_fixture.h"

namespace {

using ShadowInvalidateTest = ShadowTest;

TEST_F(ShadowInvalidateTest, SphereNearLightRayMeasuresFromTheWholeLine) {
    const Vec3 down{0.0f, 0.0f, -1.0f};
    BoundingSphere through;
    through.centre = {0, 0, 0};
    through.radius = 1.0f;
    struct Case {
        Vec3 centre;
        float radius;
        bool near;
    } cases[] = {
        {{0, 0, 10}, 0.1f, true},    // on the ray, towards the light
        {{0, 0, -10}, 0.1f, true},   // on the line, beyond the receiver
        {{1.5f, 0, 5}, 0.5f, true},  // exactly the sum of the radii away
        {{1.6f, 0, 5}, 0.5f, false}, {{0, 3, 0}, 1.0f, false},
    };
    for (const Case& c : cases) {
        BoundingSphere other;
        other.centre = c.centre;
        other.radius = c.radius;
        EXPECT_EQ(SphereNearLightRay(through, other, down), c.near)
            << c.centre.x << ", " << c.centre.y << ", " << c.centre.z;
    }
}

BoundingSphere g_terrainSphere;
int g_terrainCalls = 0;
void RecordTerrainInvalidation(const BoundingSphere& sphere) {
    g_terrainSphere = sphere;
    ++g_terrainCalls;
}

TEST_F(ShadowInvalidateTest, MovingMarksTheShadowsAtTheNewPlaceOnly) {
    g_terrainCalls = 0;
    SetTerrainShadowInvalidation(RecordTerrainInvalidation);
    Model& model = SquareModel();
    // The light travels along (1, 0, -1): the ray through a point p passes (p.x + h, p.y,
    // p.z - h). `oldGround` lies under the mover's old place, `newGround` under its new one.
    Instance* mover = Caster(model, {-3, 10, 3});
    Instance* oldGround = Caster(model, {0, 10, 0});
    Instance* newGround = Caster(model, {0, 20, 0});
    Instance* aside = Caster(model, {-3, 30, 0});
    UpdateShadows();
    for (Instance* i : {mover, oldGround, newGround, aside})
        ASSERT_FALSE(i->shadowDirty);

    SetInstancePosition(*mover, {-3, 20, 3});
    EXPECT_TRUE(mover->shadowDirty);
    EXPECT_TRUE(newGround->shadowDirty);
    EXPECT_FALSE(oldGround->shadowDirty);
    EXPECT_FALSE(aside->shadowDirty);
    ASSERT_EQ(g_terrainCalls, 1);
    EXPECT_EQ(g_terrainSphere.centre, (Vec3{-3, 20, 3}));  // the bounds were updated first

    // An object that casts no shadow disturbs nobody.
    UpdateShadows();
    mover->castsShadow = 0;
    SetInstanceScale(*mover, 2.0f);
    SetInstancePosition(*mover, {-3, 10, 3});
    EXPECT_FALSE(mover->shadowDirty || oldGround->shadowDirty || newGround->shadowDirty);
    EXPECT_EQ(g_terrainCalls, 1);
    SetTerrainShadowInvalidation(nullptr);
}

TEST_F(ShadowInvalidateTest, DeletingHandsTheTextureBackAndMarksWhatLayUnderIt) {
    Model& model = SquareModel();
    Instance* caster = Caster(model, {-3, 10, 3});
    Instance* ground = Caster(model, {0, 10, 0});
    Instance* other = Caster(model, {5, 30, 0});
    UpdateShadows();
    ASSERT_NE(caster->shadowTexture, nullptr);
    const size_t free = GetShadowTexturePool().FreeCount();

    DeleteInstance(caster);
    EXPECT_TRUE(ground->shadowDirty);
    EXPECT_FALSE(other->shadowDirty);
    EXPECT_EQ(GetShadowTexturePool().FreeCount(), free + 1);
    // Within the same frame, before the candidates are rebuilt, the deleted object is gone
    // from them, so deleting the next one never reaches it.
    const std::vector<Instance*> left = {ground, other};
    EXPECT_EQ(ShadowCandidates, left);
    DeleteInstance(ground);
    EXPECT_EQ(ShadowCandidates, std::vector<Instance*>{other});

    // The freed textures are lent out again before a new one is made.
    Instance* next = Caster(model, {0, 12, 0});
    UpdateShadows();
    EXPECT_NE(next->shadowTexture, nullptr);
    EXPECT_EQ(GetShadowTexturePool().Created(), 3u);
}

TEST_F(ShadowInvalidateTest, UnloadingTheLevelReturnsEveryTexture) {
    Model& model = SquareModel();
    for (int k = 0; k < 5; ++k)
        Caster(model, {static_cast<float>(k) * 3, 10, 0});
    UpdateShadows();
    ASSERT_EQ(GetShadowTexturePool().Created(), 5u);
    ReleaseInstances();
    EXPECT_TRUE(ShadowCandidates.empty());
    EXPECT_EQ(GetShadowTexturePool().FreeCount(), 5u);
}

}  // namespace
