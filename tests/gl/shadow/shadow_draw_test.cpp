// Shadows in the picture: a square above a lit ground square darkens the ground to the
// light-2 colour where its shadow falls, and nowhere else.
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "render/model/model_draw.h"
#include "shadow_fixture.h"

namespace {

using ShadowDrawTest = ShadowTest;

// The light colours of the fixture's context: ambient 0.3 and diffuse 0.8 (light 1) or 0.15
// (light 2), on a white ground whose normal makes the angle `cosine` with the light.
int LitLevel(float diffuse, float cosine) {
    return std::min(255, static_cast<int>(std::lround((0.3f + diffuse * cosine) * 255.0f)));
}

// The window pixel of a world point under the current matrices.
std::array<int, 2> PixelOf(Vec3 p) {
    GLdouble model[16], projection[16];
    GLint viewport[4];
    glGetDoublev(GL_MODELVIEW_MATRIX, model);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetIntegerv(GL_VIEWPORT, viewport);
    GLdouble x = 0, y = 0, z = 0;
    gluProject(p.x, p.y, p.z, model, projection, viewport, &x, &y, &z);
    return {static_cast<int>(x), static_cast<int>(y)};
}

std::vector<uint8_t> TextureAlpha(const ShadowTexture& texture) {
    std::vector<uint8_t> alpha(static_cast<size_t>(texture.width * texture.height));
    glBindTexture(GL_TEXTURE_2D, texture.glName);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_ALPHA, GL_UNSIGNED_BYTE, alpha.data());
    return alpha;
}

