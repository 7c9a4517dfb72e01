// One frame with every drawing option on stays within the matrix stacks every GL driver has:
// OpenGL guarantees only two entries on the projection and texture stacks. The push calls of
// this program are seen through a wrapper (defined here, so the renderer's calls land in it)
// that records the deepest stack reached.
#include <GL/gl.h>
#include <dlfcn.h>

#include <algorithm>

#include "render/shadow/shadow.h"
#include "terrain/terrain_texture_fixture.h"

namespace {

struct StackDepths {
    GLint projection = 0;
    GLint texture = 0;
    bool recording = false;
};
StackDepths g_depths;

}  // namespace

extern "C" void glPushMatrix() {
    using Push = void (*)();
    static const auto real = reinterpret_cast<Push>(dlsym(RTLD_NEXT, "glPushMatrix"));
    real();
    if (!g_depths.recording)
        return;
    GLint list = 0;
    glGetIntegerv(GL_LIST_INDEX, &list);
    if (list != 0)
        return;  // compiled into a display list: the lists' pushes are balanced within them
    GLint depth = 0;
    glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &depth);
    g_depths.projection = std::max(g_depths.projection, depth);
    glGetIntegerv(GL_TEXTURE_STACK_DEPTH, &depth);
    g_depths.texture = std::max(g_depths.texture, depth);
}

namespace {

class MatrixStackTest : public TerrainTextureTreeTest {
protected:
    void SetUp() override {
        TerrainTextureTreeTest::SetUp();
        InstallShadows();
        g_depths = StackDepths{};
    }
    void TearDown() override {
        g_depths.recording = false;
        DeleteShadowTextures();
        TerrainTextureTreeTest::TearDown();
    }
};

TEST_F(MatrixStackTest, AFrameWithEveryOptionOnKeepsToTwoProjectionAndTextureEntries) {
    GLint most = 0;
    glGetIntegerv(GL_MAX_PROJECTION_STACK_DEPTH, &most);
    EXPECT_GE(most, 2);
    glGetIntegerv(GL_MAX_TEXTURE_STACK_DEPTH, &most);
    EXPECT_GE(most, 2);

    // Ground, a shadow caster near the camera over it and a selected, hidden object.
    TerrainObject(1, {0.0f, 20.0f, 0.0f}, 60.0f, {0.2f, 0.6f, 0.2f});
    Instance* caster = Caster({0.0f, 20.0f, 4.0f}, 3.0f);
    Instance* hidden = Caster({4.0f, 20.0f, 2.0f}, 1.0f);
    hidden->nonVisible = 1;
    Selection& selection = GetSelection();
    selection.members = {caster, hidden};
    selection.primary = caster;
    selection.pickedTriangle = 0;
    const float s = 0.70710678f;
    GetLevelState().lightDirection = {s, 0.0f, -s};

    ViewSettings& v = GetViewSettings();
    v.fog = true;
    v.terrainShadows = true;
    v.objectShadows = true;
    v.lighting = true;
    v.bumpMode = 3;
    v.terrainOutline = true;
    v.hiliteSelection = true;
    v.wireframeHidden = true;
    v.showPositions = true;
    v.categoryMask = ~0u;
    Camera& c = GetCamera();
    c.position = {0.0f, 0.0f, 10.0f};
    c.pitch = -20.0f;
    RebuildFrustums();
    while (glGetError() != GL_NO_ERROR) {
    }

    // In the window's order: the terrain update and the shadows first, then the frame, whose
    // projection the window keeps on its own stack entry.
    g_depths.recording = true;
    for (bool terrainObjects : {false, true}) {
        v.drawTerrainObjects = terrainObjects;
        TerrainUpdate();
        UpdateShadows();
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        DrawLevelFrame(kSize, kSize);
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << terrainObjects;
    }
    g_depths.recording = false;
    EXPECT_NE(caster->shadowTexture, nullptr);  // the shadow pass did run
    EXPECT_GT(GetTerrainTexturePool().all.size(), 0u);
    EXPECT_LE(g_depths.projection, 2);
    EXPECT_LE(g_depths.texture, 2);
    GLint depth = 0;
    glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &depth);
    EXPECT_EQ(depth, 1);
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
    EXPECT_EQ(depth, 1);
}

}  // namespace
