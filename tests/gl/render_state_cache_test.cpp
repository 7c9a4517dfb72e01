// The state cache of the object passes: what a batch defers, what it leaves out, when it must
// be told that GL changed behind it, and that a whole object pass through it draws the very
// picture (and leaves the very state) of the same objects drawn with plain calls.
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <vector>

#include "render/gl_state_cache.h"
#include "render/model/model_draw.h"
#include "render/scene_pass.h"
#include "render_scene_fixture.h"

namespace {

using RenderStateCacheTest = RenderSceneTest;

std::array<float, 4> CurrentColour() {
    std::array<float, 4> c{};
    glGetFloatv(GL_CURRENT_COLOR, c.data());
    return c;
}

TEST_F(RenderStateCacheTest, ABatchSendsAtTheFlushAndOnlyWhatGlDoesNotHold) {
    // Outside a batch every setter goes straight to GL.
    SetCapability(GL_BLEND, true);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));

    BeginGlStateBatch();
    SetCapability(GL_BLEND, false);
    EXPECT_TRUE(glIsEnabled(GL_BLEND)) << "deferred until the flush";
    FlushGlState();
    EXPECT_FALSE(glIsEnabled(GL_BLEND));

    // GL changed behind the cache: an unchanged wish is not sent again...
    glEnable(GL_BLEND);
    SetCapability(GL_BLEND, false);
    FlushGlState();
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    // ...until the cache is told to forget what it knew.
    ForgetGlState();
    SetCapability(GL_BLEND, false);
    FlushGlState();
    EXPECT_FALSE(glIsEnabled(GL_BLEND));

    // A disable and an enable between two flushes cancel out; a changed value does not.
    const GLfloat red[4] = {1, 0, 0, 1};
    const GLfloat green[4] = {0, 1, 0, 1};
    SetColour(red);
    FlushGlState();
    SetColour(green);
    SetColour(red);
    glColor4f(0, 0, 1, 1);  // behind the cache: shows whether anything was sent
    FlushGlState();
    EXPECT_EQ(CurrentColour(), (std::array<float, 4>{0, 0, 1, 1}));

    // The bind is sent at once (the wrap modes that follow apply to the bound texture).
    Texture* texture = SolidTexture(255, 255, 255, 255);
    SetBoundTexture(texture->glName);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), texture->glName);

    // The end of the batch sends what is still pending.
    SetColour(green);
    SetDepthMask(false);
    EndGlStateBatch();
    EXPECT_EQ(CurrentColour(), (std::array<float, 4>{0, 1, 0, 1}));
    GLboolean writes = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &writes);
    EXPECT_FALSE(writes);
    glDepthMask(GL_TRUE);
}

TEST_F(RenderStateCacheTest, ASuspendedBatchResumesOnlyAfterTheOutermostResume) {
    BeginGlStateBatch();
    SetCapability(GL_ALPHA_TEST, true);
    SuspendGlStateBatch();
    EXPECT_TRUE(glIsEnabled(GL_ALPHA_TEST)) << "pending state is sent before suspending";
    SuspendGlStateBatch();
    ResumeGlStateBatch();
    EXPECT_FALSE(InGlStateBatch());
    SetCapability(GL_ALPHA_TEST, false);  // straight through while suspended
    EXPECT_FALSE(glIsEnabled(GL_ALPHA_TEST));
    ResumeGlStateBatch();
    EXPECT_TRUE(InGlStateBatch());
    // GL's copy is unknown after resuming, so a wish equal to the last one is still sent.
    glEnable(GL_ALPHA_TEST);
    SetCapability(GL_ALPHA_TEST, false);
    FlushGlState();
    EXPECT_FALSE(glIsEnabled(GL_ALPHA_TEST));
    EndGlStateBatch();
    // Outside a batch, suspending and resuming do nothing.
    SuspendGlStateBatch();
    ResumeGlStateBatch();
    EXPECT_FALSE(InGlStateBatch());
}

struct Snapshot {
    std::vector<uint8_t> pixels;
    GLboolean texture2D, blend, alphaTest, offsetFill, depthWrites;
    std::array<float, 4> colour;
    std::array<float, 4> diffuse;
};

Snapshot Take() {
    glFinish();
    Snapshot s;
    s.pixels.resize(RenderSceneTest::kSize * RenderSceneTest::kSize * 4);
    glReadPixels(0, 0, RenderSceneTest::kSize, RenderSceneTest::kSize, GL_RGBA, GL_UNSIGNED_BYTE,
                 s.pixels.data());
    s.texture2D = glIsEnabled(GL_TEXTURE_2D);
    s.blend = glIsEnabled(GL_BLEND);
    s.alphaTest = glIsEnabled(GL_ALPHA_TEST);
    s.offsetFill = glIsEnabled(GL_POLYGON_OFFSET_FILL);
    glGetBooleanv(GL_DEPTH_WRITEMASK, &s.depthWrites);
    s.colour = CurrentColour();
    glGetMaterialfv(GL_FRONT, GL_DIFFUSE, s.diffuse.data());
    return s;
}

