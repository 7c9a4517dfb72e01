#include "render/scene_frame.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>

#include "gl/gl_caps.h"
#include "gl/glh_extensions.h"
#include "render/camera.h"
#include "render/offscreen.h"
#include "render/scene_pass.h"
#include "render/static_batches.h"
#include "render/terrain/terrain_quadtree.h"
#include "render/terrain/terrain_texture_bake.h"
#include "render/terrain/terrain_update.h"
#include "scene/level_state.h"
#include "scene/view_settings.h"

void InitRenderContext(bool& blendColour) {
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    const GLfloat noAmbient[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, noAmbient);
    const GLfloat ambient[4] = {0.3f, 0.3f, 0.3f, 1.0f};
    const GLfloat diffuse1[4] = {0.8f, 0.8f, 0.8f, 1.0f};
    const GLfloat diffuse2[4] = {0.15f, 0.15f, 0.15f, 1.0f};
    glLightfv(GL_LIGHT1, GL_AMBIENT, ambient);
    glLightfv(GL_LIGHT1, GL_DIFFUSE, diffuse1);
    glLightfv(GL_LIGHT2, GL_AMBIENT, ambient);
    glLightfv(GL_LIGHT2, GL_DIFFUSE, diffuse2);
    // Instances are scaled: normals are brought back to unit length after the transform.
    glEnable(GL_NORMALIZE);

    // Every name is asked in this order, each fallback only when the first spelling fails,
    // so the unsupported-names text after start-up is the same wherever this runs.
    GlCaps& caps = GetGlCaps();
    caps.hasTexCompression = HasExtensions(" GL_ARB_texture_compression ") ||
                             HasExtensions(" GL_EXT_texture_compression ");
    caps.useTexCompression = false;
    caps.autoMipmaps = HasExtensions(" GL_SGIS_generate_mipmap ");
    caps.hasDot3 =
        HasExtensions(" GL_ARB_texture_env_dot3 ") || HasExtensions(" GL_EXT_texture_env_dot3 ");
    caps.hasMultitexCombine = HasExtensions(" GL_EXT_texture_env_combine GL_ARB_multitexture ");
    blendColour = HasExtensions(" GL_EXT_blend_color ");
    caps.canBumpmap = caps.hasDot3 && caps.hasMultitexCombine && blendColour;
}

void InitRenderContext() {
    bool blendColour = false;
    InitRenderContext(blendColour);
}

void SetScenePerspective() {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(kFieldOfViewY, GetViewport().aspect, kNearPlane, kFarPlane);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void PlaceSceneLights() {
    const Vec3& d = GetLevelState().lightDirection;
    const GLfloat position[4] = {-d.x, -d.y, -d.z, 0.0f};
    glLightfv(GL_LIGHT1, GL_POSITION, position);
    glLightfv(GL_LIGHT2, GL_POSITION, position);
}

namespace {

// Draws of the first view in the load, past the first, while the buffers still take objects.
constexpr int kMostFirstViewDraws = 8;

void NormaliseLightDirection() {
    Vec3& light = GetLevelState().lightDirection;
    const float len = Length(light);
    if (len > 0.0f)
        light = light * (1.0f / len);
}

}  // namespace

void DrawSceneFromCamera() {
    SetScenePerspective();
    DrawSceneInProjection();
}

void DrawSceneInProjection() {
    ApplyCamera();
    PlaceSceneLights();
    if (GetViewSettings().lighting) {
        glEnable(GL_LIGHTING);
        glEnable(GL_LIGHT1);
    }
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    DrawScene();
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
}

void DrawLevelFrame(int32_t width, int32_t height, uint32_t framebuffer) {
    StoreViewportSize(width, height);
    NormaliseLightDirection();

    TerrainUpdate();
    if (framebuffer != 0 && Glh().glBindFramebufferEXT != nullptr)
        Glh().glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebuffer);
    glViewport(0, 0, width, height);
    const float* fog = GetLevelState().fogColour;
    glClearColor(fog[0], fog[1], fog[2], 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    DrawSceneFromCamera();
}

void PrepareFirstView(bool onlyInView) {
    // The bakes throw terrain shadows along the light, which a frame normalises first.
    NormaliseLightDirection();
    // Only what the view shows: the ground squares behind the camera are baked in the frames
    // after, within their time (their objects' textures too, one upload at a time).
    SettleTerrain();
    if (onlyInView || TerrainRoot() == nullptr || !GetOffscreenState().glContext)
        return;
    // The first frame's one-time work as well: the textures its objects show are uploaded
    // and their display lists compiled by drawing the scene into the current buffer, which
    // the first frame clears. The objects' pre-placed buffers take a frame's share of the
    // visible objects a draw (the rest would go in over the first frames): drawn again while
    // a draw still placed some.
    const Viewport& v = GetViewport();
    glViewport(0, 0, v.width, v.height);
    size_t placed = GetStaticBatchStats().objectBuilds;
    DrawSceneFromCamera();
    for (int k = 0; k < kMostFirstViewDraws && StaticBatchingOn(); ++k) {
        const size_t now = GetStaticBatchStats().objectBuilds;
        if (now == placed)
            break;
        placed = now;
        DrawSceneFromCamera();
    }
    glFinish();
    // The first frame still costs more than those after it (its picture is drawn there for
    // the first time): it gets no bake time, the ground behind the camera starts a frame later.
    TerrainTextureState& bakes = GetTerrainTextureState();
    bakes.bakeCreditSeconds = -bakes.bakeBudgetSeconds;
}
