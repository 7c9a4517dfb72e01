// Baking one node's ground texture: the terrain objects over the node seen from straight
// above, then (when applied) the shadows of nearby objects projected along the light onto
// the ground, copied from the off-screen target into the node's texture.
#include "render/terrain/terrain_texture_bake.h"

#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "levelfiles/model.h"
#include "levelfiles/texture.h"
#include "levelfiles/texture_cache.h"
#include "render/camera.h"
#include "render/gl_state_cache.h"
#include "render/model/model_draw.h"
#include "render/offscreen.h"
#include "render/terrain/terrain_bake_targets.h"
#include "render/terrain/terrain_height.h"
#include "render/terrain/terrain_quadtree.h"
#include "render/terrain/terrain_texture_pool.h"
#include "scene/instance.h"
#include "scene/level_state.h"
#include "scene/scene_lists.h"

namespace {

TerrainTextureState g_state;

// The silhouette draws of the shadow casters, compiled once per model: a bake may throw the
// shadows of dozens of nearby objects, and drawn call by call they cost more than the rest
// of the bake. The lists hold the same calls in the same order.
std::unordered_map<const Model*, GLuint> g_silhouettes;

void DrawSilhouette(Model& model) {
    if (const auto found = g_silhouettes.find(&model); found != g_silhouettes.end()) {
        glCallList(found->second);
        ForgetBoundTexture();  // the list bound its textures
        return;
    }
    // Uploads stay out of the list: compiled, they would only be recorded. Only the textures
    // whose texels can change the alpha a silhouette writes are bound in it; the others are
    // left to be uploaded when (and if) their objects are drawn.
    SuspendGlStateBatch();
    for (ModelMaterial& material : model.materials)
        if (material.textured && !material.occlusion && material.texture != nullptr &&
            material.texture->glName == 0 && !TextureReadsOpaque(material))
            LoadMaterialTextures(material);
    const GLuint list = glGenLists(1);
    if (list == 0) {  // out of list names: drawn call by call rather than not at all
        DrawModelAdditive(model, /*alphaOnly=*/true);
    } else {
        glNewList(list, GL_COMPILE);
        DrawModelAdditive(model, /*alphaOnly=*/true);
        glEndList();
        g_silhouettes[&model] = list;
        glCallList(list);
    }
    ResumeGlStateBatch();
    ForgetBoundTexture();
}

double NowSeconds() {
    if (g_state.clock)
        return g_state.clock();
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

// An object near the camera that throws a terrain shadow: where the shadow's square lies.
struct ShadowCaster {
    Instance* instance;
    float ground;  // the terrain's height under the object
    float sx, sy;  // the centre of its shadow on the ground
    float half;    // half the side of the shadow's square
};

// The casters of this frame's bakes, in object-list order: found once a frame (the camera
// and the objects stay put while a frame bakes), not once a bake among all the level's
// objects.
struct ShadowCasterList {
    bool valid = false;
    std::vector<ShadowCaster> casters;
};
ShadowCasterList g_casters;

const std::vector<ShadowCaster>& ShadowCasters() {
    if (g_casters.valid)
        return g_casters.casters;
    g_casters.casters.clear();
    const Vec3& light = GetLevelState().lightDirection;
    const Vec3& eye = GetCamera().position;
    for (Instance* instance : ObjectList) {
        if (instance == nullptr || !instance->castsShadow || instance->model == nullptr)
            continue;
        const Vec3& p = instance->position;
        if (Length(p - eye) > kTerrainShadowRange)
            continue;
        const float ground = TerrainHeight(p.x, p.y);
        const float k = (p.z - ground) / light.z;
        g_casters.casters.push_back({instance, ground, p.x - light.x * k, p.y - light.y * k,
                                     instance->sphere.radius / std::fabs(light.z)});
    }
    // A lone bake (outside a frame's bakes) looks again next time.
    g_casters.valid = g_state.timed;
    return g_casters.casters;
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
    for (const ShadowCaster& caster : ShadowCasters()) {
        if (MissesNode(node, caster.sx, caster.sy, caster.half) ||
            TooSmall(caster.instance->sphere.radius, width, node))
            continue;
        glPushMatrix();
        glTranslatef(0.0f, 0.0f, -caster.ground);
        DrawInstanceAdditive(*caster.instance);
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
    g_silhouettes.clear();
}

void DeleteShadowSilhouettes() {
    for (const auto& [model, list] : g_silhouettes)
        glDeleteLists(list, 1);
    g_silhouettes.clear();
}

bool LightCastsGroundShadow(const Vec3& light) {
    return std::fabs(light.z) >= 1e-4f;
}

void DrawInstanceAdditive(const Instance& instance) {
    if (instance.model == nullptr)
        return;
    glPushMatrix();
    ApplyInstanceTransform(instance);
    DrawSilhouette(*instance.model);
    glPopMatrix();
}

bool TerrainBakesExhausted() {
    return g_state.bakesThisFrame >= g_state.bakeLimit ||
           (g_state.timed && g_state.bakeCreditSeconds <= 0.0);
}

void BeginTerrainBakes() {
    g_casters.valid = false;
    g_state.bakesThisFrame = 0;
    g_state.timed = true;
    // Each frame adds its budget; a frame whose bakes overran it pays for that in the next
    // ones, so the bakes take no more than the budget a frame on average. Nothing is saved
    // up beyond one frame's budget.
    g_state.bakeCreditSeconds =
        std::min(g_state.bakeCreditSeconds + g_state.bakeBudgetSeconds, g_state.bakeBudgetSeconds);
}

void EndTerrainBakes() {
    // The copies wait for the frame's bakes to be drawn: their time is the bakes' too.
    if (TerrainBakeCopiesWaiting() > 0) {
        const double start = NowSeconds();
        CopyTerrainBakeTargets();
        g_state.bakeCreditSeconds -= NowSeconds() - start;
    }
    g_state.timed = false;
    g_casters.valid = false;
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
    // A frame's bakes each go to a target of their own and are copied together at its end;
    // a lone bake, or one the targets cannot take, is copied from the off-screen target.
    const bool ownTarget =
        g_state.ownTargets && GetOffscreenState().usePBuffer && BeginTerrainBakeTarget(texture);
    if (!ownTarget)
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
    if (!ownTarget) {
        CopyTargetToTexture();
    } else {
        EndTerrainBakeTarget();
        if (!g_state.timed)
            CopyTerrainBakeTargets();
    }
    if (g_state.timed)
        g_state.bakeCreditSeconds -= NowSeconds() - start;
}
