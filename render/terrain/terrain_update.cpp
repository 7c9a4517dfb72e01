/*
 * Keeps the ground centred on the camera and the quadtree refined, once per frame. TerrainUpdate
 * moves the height field if the camera has strayed, then refines the mesh, then calls the
 * installed texture callback, with the GL matrices and viewport saved around the last two.
 * SettleTerrain runs that same pass with the bake limits lifted, by changing the shared
 * TerrainTextureState for the length of one call.
 */
#include "render/terrain/terrain_update.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "gl/pbuffer.h"
#include "render/camera.h"
#include "render/offscreen.h"
#include "render/render_state.h"
#include "render/terrain/terrain_height.h"
#include "render/terrain/terrain_quadtree.h"
#include "render/terrain/terrain_texture_bake.h"
#include "scene/level_state.h"
#include "scene/view_settings.h"

namespace {

TerrainTextureUpdate g_textureUpdate = nullptr;

void RecentreIfFar() {
    TerrainHeightField& field = GetTerrainHeightField();
    if (!field.Allocated())
        return;
    const Vec3& camera = GetCamera().position;
    const float cx = field.originX + field.sizeX * 0.5f;
    const float cy = field.originY + field.sizeY * 0.5f;
    const float dx = camera.x - cx;
    const float dy = camera.y - cy;
    const float limit = kTerrainRecentreFraction * std::min(field.sizeX, field.sizeY);
    if (std::sqrt(dx * dx + dy * dy) <= limit)
        return;
    SetWindowTitle("Generating terrain...");
    // 1024 is half the field's 2048-unit side, so the camera ends up within a unit of the centre:
    // camera.x 1500.7 gives origin 476 and centre 1500.
    field.originX = std::trunc(camera.x) - 1024.0f;
    field.originY = std::trunc(camera.y) - 1024.0f;
    BuildTerrainHeights();
    if (TerrainNode* root = TerrainRoot())
        RecomputeNodeBounds(*root);
    RestoreWindowTitle();
}

// Heights every point of the ground lies between: those of the field's samples, widened
// for the slope TerrainHeight continues beyond the field's upper edges (up to twice the
// last step). False without a field.
bool GroundHeightRange(float& low, float& high) {
    const TerrainHeightField& field = GetTerrainHeightField();
    if (!field.Allocated())
        return false;
    const auto [lo, hi] = std::minmax_element(field.samples.begin(), field.samples.end());
    const float span = (*hi - *lo) * std::fabs(field.heightScale);
    // Both products are compared because a negative heightScale swaps lowest and highest. Samples
    // from 10 to 30 at scale 1 give a span of 20, so low is -11 and high is 51.
    low = std::min(*lo * field.heightScale, *hi * field.heightScale) - span - 1.0f;
    high = std::max(*lo * field.heightScale, *hi * field.heightScale) + span + 1.0f;
    return true;
}

}  // namespace

// Null is allowed: TerrainUpdate then refines the mesh only.
void SetTerrainTextureUpdate(TerrainTextureUpdate update) {
    g_textureUpdate = update;
}

void TerrainUpdate() {
    if (GetViewSettings().freezeTerrainUpdate)
        return;  // keeps both the field and the mesh as they are
    RecentreIfFar();
    TerrainNode* root = TerrainRoot();
    if (root == nullptr || GetRenderState().pickInProgress)
        return;
    const bool usePBuffer = GetOffscreenState().usePBuffer;
    if (usePBuffer)
        GetPBuffer().MakeCurrent();
    // Read after the switch to the pbuffer and put back before the switch to the window, so both
    // calls act on the same context.
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    // Saved and loaded back rather than pushed: the projection stack may be only two deep.
    const SavedMatrices saved = SaveMatrices();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_CULL_FACE);  // stays on afterwards
    glDisable(GL_DEPTH_TEST);
    UpdateMesh(*root);
    if (g_textureUpdate != nullptr)
        g_textureUpdate(*root);
    RestoreMatrices(saved);
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    if (usePBuffer)
        MakeWindowCurrent();
}

void SettleTerrain(bool everywhere) {
    if (TerrainRoot() == nullptr || !GetOffscreenState().glContext)
        return;
    // Must come before the update, whose bake choice tests nodes against the far frustum.
    if (!GetViewSettings().freezeFrustum)
        RebuildFrustums();
    SetWindowTitle("Generating terrain...");
    TerrainTextureState& state = GetTerrainTextureState();
    // Fields are put back one by one below, not by copying this whole, so that what the update
    // itself records, such as shadowsApplied, survives.
    const TerrainTextureState kept = state;
    state.bakeLimit = std::numeric_limits<int32_t>::max();
    state.bakeBudgetSeconds = std::numeric_limits<double>::infinity();
    state.bakeOnlyInView = !everywhere;
    state.inViewFirst = false;
    state.viewBoxTest = GroundHeightRange(state.groundLow, state.groundHigh);
    TerrainUpdate();
    state.bakeLimit = kept.bakeLimit;
    state.bakeBudgetSeconds = kept.bakeBudgetSeconds;
    // Credit left over from an infinite budget would stay infinite when the next frame adds its
    // own, and so would never run out.
    state.bakeCreditSeconds = 0.0;
    state.bakeOnlyInView = kept.bakeOnlyInView;
    state.inViewFirst = kept.inViewFirst;
    state.viewBoxTest = kept.viewBoxTest;
    RestoreWindowTitle();
}
