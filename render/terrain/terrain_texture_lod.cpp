// Which quadtree nodes own a ground texture: the texture level of detail and residency.
#include <cmath>

#include "render/camera.h"
#include "render/terrain/terrain_height.h"
#include "render/terrain/terrain_quadtree.h"
#include "render/terrain/terrain_texture.h"
#include "render/terrain/terrain_texture_pool.h"

namespace {

constexpr int32_t kDeepestTextureLevel = 10;

void ReleaseNodeTexture(TerrainNode& node) {
    ReleaseTerrainTexture(node.texture);
    node.texture = nullptr;
    node.textureBaked = 0;
}

// The textures the node's children kept when it took their place (and those their own
// children kept) go back to the pool.
void ReleaseKeptTextures(TerrainNode& node) {
    node.childrenKeepTextures = 0;
    for (TerrainNode* child : node.children) {
        if (child == nullptr)
            continue;
        ReleaseNodeTexture(*child);
        if (child->childrenKeepTextures)
            ReleaseKeptTextures(*child);
    }
}

// The texture level wanted at the node's distance: about one level finer per halving of the
// distance beyond the node's own width.
int32_t WantedTextureLevel(const TerrainNode& node, const Vec3& eye) {
    const float cx = node.centreX;
    const float cy = node.centreY;
    const Vec3 d{cx - eye.x, cy - eye.y, TerrainHeight(cx, cy) - eye.z};
    const float dist = Length(d) - ((node.x1 - node.x0) + (node.y1 - node.y0)) * 0.5f;
    const float l = dist <= 0.0f ? 0.0f : std::log2(dist);
    return static_cast<int32_t>(std::trunc(10.6f - l));
}

// Whether the node's square, at every height from low to high, lies wholly on the outer side
// of one of the far frustum's planes (by a unit at least: the planes and the projection are
// worked out apart).
bool BoxOutsideFrustum(const TerrainNode& node, float low, float high) {
    for (const CullPlane& plane : FarFrustum().planes) {
        bool allOutside = true;
        for (int k = 0; k < 8 && allOutside; ++k) {
            const Vec3 corner{(k & 1) ? node.x1 : node.x0, (k & 2) ? node.y1 : node.y0,
                              (k & 4) ? high : low};
            allOutside = Dot(plane.normal, corner) + plane.d > 1.0f;
        }
        if (allOutside)
            return true;
    }
    return false;
}

bool WantsBake(const TerrainNode& node) {
    const TerrainTextureState& state = GetTerrainTextureState();
    if (!state.bakeOnlyInView)
        return true;
    if (!FrustumContains(FarFrustum(), node.sphere.centre, node.sphere.radius))
        return false;
    return !state.viewBoxTest || !BoxOutsideFrustum(node, state.groundLow, state.groundHigh);
}

// Keeps a texture on every texture leaf within the far sphere, baking it when dirty (as the
// frame's limits allow), and takes it from nodes outside. A node that handed its texture down
// keeps it, to be drawn with, until every texture leaf below has a baked one of its own
// (`belowBaked`). Returns whether the node's ground no longer needs anything kept for it:
// it has its own bake, or lies outside the far sphere.
bool KeepResident(TerrainNode& node, bool belowBaked) {
    if (!FarFrustum().sphere.Touches(node.sphere.centre, node.sphere.radius)) {
        ReleaseNodeTexture(node);
        if (node.childrenKeepTextures)
            ReleaseKeptTextures(node);
        return true;
    }
    if (!node.textureLeaf) {
        if (node.texture != nullptr && belowBaked)
            ReleaseNodeTexture(node);
        return belowBaked;
    }
    if (node.texture == nullptr) {
        node.texture = AcquireTerrainTexture();
        node.textureDirty = 1;
        node.textureBaked = 0;
    }
    if (node.textureDirty && WantsBake(node))
        BakeTerrainTexture(node);
    if (node.textureBaked && node.childrenKeepTextures)
        ReleaseKeptTextures(node);
    return node.textureBaked != 0;
}

// The policy's moves and residency from `node` down; returns KeepResident's answer for the
// subtree (every texture leaf in it that is drawn has a baked texture).
bool UpdateTextureTree(TerrainNode& node, const Vec3& eye) {
    const int r = TextureLodPolicy(node, eye);
    bool belowBaked = true;
    if (r > 0) {
        if (node.leaf)
            SplitNode(node);
        node.textureLeaf = 0;
        // A baked texture stays to draw the children with until they have their own.
        if (!node.textureBaked)
            ReleaseNodeTexture(node);
        node.childrenKeepTextures = 0;
        for (TerrainNode* child : node.children)
            child->textureLeaf = 1;
        for (TerrainNode* child : node.children)
            belowBaked = UpdateTextureTree(*child, eye) && belowBaked;
    } else if (r < 0) {
        // Baked children keep their textures, drawn with, until this node's own is baked.
        for (TerrainNode* child : node.children) {
            child->textureLeaf = 0;
            if (child->textureBaked)
                node.childrenKeepTextures = 1;
            else
                ReleaseNodeTexture(*child);
        }
        node.textureLeaf = 1;
    } else if (!node.textureLeaf && !node.leaf) {
        for (TerrainNode* child : node.children)
            if (child != nullptr)
                belowBaked = UpdateTextureTree(*child, eye) && belowBaked;
    }
    return KeepResident(node, belowBaked);
}

}  // namespace

int TextureLodPolicy(const TerrainNode& node, const Vec3& eye) {
    const int32_t wanted = WantedTextureLevel(node, eye);
    if (node.textureLeaf)
        return (node.level < kDeepestTextureLevel && node.level < wanted) ? 1 : 0;
    if (node.leaf)
        return 0;
    for (const TerrainNode* child : node.children)
        if (child == nullptr || !child->textureLeaf)
            return 0;
    return (node.parent != nullptr && wanted < node.level) ? -1 : 0;
}

void UpdateTerrainTextures(TerrainNode& node, const Vec3& eye) {
    UpdateTextureTree(node, eye);
}

void UpdateTerrainTextures(TerrainNode& node) {
    UpdateTerrainTextures(node, GetCamera().position);
}

void BakeWaitingTextures(TerrainNode& node) {
    if (TerrainBakesExhausted())
        return;
    if (node.textureLeaf) {
        if (node.texture != nullptr && node.textureDirty)
            BakeTerrainTexture(node);
        return;
    }
    for (TerrainNode* child : node.children)
        if (child != nullptr)
            BakeWaitingTextures(*child);
}

namespace {

bool AnyBakeWaiting(const TerrainNode& node) {
    if (node.textureLeaf)
        return node.texture != nullptr && node.textureDirty;
    for (const TerrainNode* child : node.children)
        if (child != nullptr && AnyBakeWaiting(*child))
            return true;
    return false;
}

}  // namespace

bool TerrainBakesWaiting() {
    const TerrainNode* root = TerrainRoot();
    return root != nullptr && AnyBakeWaiting(*root);
}
