/*
 * Keeps the terrain's quadtree and refines it around the eye. UpdateMesh asks MeshLodPolicy about
 * a node, then splits it, deletes its children or only descends. Each node owns its children, and
 * its texture goes back through an installed callback before the node is deleted. The root and
 * that callback are the state shared here.
 */
#include "render/terrain/terrain_quadtree.h"

#include <algorithm>
#include <cmath>

#include "render/camera.h"
#include "render/terrain/terrain_height.h"
#include "render/terrain/terrain_texture_bake.h"

namespace {

TerrainNode* g_root = nullptr;
TerrainTextureRelease g_releaseTexture = nullptr;

void ReleaseNodeTexture(TerrainNode& node) {
    if (node.texture != nullptr && g_releaseTexture != nullptr)
        g_releaseTexture(node.texture);
    node.texture = nullptr;
    node.textureBaked = 0;
}

// Deletes the node's subtree below it (not the node itself).
void DeleteChildren(TerrainNode& node) {
    // Taken by reference so that the null below is stored in the node itself. Each child's own
    // subtree goes first, while the child still exists.
    for (TerrainNode*& child : node.children) {
        if (child == nullptr)
            continue;
        DeleteChildren(*child);
        ReleaseNodeTexture(*child);
        delete child;
        child = nullptr;
    }
    node.leaf = 1;
}

float EyeDistance(const Vec3& eye, float x, float y) {
    // Measured to the ground at (x, y), so the eye's height counts as well as its horizontal
    // distance.
    const Vec3 d{x - eye.x, y - eye.y, TerrainHeight(x, y) - eye.z};
    return Length(d);
}

// An inner node outside the frustum ends the count for its whole subtree, as it does when the fans
// are drawn.
int32_t CountFans(const TerrainNode& node) {
    if (!FrustumContains(FarFrustum(), node.sphere.centre, node.sphere.radius))
        return 0;
    if (node.leaf)
        return 1;
    int32_t n = 0;
    for (const TerrainNode* child : node.children)
        if (child != nullptr)
            n += CountFans(*child);
    return n;
}

}  // namespace

TerrainNode* TerrainRoot() {
    return g_root;
}

void CreateTerrainRoot() {
    DeleteTerrainTree();
    g_root = new TerrainNode;
    g_root->x0 = -kTerrainRootHalfWidth;
    g_root->y0 = -kTerrainRootHalfWidth;
    g_root->x1 = kTerrainRootHalfWidth;
    g_root->y1 = kTerrainRootHalfWidth;
    ComputeNodeBounds(*g_root);
}

void DeleteTerrainTree() {
    // The level's models go with it: their compiled shadow silhouettes too.
    DeleteShadowSilhouettes();
    if (g_root == nullptr)
        return;
    // DeleteChildren leaves the node it is given alone, so the root's texture and the root itself
    // are handled here.
    ReleaseNodeTexture(*g_root);
    DeleteChildren(*g_root);
    delete g_root;
    g_root = nullptr;
}

void ComputeNodeBounds(TerrainNode& node) {
    node.centreX = (node.x0 + node.x1) * 0.5f;
    node.centreY = (node.y0 + node.y1) * 0.5f;
    const float w = node.x1 - node.x0;
    const float h = node.y1 - node.y0;
    node.halfDiagonal = 0.5f * std::sqrt(w * w + h * h);
    node.minX = node.x0;
    node.minY = node.y0;
    node.maxX = node.x1;
    node.maxY = node.y1;
    node.sphere.centre = {node.centreX, node.centreY, TerrainHeight(node.centreX, node.centreY)};
    // Wider than the half diagonal (about 0.71 widths) to leave room for relief: a node 32 wide
    // has radius 48, so its corners stay inside up to about 42 units above or below the centre's
    // height.
    node.sphere.radius = 1.5f * std::max(w, h);
}

void RecomputeNodeBounds(TerrainNode& node) {
    ComputeNodeBounds(node);
    for (TerrainNode* child : node.children)
        if (child != nullptr)
            RecomputeNodeBounds(*child);
}

