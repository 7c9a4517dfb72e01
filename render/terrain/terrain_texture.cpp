/*
 * Runs the ground textures' work for a frame and marks the textures that need a new bake. The
 * frame applies the shadow setting first, so textures it marks dirty can be baked in the same
 * frame, and does its updates between BeginTerrainBakes and EndTerrainBakes. Invalidating only
 * sets flags on texture leaves; the baking happens in a later update.
 */
#include "render/terrain/terrain_texture.h"

#include <GL/gl.h>

#include <cmath>

#include "render/terrain/terrain_height.h"
#include "render/terrain/terrain_mesh.h"
#include "render/terrain/terrain_quadtree.h"
#include "render/terrain/terrain_texture_pool.h"
#include "render/terrain/terrain_update.h"
#include "scene/instance.h"
#include "scene/level_state.h"
#include "scene/view_settings.h"

namespace {

void BindNodeTexture(const TerrainNode& node) {
    SetTerrainTexturePlanes(node);
}

// A texture leaf with a texture is marked and ends the descent, as does a texture leaf
// without one (the nodes below it draw with its texture, never their own).
template <class Reaches>
void MarkDirty(TerrainNode& node, const Reaches& reaches) {
    // Turning a node down skips its whole subtree, which is sound because children lie within
    // their parent's square.
    if (!reaches(node))
        return;
    if (node.textureLeaf) {
        if (node.texture != nullptr)
            node.textureDirty = 1;
        return;
    }
    for (TerrainNode* child : node.children)
        if (child != nullptr)
            MarkDirty(*child, reaches);
}

}  // namespace

void InstallTerrainTextures() {
    SetTerrainTextureRelease(ReleaseTerrainTexture);
    SetTerrainTextureUpdate(TerrainTextureFrame);
    SetTerrainTextureBind(BindNodeTexture);
}

void TerrainTextureFrame(TerrainNode& root) {
    ApplyTerrainShadowSetting();
    BeginTerrainBakes();
    TerrainTextureState& state = GetTerrainTextureState();
    // The first pass bakes only what is in view; the second spends what is left of the same
    // frame's limits on the rest. If the flag was already set, it stays set and there is one pass.
    if (state.inViewFirst && !state.bakeOnlyInView) {
        state.bakeOnlyInView = true;
        UpdateTerrainTextures(root);
        state.bakeOnlyInView = false;
        BakeWaitingTextures(root);
    } else {
        UpdateTerrainTextures(root);
    }
    EndTerrainBakes();
}

void ApplyTerrainShadowSetting() {
    TerrainTextureState& state = GetTerrainTextureState();
    GLint alphaBits = 0;
    glGetIntegerv(GL_ALPHA_BITS, &alphaBits);
    if (alphaBits == 8) {
        const bool wanted = GetViewSettings().terrainShadows;
        // Compared with what the bakes last used, not with the last option value, so shadows
        // switched off for lack of alpha bits cause a rebake once they can be applied again.
        if (wanted != state.shadowsApplied)
            InvalidateTerrainTextures();
        state.shadowsApplied = wanted;
    } else {
        state.shadowsApplied = false;
    }
}

void SetTerrainTexturePlanes(const TerrainNode& node) {
    if (node.texture == nullptr)
        return;
    glBindTexture(GL_TEXTURE_2D, node.texture->glName);
    const float w = node.x1 - node.x0;
    const float h = node.y1 - node.y0;
    // s = (x - x0) / w: for a node from 512 to 1024, x = 768 gives 1.5 - 1 = 0.5. Height has no
    // part in it.
    const GLfloat s[4] = {1.0f / w, 0.0f, 0.0f, -node.x0 / w};
    const GLfloat t[4] = {0.0f, 1.0f / h, 0.0f, -node.y0 / h};
    glTexGenfv(GL_S, GL_OBJECT_PLANE, s);
    glTexGenfv(GL_T, GL_OBJECT_PLANE, t);
}

void InvalidateTerrainTextures() {
    if (TerrainNode* root = TerrainRoot())
        MarkDirty(*root, [](const TerrainNode&) { return true; });
}

void InvalidateTerrainShadow(const BoundingSphere& sphere) {
    TerrainNode* root = TerrainRoot();
    const Vec3& light = GetLevelState().lightDirection;
    if (root == nullptr || !LightCastsGroundShadow(light))
        return;
    const Vec3& c = sphere.centre;
    const float ground = TerrainHeight(c.x, c.y);
    // Steps along the light to the height of the ground under the centre: 30 units up with light
    // (0.6, 0, -0.8), k is -37.5 and the shadow lands 22.5 further along x. The check above keeps
    // light.z away from zero.
    const float k = (c.z - ground) / light.z;
    const float sx = c.x - light.x * k;
    const float sy = c.y - light.y * k;
    const float m = sphere.radius / std::fabs(light.z);
    MarkDirty(*root, [&](const TerrainNode& node) {
        // Squares that merely touch count as overlapping, so textures on both sides of a shared
        // edge are marked.
        return !(sx - m > node.x1 || sx + m < node.x0 || sy - m > node.y1 || sy + m < node.y0);
    });
}
