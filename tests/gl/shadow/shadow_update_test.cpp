// Which objects are shadow candidates, which of them hold a shadow texture, when the textures
// are rendered and when they go back to the pool.
#include <cmath>

#include "render/shadow/shadow.h"
#include "shadow_fixture.h"

namespace {

using ShadowUpdateTest = ShadowTest;

TEST_F(ShadowUpdateTest, CandidatesAreVisibleObjectsCloserThan80NearestFirst) {
    Model& model = SquareModel();
    Instance* far = Caster(model, {0, 60, 0});
    Instance* hidden = Caster(model, {0, 5, 0});
    hidden->nonVisible = 1;
    Instance* atLimit = Caster(model, {0, 80, 0});  // not closer than 80
    Instance* nearest = Caster(model, {3, 0, 0});
    Instance* middle = Caster(model, {0, -30, 0});
    Instance* silent = Place(model, {0, 10, 0});  // casts no shadow, still a candidate
    UpdateShadows();
    const std::vector<Instance*> expected = {nearest, silent, middle, far};
    EXPECT_EQ(ShadowCandidates, expected);
    (void)atLimit;
}

TEST_F(ShadowUpdateTest, ReceiversMustCastBeCloseAndLargeEnough) {
    struct Case {
        float distance;
        float scale;  // the bounding radius is scale x sqrt 2
        bool castsShadow;
        bool getsTexture;
    } cases[] = {
        {10.0f, 1.0f, true, true},   {50.0f, 1.5f, true, true},  // 50 itself still gets one
        {50.5f, 1.5f, true, false},   // beyond 50: a candidate without a texture
        {40.0f, 1.1f, true, false},   // radius 1.556 < 4 % of 40 (1.6)
        {40.0f, 1.14f, true, true},   // radius 1.612 >= 1.6
        {10.0f, 1.0f, false, false},  // casts no shadow
    };
    for (const Case& c : cases) {
        ResetSceneLists();
        Model& model = SquareModel();
        Instance* i = Caster(model, {0, c.distance, 0}, c.scale);
        i->castsShadow = c.castsShadow;
        UpdateShadows();
        ASSERT_EQ(ShadowCandidates.size(), 1u);
        EXPECT_EQ(i->shadowTexture != nullptr, c.getsTexture)
            << "distance " << c.distance << " scale " << c.scale;
    }
}

TEST_F(ShadowUpdateTest, ThirtyNearestKeepTexturesAndTheThirtyFirstHandsItsBack) {
    Model& model = SquareModel();
    std::vector<Instance*> receivers;
    for (int k = 0; k < 30; ++k)
        receivers.push_back(Caster(model, {0, 5.0f + k, 0}));
    UpdateShadows();
    for (Instance* i : receivers)
        ASSERT_NE(i->shadowTexture, nullptr);
    EXPECT_EQ(GetShadowState().texturesRendered, 30);
    ShadowTexture* lastTexture = receivers.back()->shadowTexture;

    // A nearer object pushes the farthest one (at 34, well within 50) to 31st place.
    Instance* newcomer = Caster(model, {0, 2, 0});
    UpdateShadows();
    EXPECT_EQ(receivers.back()->shadowTexture, nullptr);
    EXPECT_EQ(newcomer->shadowTexture, lastTexture);  // recycled through the pool
    EXPECT_EQ(GetShadowTexturePool().Created(), 30u);
    // Only the newcomer's texture was new; the others were clean.
    EXPECT_EQ(GetShadowState().texturesRendered, 1);
}

TEST_F(ShadowUpdateTest, OnlyDirtyTexturesAreRenderedAgain) {
    Model& model = SquareModel();
    Instance* a = Caster(model, {-2, 10, 0});
    Instance* b = Caster(model, {2, 15, 0});
    UpdateShadows();
    EXPECT_EQ(GetShadowState().texturesRendered, 2);
    UpdateShadows();
    EXPECT_EQ(GetShadowState().texturesRendered, 0);
    EXPECT_FALSE(a->shadowDirty || b->shadowDirty);
    SetInstanceRotation(*a, {0, 0, 0.5f});  // b is not near the light ray through a
    EXPECT_TRUE(a->shadowDirty);
    EXPECT_FALSE(b->shadowDirty);
    UpdateShadows();
    EXPECT_EQ(GetShadowState().texturesRendered, 1);
    EXPECT_FALSE(a->shadowDirty);
}

TEST_F(ShadowUpdateTest, SwitchingObjectShadowsOffReleasesEveryTextureOnce) {
    Model& model = SquareModel();
    Instance* a = Caster(model, {0, 10, 0});
    Instance* b = Caster(model, {0, 20, 0});
    UpdateShadows();
    ASSERT_TRUE(a->shadowTexture && b->shadowTexture);
    // The camera jumps away from b before shadows are switched off: b is no candidate any
    // more, and must not keep drawing a shadow nobody renders.
    CameraAt({0, 75, 0});
    UpdateShadows();
    EXPECT_EQ(b->shadowTexture, nullptr);
    CameraAt({0, 0, 0});
    UpdateShadows();
    ASSERT_TRUE(a->shadowTexture && b->shadowTexture);

    GetViewSettings().objectShadows = false;
    UpdateShadows();
    EXPECT_EQ(a->shadowTexture, nullptr);
    EXPECT_EQ(b->shadowTexture, nullptr);
    EXPECT_EQ(GetShadowTexturePool().FreeCount(), GetShadowTexturePool().Created());
    EXPECT_FALSE(GetShadowState().shadowsRendered);
    UpdateShadows();
    EXPECT_EQ(GetShadowState().texturesRendered, 0);
    EXPECT_EQ(GetShadowTexturePool().FreeCount(), GetShadowTexturePool().Created());
}

TEST_F(ShadowUpdateTest, NothingIsRenderedWhenOffOrImpossibleOrPicking) {
    struct Case {
        const char* what;
        bool objectShadows;
        bool possible;
        bool picking;
    } cases[] = {
        {"menu off", false, true, false},
        {"16-bit display", true, false, false},
        {"picking pass", true, true, true},
    };
    for (const Case& c : cases) {
        ResetSceneLists();
        ResetShadows();
        Model& model = SquareModel();
        Instance* i = Caster(model, {0, 10, 0});
        GetViewSettings().objectShadows = c.objectShadows;
        GetOffscreenState().shadowsPossible = c.possible;
        GetRenderState().pickInProgress = c.picking;
        UpdateShadows();
        EXPECT_EQ(i->shadowTexture, nullptr) << c.what;
        EXPECT_EQ(GetShadowTexturePool().Created(), 0u) << c.what;
        EXPECT_EQ(GetShadowState().texturesRendered, 0) << c.what;
    }
    GetRenderState().pickInProgress = false;
}

}  // namespace