TEST_F(RenderStateCacheTest, TheObjectPassDrawsWhatPlainCallsDraw) {
    // Objects whose state differs from their neighbours' and repeats of the same model, in
    // front of each other: alpha tested and blended textures, a decal over a quad, untextured
    // colours and a model with both kinds of faces.
    Texture* opaque = SolidTexture(40, 200, 60, 255);
    Texture* glass = SolidTexture(30, 60, 220, 128);
    Texture* cut = SolidTexture(220, 200, 30, 100);  // cut away by the alpha test
    Model& plain = NewModel({Textured(opaque)});
    AddQuad(plain, 1.0f, 0, true);
    Model& blended = NewModel({Textured(glass)});
    AddQuad(blended, 0.8f, 0, true);
    blended.blend = 1;
    Model& decal = NewModel({Textured(cut), Colour(1, 0.5f, 0)});
    AddQuad(decal, 0.6f, 1, true);
    AddQuad(decal, 0.4f, 0, true);
    decal.decal = 1;
    Model& red = NewModel({Colour(0.9f, 0.1f, 0.1f)});
    AddQuad(red, 0.7f, 0, true);
    Model& mixed = NewModel({Colour(0.2f, 0.8f, 0.8f), Textured(opaque)});
    AddQuad(mixed, 0.5f, 0, true);
    AddQuad(mixed, 0.3f, 1, true, -0.1f);
    // Two textures taking turns: three batches of the textured pass, the first texture twice.
    Model& striped = NewModel({Textured(opaque), Textured(glass)});
    AddQuad(striped, 0.9f, 0, true, 0.1f);
    AddQuad(striped, 0.6f, 1, true, 0.2f);
    AddQuad(striped, 0.3f, 0, true, 0.3f);
    std::vector<Instance*> drawn = {
        Place(striped, {0, 14, 2.0f}), Place(plain, {-1.5f, 12, 0}),  Place(plain, {1.5f, 12, 0}),
        Place(decal, {-1.5f, 12, 0}),  Place(red, {0, 12, 1.5f}),     Place(blended, {0, 11, 0}),
        Place(mixed, {0, 10, -1.5f}),  Place(red, {1.5f, 10, -1.0f}), Place(decal, {1.5f, 12, 0}),
        Place(blended, {1, 9, 1}),
    };

    for (const bool lighting : {false, true}) {
        SCOPED_TRACE(lighting ? "lit" : "unlit");
        // Plain calls, one object after another, as the pass did without the cache.
        auto plainFrame = [&] {
            BeginFrame({0.3f, 0.3f, 0.3f});
            if (lighting) {
                glEnable(GL_LIGHTING);
                glEnable(GL_LIGHT1);
            }
            glEnable(GL_CULL_FACE);
            for (Instance* i : drawn)
                DrawInstance(*i);
            glDisable(GL_CULL_FACE);
            return Take();
        };
        auto passFrame = [&] {
            BeginFrame({0.3f, 0.3f, 0.3f});
            if (lighting) {
                glEnable(GL_LIGHTING);
                glEnable(GL_LIGHT1);
            }
            DrawObjects();
            // The pass's vertex arrays are put away again.
            EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
            EXPECT_FALSE(glIsEnabled(GL_NORMAL_ARRAY));
            EXPECT_FALSE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
            GLint arrayBuffer = -1;
            glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBuffer);
            EXPECT_EQ(arrayBuffer, 0);
            return Take();
        };
        plainFrame();  // compiles the lists
        const Snapshot expected = plainFrame();
        const Snapshot actual = passFrame();
        glDisable(GL_LIGHTING);
        EXPECT_TRUE(expected.pixels == actual.pixels);
        EXPECT_EQ(actual.texture2D, expected.texture2D);
        EXPECT_EQ(actual.blend, expected.blend);
        EXPECT_EQ(actual.alphaTest, expected.alphaTest);
        EXPECT_EQ(actual.offsetFill, expected.offsetFill);
        EXPECT_EQ(actual.depthWrites, expected.depthWrites);
        EXPECT_EQ(actual.colour, expected.colour);
        EXPECT_EQ(actual.diffuse, expected.diffuse);
        // The objects cover a good part of the picture (a blank frame would match too).
        size_t covered = 0;
        for (size_t k = 0; k < expected.pixels.size(); k += 4)
            covered += expected.pixels[k] != 76 || expected.pixels[k + 1] != 76;
        EXPECT_GT(covered, expected.pixels.size() / 4 / 16);
    }
}

}  // namespace