TEST_F(ShadowDrawTest, ACasterDarkensTheGroundWhereItsShadowFalls) {
    struct Case {
        const char* what;
        Vec3 light;
        Vec3 caster;  // placed so that its shadow covers the ground's centre
        float cosine;
    } cases[] = {
        {"slanted light", {1, 0, -1}, {-2, 0, 2}, 0.70710678f},
        // Straight down: the view along the light needs another up direction than +Z.
        {"light from straight above", {0, 0, -1}, {0, 0, 2}, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetSceneLists();
        ResetShadows();
        GetLevelState().lightDirection = c.light * (1.0f / Length(c.light));
        Model& square = SquareModel();
        Instance* ground = Caster(square, {0, 0, 0}, 4.0f);
        Instance* caster = Caster(square, c.caster);
        // Looking down at the ground's centre past the caster.
        CameraAt({0, -8, 10}, static_cast<float>(std::atan2(10.0, 8.0) * 180.0 / M_PI));
        UpdateShadows();
        ASSERT_NE(ground->shadowTexture, nullptr);
        ASSERT_NE(caster->shadowTexture, nullptr);

        // The ground's texture marks the caster's outline and leaves most of it clear.
        const std::vector<uint8_t> groundAlpha = TextureAlpha(*ground->shadowTexture);
        const auto covered = std::count(groundAlpha.begin(), groundAlpha.end(), 255);
        EXPECT_GT(covered, 100);
        EXPECT_GT(std::count(groundAlpha.begin(), groundAlpha.end(), 0), covered);

        BeginFrame();
        PlaceSceneLights();
        glEnable(GL_LIGHTING);
        glEnable(GL_LIGHT1);
        const auto shadowed = PixelOf({0, 0, 0});
        const auto lit = PixelOf({2.5f, 0, 0});
        const auto onCaster = PixelOf(c.caster + Vec3{0.5f, 0.5f, 0});
        DrawInstance(*ground);
        DrawInstance(*caster);  // nothing lies between it and the light
        const int dark = LitLevel(0.15f, c.cosine);
        const int bright = LitLevel(0.8f, c.cosine);
        EXPECT_TRUE(ColourNear(Pixel(shadowed[0], shadowed[1]), dark, dark, dark));
        EXPECT_TRUE(ColourNear(Pixel(lit[0], lit[1]), bright, bright, bright));
        EXPECT_TRUE(ColourNear(Pixel(onCaster[0], onCaster[1]), bright, bright, bright));
        // The draw leaves the frame's state as it found it.
        GLint depthFunc = 0, matrixMode = 0;
        glGetIntegerv(GL_DEPTH_FUNC, &depthFunc);
        glGetIntegerv(GL_MATRIX_MODE, &matrixMode);
        EXPECT_EQ(depthFunc, GL_LEQUAL);
        EXPECT_EQ(matrixMode, GL_MODELVIEW);
        EXPECT_TRUE(glIsEnabled(GL_LIGHT1));
        EXPECT_FALSE(glIsEnabled(GL_LIGHT2));
        EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
        GLboolean mask[4] = {};
        glGetBooleanv(GL_COLOR_WRITEMASK, mask);
        EXPECT_TRUE(mask[0] && mask[1] && mask[2] && mask[3]);
        glDisable(GL_LIGHTING);
    }
}

// Casters are drawn into shadow textures with back faces culled, as they are in the ground
// bakes: a one-sided square whose front looks away from the light throws no shadow, while
// the same square turned to the light does. The window's own culling state is left alone.
TEST_F(ShadowDrawTest, ACasterFacingAwayFromTheLightThrowsNoShadow) {
    GetLevelState().lightDirection = {0.0f, 0.0f, -1.0f};
    struct Case {
        const char* what;
        bool facesLight;
    } cases[] = {{"front towards the light", true}, {"front away from the light", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetSceneLists();
        ResetShadows();
        Model& square = SquareModel();
        Instance* ground = Caster(square, {0, 0, 0}, 4.0f);
        Model& caster = SquareModel();
        if (!c.facesLight) {
            for (ModelFace& f : caster.faces)
                std::swap(f.vertex[1], f.vertex[2]);
            for (ModelVertex& v : caster.vertices)
                v.normal = {0.0f, 0.0f, -1.0f};
        }
        Caster(caster, {0, 0, 2});
        CameraAt({0, -8, 10}, static_cast<float>(std::atan2(10.0, 8.0) * 180.0 / M_PI));
        glDisable(GL_CULL_FACE);
        UpdateShadows();
        EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
        ASSERT_NE(ground->shadowTexture, nullptr);
        const std::vector<uint8_t> alpha = TextureAlpha(*ground->shadowTexture);
        const auto covered = std::count(alpha.begin(), alpha.end(), 255);
        if (c.facesLight)
            EXPECT_GT(covered, 100);
        else
            EXPECT_EQ(std::count_if(alpha.begin(), alpha.end(), [](uint8_t a) { return a != 0; }),
                      0);
    }
}

TEST_F(ShadowDrawTest, AnUnlitObjectIgnoresItsShadowTexture) {
    Model& square = SquareModel();
    Instance* ground = Caster(square, {0, 0, 0}, 4.0f);
    ground->unlit = 1;
    Caster(square, {-2, 0, 2});
    CameraAt({0, -8, 10}, static_cast<float>(std::atan2(10.0, 8.0) * 180.0 / M_PI));
    UpdateShadows();
    ASSERT_NE(ground->shadowTexture, nullptr);
    BeginFrame();
    PlaceSceneLights();
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT1);
    const auto centre = PixelOf({0, 0, 0});
    DrawInstance(*ground);
    EXPECT_TRUE(ColourNear(Pixel(centre[0], centre[1]), 255, 255, 255));
    glDisable(GL_LIGHTING);
}

TEST_F(ShadowDrawTest, WithObjectShadowsOffTheFrameIsTheFrameWithoutShadows) {
    Model& square = SquareModel();
    Instance* ground = Caster(square, {0, 0, 0}, 4.0f);
    Instance* caster = Caster(square, {-2, 0, 2});
    CameraAt({0, -8, 10}, static_cast<float>(std::atan2(10.0, 8.0) * 180.0 / M_PI));
    const auto frame = [&] {
        BeginFrame({0.2f, 0.4f, 0.6f});
        PlaceSceneLights();
        glEnable(GL_LIGHTING);
        glEnable(GL_LIGHT1);
        DrawInstance(*ground);
        DrawInstance(*caster);
        glDisable(GL_LIGHTING);
        glFinish();
        return gl_.ReadPixels();
    };
    SetShadowedInstanceDraw(nullptr);
    const std::vector<uint8_t> plain = frame();

    InstallShadows();
    UpdateShadows();  // on: textures are made
    ASSERT_NE(ground->shadowTexture, nullptr);
    GetViewSettings().objectShadows = false;
    UpdateShadows();  // off: handed back
    EXPECT_EQ(frame(), plain);
    UpdateShadows();
    EXPECT_EQ(frame(), plain);
}

}  // namespace
