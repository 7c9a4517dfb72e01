// Model drawing probed in the picture: the untextured colour rule, alpha testing against
// blending, decals over the ground, always-facing objects and the display list's life.
#include <GL/gl.h>

#include <cmath>

#include "levelfiles/model_cache.h"
#include "render/model/model_draw.h"
#include "render/terrain/terrain_mesh.h"
#include "render_scene_fixture.h"

namespace {

using RenderModelTest = RenderSceneTest;

std::vector<float> Depths() {
    glFinish();
    std::vector<float> d(RenderSceneTest::kSize * RenderSceneTest::kSize);
    glReadPixels(0, 0, RenderSceneTest::kSize, RenderSceneTest::kSize, GL_DEPTH_COMPONENT, GL_FLOAT,
                 d.data());
    return d;
}

TEST_F(RenderModelTest, UntexturedFacesAllTakeTheFirstMaterialsColour) {
    // The faces use the second (green) material; the first is red and has no face at all.
    Model& model = NewModel({Colour(1, 0, 0), Colour(0, 1, 0)});
    AddQuad(model, 1.0f, 1, true);
    Instance* i = Place(model, {0, 10, 0});
    BeginFrame();
    DrawInstance(*i);
    EXPECT_TRUE(ColourNear(Centre(), 255, 0, 0));
    // The cached draw compiled a list and draws the same.
    EXPECT_TRUE(model.listCompiled);
    BeginFrame();
    DrawInstance(*i);
    EXPECT_TRUE(ColourNear(Centre(), 255, 0, 0));
}

TEST_F(RenderModelTest, OcclusionFacesAreSkippedUnlessTheModelIsAnOcclusionModel) {
    ModelMaterial occlusion = Colour(0, 0, 1);
    occlusion.occlusion = 1;
    struct Case {
        std::vector<ModelMaterial> materials;
        bool drawn;
    } cases[] = {
        {{occlusion}, true},                    // one occlusion material: drawn whole
        {{occlusion, Colour(0, 1, 0)}, false},  // several: its faces are skipped
    };
    for (Case& c : cases) {
        Model& model = NewModel(c.materials);
        AddQuad(model, 1.0f, 0, true);
        Instance* i = Place(model, {0, 10, 0});
        BeginFrame();
        DrawInstance(*i);
        const auto p = Centre();
        EXPECT_EQ(p[2] > 200, c.drawn) << c.materials.size() << " materials";
    }
}

TEST_F(RenderModelTest, AlphaTestingCutsThinTexelsWhileBlendingMixesThem) {
    // White texels at alpha 0.4 over a red background.
    Texture* texture = SolidTexture(255, 255, 255, 102);
    struct Case {
        bool blend;
        std::array<int, 3> expected;
    } cases[] = {
        {false, {255, 0, 0}},     // alpha 0.4 fails the test against 0.5: background stays
        {true, {255, 102, 102}},  // 0.4 white + 0.6 red
    };
    for (const Case& c : cases) {
        Model& model = NewModel({Textured(texture)});
        model.blend = c.blend ? 1 : 0;
        AddQuad(model, 1.0f, 0, true);
        Instance* i = Place(model, {0, 10, 0});
        BeginFrame({1, 0, 0});
        DrawInstance(*i);
        EXPECT_TRUE(ColourNear(Centre(), c.expected[0], c.expected[1], c.expected[2]))
            << (c.blend ? "blended" : "alpha tested");
        // The draw leaves no blending, alpha test or texturing behind.
        EXPECT_FALSE(glIsEnabled(GL_BLEND));
        EXPECT_FALSE(glIsEnabled(GL_ALPHA_TEST));
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    }
}

TEST_F(RenderModelTest, ScrollingTexturesMoveWithTheFrameClock) {
    // Left half red, right half green; the quad shows u 0..1 across it.
    textures_.push_back(std::make_unique<Texture>(false));
    std::vector<uint8_t> rgba;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            rgba.insert(rgba.end(), {uint8_t(x ? 0 : 255), uint8_t(x ? 255 : 0), 0, 255});
    UploadTexture(*textures_.back(), 2, 2, rgba.data());
    Model& model = NewModel({Textured(textures_.back().get())});
    model.animatedTexture = 1;
    model.scrollSpeedU = 0.25f;
    AddQuad(model, 1.0f, 0, true);
    Instance* i = Place(model, {0, 10, 0});
    const int leftQuarter = kSize / 2 - 3;  // a point at u about 0.35 of the quad
    GetRenderState().frameClock = 0.0;
    BeginFrame();
    DrawInstance(*i);
    const auto before = Pixel(leftQuarter, kSize / 2);
    EXPECT_GT(before[0], before[1]);
    GetRenderState().frameClock = 2.0;  // shifted by half the texture
    BeginFrame();
    DrawInstance(*i);
    const auto after = Pixel(leftQuarter, kSize / 2);
    EXPECT_GT(after[1], after[0]);
    EXPECT_FALSE(model.listCompiled);  // animated models never get a list
}

TEST_F(RenderModelTest, DecalLiesOverTheGroundWithoutWritingDepth) {
    // Flat ground (no height field: height 0 everywhere), seen from 5 units up looking down.
    GetViewSettings().lighting = false;
    Camera& c = GetCamera();
    c.position = {0, -5, 5};
    c.pitch = 45.0f;
    CreateTerrainRoot();
    UpdateMesh(*TerrainRoot());
    // A green decal lying on the ground (model x-z plane turned flat).
    Model& decal = NewModel({Colour(0, 1, 0)});
    decal.decal = 1;
    AddQuad(decal, 3.0f, 0, false);
    Instance* d = Place(decal, {0, 0, 0});
    d->rotation = {static_cast<float>(M_PI / 2), 0, 0};
    ComputeInstanceBounds(*d);
    BeginFrame();
    DrawTerrain();
    const auto ground = Centre();
    EXPECT_GT(ground[0], 200);  // plain white ground, untextured
    const std::vector<float> depthBefore = Depths();
    DrawInstance(*d);
    for (int x : {kSize / 2 - 8, kSize / 2, kSize / 2 + 8})
        EXPECT_TRUE(ColourNear(Pixel(x, kSize / 2), 0, 255, 0)) << "x " << x;
    EXPECT_EQ(Depths(), depthBefore);  // the decal wrote no depth
    GLboolean depthWrites = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrites);
    EXPECT_TRUE(depthWrites);  // switched back on after the decal
    EXPECT_FALSE(glIsEnabled(GL_POLYGON_OFFSET_FILL));
}

