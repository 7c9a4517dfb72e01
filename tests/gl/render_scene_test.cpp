// The scene pass probed in the picture: culling by distance and size, the category mask,
// the sky of "sum", the frozen frustum and the selection highlight.
#include <GL/gl.h>

#include <cmath>

#include "levelfiles/level_files.h"
#include "render/model/model_draw.h"
#include "render/scene_pass.h"
#include "render/sky/sky.h"
#include "render_scene_fixture.h"
#include "scene/instance_bounds.h"
#include "scene/instance_placement.h"
#include "scene/scene_lists.h"

namespace {

using RenderScenePassTest = RenderSceneTest;

TEST_F(RenderScenePassTest, SmallObjectsDisappearByTheirShareOfTheDistance) {
    struct Case {
        float radius;
        float distance;
        bool drawn;
    } cases[] = {
        {0.5f, 40.0f, false},    // 0.02 x 40 = 0.8 > 0.5
        {0.5f, 9.0f, true},      // within 10 units only the 1 % rule applies
        {0.5f, 11.0f, true},     // 0.22 < 0.5
        {0.05f, 9.0f, false},    // 0.09 > 0.05
        {9.0f, 300.0f, false},   // beyond 200: 4 % = 12 > 9
        {13.0f, 300.0f, true},   //
        {30.0f, 600.0f, false},  // beyond 500: 7 % = 42 > 30
        {100.0f, 840.0f, true},  // centre beyond 750, but the sphere reaches into it
        {80.0f, 840.0f, false},  // d - r = 760 > 750
    };
    for (const Case& c : cases) {
        ResetSceneLists();
        Model& model = NewModel({Colour(1, 0, 0)});
        AddQuad(model, c.radius / std::sqrt(2.0f), 0, true);
        Instance* i = Place(model, {0, c.distance, 0});
        ASSERT_NEAR(i->sphere.radius, c.radius, 1e-3f);
        BeginFrame();
        EXPECT_EQ(ObjectPassesCulling(*i), c.drawn) << c.radius << " at " << c.distance;
    }
    // And in the picture: radius 0.5 at 9 is there, at 40 it is not.
    for (const Case& c : {cases[0], cases[1]}) {
        ResetSceneLists();
        Model& model = NewModel({Colour(1, 0, 0)});
        AddQuad(model, c.radius / std::sqrt(2.0f), 0, true);
        Place(model, {0, c.distance, 0});
        BeginFrame();
        DrawObjects();
        EXPECT_EQ(Centre()[0] > 200, c.drawn) << "distance " << c.distance;
    }
}

// The pass keeps a copy of the objects' places for its distance test: every way an object
// comes, goes or moves between two frames is seen in the next one.
TEST_F(RenderScenePassTest, ObjectsMovedAddedOrRemovedBetweenFramesAreCulledWhereTheyAreNow) {
    Model& model = NewModel({Colour(1, 0, 0)});
    AddQuad(model, 1.0f, 0, true);
    Instance* i = Place(model, {0, 900, 0});  // beyond the view sphere
    auto drawn = [this] {
        BeginFrame();
        DrawObjects();
        return Centre()[0] > 200;
    };
    EXPECT_FALSE(drawn());
    SetInstancePosition(*i, {0, 10, 0});
    EXPECT_TRUE(drawn());
    SetInstancePosition(*i, {0, 900, 0});
    EXPECT_FALSE(drawn());
    Instance* second = Place(model, {0, 10, 0});
    EXPECT_TRUE(drawn());
    SetInObjectList(second, false);
    EXPECT_FALSE(drawn());
    i->scale = 200.0f;  // a sphere that reaches back into the view sphere
    ComputeInstanceBounds(*i);
    EXPECT_TRUE(drawn());
}

TEST_F(RenderScenePassTest, CategoryMaskChoosesTheKindsDrawn) {
    Model& model = NewModel({Colour(0, 1, 0)});
    AddQuad(model, 1.0f, 0, true);
    Place(model, {0, 10, 0}, Category::Invisible);
    struct Case {
        uint32_t mask;
        bool drawn;
    } cases[] = {{kCategoryNormal, false}, {kCategoryInvisible, true}, {0, false}};
    for (const Case& c : cases) {
        GetViewSettings().categoryMask = c.mask;
        BeginFrame();
        DrawObjects();
        EXPECT_EQ(Centre()[1] > 200, c.drawn) << "mask " << c.mask;
    }
}

TEST_F(RenderScenePassTest, FrozenFrustumKeepsCullingWhereItWasFrozen) {
    Model& model = NewModel({Colour(1, 0, 0)});
    AddQuad(model, 1.0f, 0, true);
    Place(model, {0, 10, 0});
    // Frustums built while looking away from the object, then frozen.
    GetCamera().yaw = 180.0f;
    BeginFrame();
    GetViewSettings().freezeFrustum = true;
    GetCamera().yaw = 0.0f;
    BeginFrame();  // the camera looks at the object, but the culling does not follow
    DrawObjects();
    EXPECT_TRUE(ColourNear(Centre(), 0, 0, 0));
    GetViewSettings().freezeFrustum = false;
    BeginFrame();
    DrawObjects();
    EXPECT_TRUE(ColourNear(Centre(), 255, 0, 0));
}

TEST_F(RenderScenePassTest, TheSumLevelTintsTheDomeAndChangesTheLights) {
    // A fully transparent cloud texture leaves the dome's own colour.
    GetLevelState().skyTexture = SolidTexture(255, 255, 255, 0);
    GetLevelState().fogColour[0] = 0.5f;
    GetLevelState().fogColour[1] = 0.6f;
    GetLevelState().fogColour[2] = 0.7f;
    GetViewSettings().drawTerrainObjects = true;  // no terrain in the way
    struct Case {
        const char* name;
        std::array<int, 3> dome;
        float diffuse[3];
    } cases[] = {
        {"sum", {144, 146, 176}, {0.42f, 0.49f, 0.49f}},
        {"Sum", {255, 255, 255}, {0.8f, 0.8f, 0.8f}},  // another case is another level
    };
    for (const Case& c : cases) {
        InitRenderContext();  // the window's light colours
        CurrentLevelFiles().levelName = c.name;
        GetCamera().pitch = -30.0f;  // looking up at the dome
        BeginFrame();
        DrawScene();
        EXPECT_TRUE(ColourNear(Pixel(kSize / 2, kSize - 4), c.dome[0], c.dome[1], c.dome[2]))
            << c.name;
        GLfloat diffuse[4];
        glGetLightfv(GL_LIGHT1, GL_DIFFUSE, diffuse);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(diffuse[k], c.diffuse[k], 1e-5f) << c.name << " channel " << k;
        EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));  // the sky gives it back
    }
    GLfloat diffuse2[4];
    glGetLightfv(GL_LIGHT2, GL_DIFFUSE, diffuse2);
    EXPECT_NEAR(diffuse2[0], 0.15f, 1e-5f);
}

