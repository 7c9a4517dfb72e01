// The bump-map passes probed in the picture: the normal map shown as it is (mode 1), the
// dot3 of the normal map with the face's light vector (mode 2) and a quarter of the plain
// texture over the bumped texture (mode 3); mode 0 draws the plain texture.
#include <GL/gl.h>

#include <cstdlib>

#include "render/model/model_draw.h"
#include "render_scene_fixture.h"

namespace {

using RenderBumpTest = RenderSceneTest;

TEST_F(RenderBumpTest, BumpModesDrawTheNormalMapItsDot3OrTheBlendOfBoth) {
    if (!GetGlCaps().canBumpmap)
        GTEST_SKIP() << "the driver cannot draw dot3 bump maps";
    // The light travels away from the camera and to the left: towards the light is
    // (0.6, -0.8, 0), so the face (normal -Y) gets N.L = 0.8, and its light vector in texture
    // space is s = 0.6 / 2 (the quad is 2 units wide), t = 0. The constant colour is then
    // ((1 - 0.3) / 2, 1 / 2, (0.8 + 1) / 2) = (0.35, 0.5, 0.9).
    GetLevelState().lightDirection = {-0.6f, 0.8f, 0.0f};
    GetViewSettings().lighting = false;
    // Alpha just below one keeps the texels in 8 bits a channel (opaque power-of-two
    // textures may be stored in 5), so the expected colours can be worked out exactly.
    Texture* plain = SolidTexture(200, 100, 50, 254);
    Texture* flat = SolidTexture(128, 128, 255, 254);  // the normal straight out of the face
    Texture* tilted = SolidTexture(0, 128, 128, 254);  // tilted along the texture's s
    struct Case {
        int mode;
        Texture* bump;
        int r, g, b;
    } cases[] = {
        {0, flat, 200, 100, 50},   // no pass: the plain texture
        {1, tilted, 0, 128, 128},  // the normal map itself
        // 4 x ((0.5 - 0.5)(0.35 - 0.5) + 0 + (1 - 0.5)(0.9 - 0.5)) = 0.8 of white
        {2, flat, 204, 204, 204},
        // 4 x ((0 - 0.5)(0.35 - 0.5) + 0 + 0) = 0.3: a wrong sign of s would give black
        {2, tilted, 77, 77, 77},
        // a quarter of (200, 100, 50) over three quarters of 0.8 x (200, 100, 50)
        {3, flat, 170, 85, 42},
    };
    for (const Case& c : cases) {
        ModelMaterial material = Textured(plain);
        material.bumped = 1;
        material.bumpTexture = c.bump;
        Model& model = NewModel({material});
        model.hasBump = 1;
        AddQuad(model, 1.0f, 0, true);
        Instance* instance = Place(model, {0, 10, 0});
        GetViewSettings().bumpMode = c.mode;
        BeginFrame();
        DrawInstance(*instance);
        const auto p = Centre();
        for (int k = 0; k < 3; ++k) {
            const int expected[3] = {c.r, c.g, c.b};
            // dot3 multiplies the 8-bit error of its inputs by four
            EXPECT_LE(std::abs(p[k] - expected[k]), 6)
                << "mode " << c.mode << " channel " << k << ": " << p[0] << ", " << p[1] << ", "
                << p[2];
        }
        // A bumped model is drawn directly every frame, never through a list.
        EXPECT_FALSE(model.listCompiled) << "mode " << c.mode;
        // The passes give back the frame's depth test and the plain texture environment.
        GLint depthFunc = 0, envMode = 0;
        glGetIntegerv(GL_DEPTH_FUNC, &depthFunc);
        glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &envMode);
        EXPECT_EQ(depthFunc, GL_LEQUAL) << "mode " << c.mode;
        EXPECT_EQ(envMode, GL_MODULATE) << "mode " << c.mode;
        EXPECT_FALSE(glIsEnabled(GL_BLEND)) << "mode " << c.mode;
    }
}

}  // namespace
