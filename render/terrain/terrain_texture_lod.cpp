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

void KeepResident(TerrainNode& node) {
    if (!FarFrustum().sphere.Touches(node.sphere.centre, node.sphere.radius)) {
        ReleaseNodeTexture(node);
        return;
    }
    if (node.texture == nullptr && node.textureLeaf) {
        node.texture = AcquireTerrainTexture();
        node.textureDirty = 1;
    }
    if (node.texture != nullptr && node.textureDirty)
        BakeTerrainTexture(node);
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
    const int r = TextureLodPolicy(node, eye);
    if (r > 0) {
        if (node.leaf)
            SplitNode(node);
        node.textureLeaf = 0;
        ReleaseNodeTexture(node);
        for (TerrainNode* child : node.children)
            child->textureLeaf = 1;
        for (TerrainNode* child : node.children)
            UpdateTerrainTextures(*child, eye);
    } else if (r < 0) {
        for (TerrainNode* child : node.children) {
            child->textureLeaf = 0;
            ReleaseNodeTexture(*child);
        }
        node.textureLeaf = 1;
    } else if (!node.textureLeaf && !node.leaf) {
        for (TerrainNode* child : node.children)
            if (child != nullptr)
                UpdateTerrainTextures(*child, eye);
    }
    KeepResident(node);
}

void UpdateTerrainTextures(TerrainNode& node) {
    UpdateTerrainTextures(node, GetCamera().position);
}