TEST_F(RenderScenePassTest, FogSwitchesToSquaredExponentialAfterTheSky) {
    GetViewSettings().fog = true;
    GetViewSettings().drawTerrainObjects = true;
    BeginFrame();
    DrawScene();
    GLint mode = 0;
    GLfloat density = 0.0f;
    glGetIntegerv(GL_FOG_MODE, &mode);
    glGetFloatv(GL_FOG_DENSITY, &density);
    EXPECT_EQ(mode, GL_EXP2);
    EXPECT_FLOAT_EQ(density, 0.0022f);
    EXPECT_FALSE(glIsEnabled(GL_FOG));  // switched off at the end of the pass
}

TEST_F(RenderScenePassTest, SelectionHighlightOutlinesThePrimaryAndItsPickedFace) {
    Model& model = NewModel({Colour(0, 0, 1)});
    AddQuad(model, 1.0f, 0, true);
    Instance* i = Place(model, {0, 10, 0});
    GetSelection().members = {i};
    GetSelection().primary = i;
    struct Case {
        int32_t picked;
        bool diagonalLit;  // the picked triangle's edges include the quad's diagonal
    } cases[] = {{-1, false}, {0, true}, {5, false}};
    for (const Case& c : cases) {
        GetSelection().pickedTriangle = c.picked;
        BeginFrame();
        DrawSelectionHighlight();
        // The diagonal is drawn once by the plain outline too; the picked face adds the
        // lighter (1, 0.8, 0.8) colour over it.
        // The brightest pixel near the centre: the one-pixel lines need not cross it exactly.
        std::array<int, 3> p{0, 0, 0};
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx) {
                const auto q = Pixel(kSize / 2 + dx, kSize / 2 + dy);
                if (q[0] + q[1] > p[0] + p[1])
                    p = q;
            }
        EXPECT_GT(p[0], 200) << "picked " << c.picked;
        EXPECT_EQ(p[1] > 180, c.diagonalLit) << "picked " << c.picked;
    }
}

}  // namespace
