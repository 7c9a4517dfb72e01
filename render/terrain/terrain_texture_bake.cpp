// Baking one node's ground texture: the terrain objects over the node seen from straight
// above, then (when applied) the shadows of nearby objects projected along the light onto
// the ground, copied from the off-screen target into the node's texture.
#include "render/terrain/terrain_texture_bake.h"

#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "levelfiles/model.h"
#include "render/camera.h"
#include "render/model/model_draw.h"
#include "render/offscreen.h"
#include "render/terrain/terrain_height.h"
#include "render/terrain/terrain_quadtree.h"
#include "render/terrain/terrain_texture_pool.h"
#include "scene/instance.h"
#include "scene/level_state.h"
#include "scene/scene_lists.h"

namespace {

TerrainTextureState g_state;

double NowSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Whether the square of half-size `half` around (x, y) misses the node's square.
bool MissesNode(const TerrainNode& node, float x, float y, float half) {
    return x - half > node.x1 || x + half < node.x0 || y - half > node.y1 || y + half < node.y0;
}

// Objects that would cover less than about two texels are left out.
bool TooSmall(float radius, int32_t width, const TerrainNode& node) {
    return radius * static_cast<float>(width) / node.sphere.radius < 2.0f;
}

void DrawTerrainObjects(const TerrainNode& node, int32_t width) {
    for (const auto& [key, group] : TerrainGroups) {
        for (Instance* instance : group) {
            if (instance == nullptr || instance->model == nullptr)
                continue;
            const Vec3& c = instance->sphere.centre;
            const float r = instance->sphere.radius;
            if (MissesNode(node, c.x, c.y, r))
                continue;
            if (key == 1 || !TooSmall(r, width, node))
                DrawInstance(*instance);
        }
    }
}

void FillOrthoArea(float left, float right, float bottom, float top) {
    glRectf(left, bottom, right, top);
}

// Where the objects near the camera cover the node's ground, seen along the light, darken
// the colour to 40 %: their silhouettes go into the alpha channel first, then one rectangle
// scales the alpha and another multiplies the colour by what is left.
void DrawTerrainShadows(const TerrainNode& node, int32_t width, float left, float right,
                        float bottom, float top) {
    const Vec3& light = GetLevelState().lightDirection;
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);

    // The bake's own projection is loaded again afterwards rather than pushed: the window's
    // matrices are already saved a level up, and the projection stack may be only two deep.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(left, right, bottom, top, -2500.0, 0.0);
    // (x, y, z) -> (x - (L.x / L.z) z, y - (L.y / L.z) z, z): along the light onto z = 0.
    // clang-format off
    const GLfloat shear[16] = {1.0f, 0.0f, 0.0f, 0.0f,
                               0.0f, 1.0f, 0.0f, 0.0f,
                               -light.x / light.z, -light.y / light.z, 1.0f, 0.0f,
                               0.0f, 0.0f, 0.0f, 1.0f};
    // clang-format on
    glMultMatrixf(shear);
    glMatrixMode(GL_MODELVIEW);

    glDisable(GL_BLEND);
    glColor4f(0.0f, 0.0f, 0.0f, 1.0f);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
    const Vec3& eye = GetCamera().position;
    for (Instance* instance : ObjectList) {
        if (instance == nullptr || !instance->castsShadow || instance->model == nullptr)
            continue;
        const Vec3& p = instance->position;
        if (Length(p - eye) > kTerrainShadowRange)
            continue;
        const float ground = TerrainHeight(p.x, p.y);
        const float k = (p.z - ground) / light.z;
        const float sx = p.x - light.x * k;
        const float sy = p.y - light.y * k;
        const float r = instance->sphere.radius;
        const float m = r / std::fabs(light.z);
        if (MissesNode(node, sx, sy, m) || TooSmall(r, width, node))
            continue;
        glPushMatrix();
        glTranslatef(0.0f, 0.0f, -ground);
        DrawInstanceAdditive(*instance);
        glPopMatrix();
    }
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(left, right, bottom, top, -500.0, 2500.0);
    glMatrixMode(GL_MODELVIEW);

    // The rectangles are plain colour whatever the last object left enabled.
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_ALPHA_TEST);
    glEnable(GL_BLEND);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
    glColor4f(0.0f, 0.0f, 0.0f, 0.6f);
    glBlendFunc(GL_ZERO, GL_SRC_ALPHA);
    FillOrthoArea(left, right, bottom, top);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glColor4f(0.0f, 0.0f, 0.0f, 1.0f);
    glBlendFunc(GL_ZERO, GL_ONE_MINUS_DST_ALPHA);
    FillOrthoArea(left, right, bottom, top);
    glDisable(GL_BLEND);
}

}  // namespace

TerrainTextureState& GetTerrainTextureState() {
    return g_state;
}

void ResetTerrainTextureState() {
    g_state = TerrainTextureState{};
}

bool LightCastsGroundShadow(const Vec3& light) {
    return std::fabs(light.z) >= 1e-4f;
}

void DrawInstanceAdditive(const Instance& instance) {
    if (instance.model == nullptr)
        return;
    glPushMatrix();
    ApplyInstanceTransform(instance);
    DrawModelAdditive(*instance.model);
    glPopMatrix();
}

bool TerrainBakesExhausted() {
    return g_state.bakesThisFrame >= g_state.bakeLimit ||
           (g_state.timed && g_state.bakeCreditSeconds <= 0.0);
}

void BeginTerrainBakes() {
    g_state.bakesThisFrame = 0;
    g_state.timed = true;
    // Each frame adds its budget; a frame whose bakes overran it pays for that in the next
    // ones, so the bakes take no more than the budget a frame on average. Nothing is saved
    // up beyond one frame's budget.
    g_state.bakeCreditSeconds =
        std::min(g_state.bakeCreditSeconds + g_state.bakeBudgetSeconds, g_state.bakeBudgetSeconds);
}

void EndTerrainBakes() {
    g_state.timed = false;
}

void BakeTerrainTexture(TerrainNode& node) {
    if (node.texture == nullptr)
        return;
    if (TerrainBakesExhausted())
        return;  // stays dirty for a later frame
    const double start = NowSeconds();
    const TerrainTexture& texture = *node.texture;
    const int32_t w = texture.width;
    const int32_t h = texture.height;
    ++g_state.bakesThisFrame;
    node.textureDirty = 0;
    node.textureBaked = 1;
    SetTargetTexture(texture);
    // Half a texel more on each side puts the centres of the edge texels on the node's edges.
    const float bx = 0.5f / static_cast<float>(w) * (node.x1 - node.x0);
    const float by = 0.5f / static_cast<float>(h) * (node.y1 - node.y0);
    const float left = node.x0 - bx;
    const float right = node.x1 + bx;
    const float bottom = node.y0 - by;
    const float top = node.y1 + by;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(left, right, bottom, top, -500.0, 2500.0);
    glMatrixMode(GL_MODELVIEW);
    glClearColor(0.8f, 0.8f, 0.8f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);

    DrawTerrainObjects(node, w);
    if (g_state.shadowsApplied && LightCastsGroundShadow(GetLevelState().lightDirection))
        DrawTerrainShadows(node, w, left, right, bottom, top);
    CopyTargetToTexture();
    if (g_state.timed)
        g_state.bakeCreditSeconds -= NowSeconds() - start;
}