namespace {

// A receiver that drops out of the candidates (the camera jumped away, or it was made
// non-visible) must not go on being drawn with a texture nobody renders any more.
TEST_F(ShadowUpdateTest, AReceiverThatLeavesTheCandidatesHandsItsTextureBack) {
    Model& model = SquareModel();
    Instance* away = Caster(model, {0, 10, 0});
    Instance* hidden = Caster(model, {0, 12, 0});
    Instance* stays = Caster(model, {0, -10, 0});
    UpdateShadows();
    ASSERT_NE(away->shadowTexture, nullptr);
    ASSERT_NE(hidden->shadowTexture, nullptr);
    ASSERT_NE(stays->shadowTexture, nullptr);

    away->position = {0, 200, 0};
    hidden->nonVisible = 1;
    UpdateShadows();
    EXPECT_EQ(away->shadowTexture, nullptr);
    EXPECT_EQ(hidden->shadowTexture, nullptr);
    EXPECT_NE(stays->shadowTexture, nullptr);
    EXPECT_EQ(GetShadowTexturePool().FreeCount(), 2u);
}

// A view along a light that runs straight down needs another up vector than +Z.
TEST(ShadowViewUp, IsZUnlessTheLightRunsStraightUpOrDown) {
    const struct {
        Vec3 light;
        Vec3 up;
    } cases[] = {
        {{0.42f, -0.62f, -0.67f}, {0, 0, 1}},
        {{1, 0, 0}, {0, 0, 1}},
        {{0, 0, -1}, {0, 1, 0}},
        {{0, 0, 1}, {0, 1, 0}},
    };
    for (const auto& c : cases) {
        const Vec3 up = ShadowViewUp(c.light);
        EXPECT_EQ(up.x, c.up.x);
        EXPECT_EQ(up.y, c.up.y);
        EXPECT_EQ(up.z, c.up.z);
    }
}

}  // namespace