TEST_F(RenderModelTest, AlwaysFacingObjectsTurnOnlyAboutZTowardsTheCamera) {
    // The quad's front faces +Y in its own frame: turned away from the camera at (0,0,0).
    Model& model = NewModel({Colour(1, 1, 0)});
    AddQuad(model, 1.0f, 0, false);
    Instance* i = Place(model, {0, 10, 0});
    i->rotation = {1.2f, 0.7f, 0.0f};  // ignored when always facing
    struct Case {
        bool alwaysFace;
        bool visible;
    } cases[] = {{false, false}, {true, true}};
    for (const Case& c : cases) {
        i->alwaysFace = c.alwaysFace;
        if (!c.alwaysFace)
            i->rotation = {};
        BeginFrame();
        glEnable(GL_CULL_FACE);
        DrawInstance(*i);
        glDisable(GL_CULL_FACE);
        EXPECT_EQ(Centre()[0] > 200, c.visible) << "alwaysFace " << c.alwaysFace;
    }
    // The turn is a pure rotation about z by atan2(-dx, dy) degrees: here 180.
    i->alwaysFace = 1;
    i->rotation = {1.2f, 0.7f, 0.0f};
    i->scale = 2.0f;
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    ApplyInstanceTransform(*i);
    GLfloat m[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    EXPECT_NEAR(m[0], -2.0f, 1e-5f);
    EXPECT_NEAR(m[5], -2.0f, 1e-5f);
    EXPECT_NEAR(m[10], 2.0f, 1e-5f);
    EXPECT_NEAR(m[2], 0.0f, 1e-5f);
    EXPECT_NEAR(m[6], 0.0f, 1e-5f);
    EXPECT_NEAR(m[13], 10.0f, 1e-5f);
}

TEST_F(RenderModelTest, HiddenObjectsAreWireframesExceptTerrain) {
    GetViewSettings().wireframeHidden = true;
    Model& model = NewModel({Colour(1, 1, 1)});
    AddQuad(model, 1.0f, 0, true);
    Instance* hidden = Place(model, {0, 10, 0});
    hidden->nonVisible = 1;
    // A wireframe leaves the quad's inside empty.
    BeginFrame();
    DrawInstance(*hidden);
    EXPECT_TRUE(ColourNear(Pixel(kSize / 2 + 2, kSize / 2 - 5), 0, 0, 0));
    GLint modes[2];
    glGetIntegerv(GL_POLYGON_MODE, modes);
    EXPECT_EQ(modes[0], GL_FILL);
    // A terrain object is drawn filled even when it is non-visible.
    hidden->category = Category::Terrain;
    BeginFrame();
    DrawInstance(*hidden);
    EXPECT_TRUE(ColourNear(Pixel(kSize / 2 + 2, kSize / 2 - 5), 255, 255, 255));
}

TEST_F(RenderModelTest, ReleasingAModelDeletesItsList) {
    Model& model = NewModel({Colour(1, 0, 0)});
    AddQuad(model, 1.0f, 0, true);
    DrawModelCached(model);
    ASSERT_TRUE(model.listCompiled);
    const GLuint list = model.displayList;
    EXPECT_TRUE(glIsList(list));
    ReleaseModelList(model);
    EXPECT_FALSE(glIsList(list));
    EXPECT_FALSE(model.listCompiled);
}

TEST_F(RenderModelTest, PickingPassNamesTheInstanceAndEachFace) {
    Model& model = NewModel({Colour(1, 0, 0)});
    AddQuad(model, 1.0f, 0, true);
    model.decal = 1;
    Instance* i = Place(model, {0, 10, 0});
    GLuint buffer[64] = {};
    glSelectBuffer(64, buffer);
    BeginFrame();
    glRenderMode(GL_SELECT);
    glInitNames();
    BeginPickNames();
    GetRenderState().pickInProgress = true;
    DrawInstance(*i);
    GetRenderState().pickInProgress = false;
    const GLint hits = glRenderMode(GL_RENDER);
    ASSERT_EQ(hits, 2);  // both triangles of the quad are hit
    // Each hit record: name count, two depths, then the names (instance, face).
    EXPECT_EQ(buffer[0], 2u);
    EXPECT_EQ(PickedInstance(buffer[3]), i);
    EXPECT_EQ(buffer[4], 0u);
    EXPECT_EQ(buffer[5 + 4], 1u);
    // Depth writes were left alone by the decal in the picking pass.
    GLboolean depthWrites = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrites);
    EXPECT_TRUE(depthWrites);
}

}  // namespace