int MeshLodPolicy(TerrainNode& node, const Vec3& eye) {
    // Only a parent of four leaves can merge. It and a leaf below the deepest level go on; others
    // return with their midpoint flags unchanged.
    if (!node.leaf) {
        for (const TerrainNode* child : node.children)
            if (child == nullptr || !child->leaf)
                return 0;
    } else if (node.level >= kDeepestTerrainLevel) {
        return 0;
    }
    const float cx = (node.x0 + node.x1) * 0.5f;
    const float cy = (node.y0 + node.y1) * 0.5f;
    const float halfW = (node.x1 - node.x0) * 0.5f;
    const float halfH = (node.y1 - node.y0) * 0.5f;
    const float mx[4] = {cx, node.x1, cx, node.x0};
    const float my[4] = {node.y0, cy, node.y1, cy};
    const float half[4] = {halfW, halfH, halfW, halfH};
    bool allDeeper = true;
    bool anyNotDeeper = false;
    for (int i = 0; i < 4; ++i) {
        // Equal-sized neighbours measure the same midpoint and half length, so they agree on
        // whether their shared edge gets a midpoint vertex.
        const float d = EyeDistance(eye, mx[i], my[i]) - half[i];
        const float l = d <= 0.0f ? 0.0f : std::log2(d);
        // The level this edge asks for, one less for each doubling of distance: d = 100 gives 15.5
        // - 6.64 = 8.86, so 8, and a level 7 node wants to go deeper but a level 8 node does not.
        // At d <= 0 it is 15, beyond the deepest level.
        const int32_t p = static_cast<int32_t>(std::trunc(15.5f - l));
        const bool deeper = node.level < p;
        node.edgeMidpoint[i] = deeper ? 1 : 0;
        allDeeper = allDeeper && deeper;
        anyNotDeeper = anyNotDeeper || !deeper;
    }
    if (node.leaf)
        return allDeeper ? 1 : 0;
    // One edge that no longer asks for more is enough to merge, while a split needs all four, so a
    // node just split does not merge again from the same eye position. The root keeps its
    // children.
    return (node.parent != nullptr && anyNotDeeper) ? -1 : 0;
}

void UpdateMesh(TerrainNode& node, const Vec3& eye) {
    const int r = MeshLodPolicy(node, eye);
    if (r > 0) {
        // New children are visited at once, so one call can refine several levels. Merging is
        // slower: a parent is judged before its children, so it can follow them only in a later
        // call.
        SplitNode(node);
        for (TerrainNode* child : node.children)
            UpdateMesh(*child, eye);
    } else if (r < 0) {
        DeleteChildren(node);
    } else if (!node.leaf) {
        for (TerrainNode* child : node.children)
            if (child != nullptr)
                UpdateMesh(*child, eye);
    }
}

void UpdateMesh(TerrainNode& node) {
    UpdateMesh(node, GetCamera().position);
}

// Expects a node without children, since the four pointers are overwritten.
void SplitNode(TerrainNode& node) {
    node.leaf = 0;
    const float cx = (node.x0 + node.x1) * 0.5f;
    const float cy = (node.y0 + node.y1) * 0.5f;
    const float cornerX[4] = {node.x0, node.x1, node.x1, node.x0};
    const float cornerY[4] = {node.y0, node.y0, node.y1, node.y1};
    for (int i = 0; i < 4; ++i) {
        TerrainNode* child = new TerrainNode;
        // Ordering centre and corner keeps x0 < x1 and y0 < y1: the root's corner 1, (4096,
        // -4096), gives a child over x 0 to 4096 and y -4096 to 0.
        child->x0 = std::min(cx, cornerX[i]);
        child->x1 = std::max(cx, cornerX[i]);
        child->y0 = std::min(cy, cornerY[i]);
        child->y1 = std::max(cy, cornerY[i]);
        child->level = node.level + 1;
        child->parent = &node;
        ComputeNodeBounds(*child);
        node.children[i] = child;
    }
}

int32_t CountVisibleTerrainFans() {
    return g_root ? CountFans(*g_root) : 0;
}

void SetTerrainTextureRelease(TerrainTextureRelease release) {
    g_releaseTexture = release;
}
