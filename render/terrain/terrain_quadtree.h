// The terrain's quadtree over a fixed square of 8192 units: refined every frame by distance
// (level of detail), merged back when the camera leaves, drawn as triangle fans whose
// heights and normals come from the height field.
//
// A node at level l is 8192 / 2^l units wide; level 12, the deepest, is 2 units wide (one
// height sample). Children follow the corners (x0, y0), (x1, y0), (x1, y1), (x0, y1); edge
// i runs from corner i to corner i + 1 (the fourth back to corner 0).
#pragma once

#include <cstdint>

#include "scene/instance.h"

struct TerrainTexture;  // a baked ground texture, owned by the terrain texture pool

struct TerrainNode {
    float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
    uint8_t leaf = 1;
    int32_t level = 0;
    TerrainNode* children[4] = {nullptr, nullptr, nullptr, nullptr};  // owned
    TerrainNode* parent = nullptr;
    uint8_t edgeMidpoint[4] = {0, 0, 0, 0};  // edge i wants its midpoint in the fan
    uint8_t textureLeaf = 1;
    uint8_t textureDirty = 0;
    TerrainTexture* texture = nullptr;  // from the pool, or none
    // The texture holds a bake of this node (perhaps an outdated one, while dirty); a texture
    // just taken from the pool holds some other node's ground until it is baked.
    uint8_t textureBaked = 0;
    // A texture leaf whose children kept their baked textures when it took the texture over
    // from them: they are drawn with theirs until its own is baked.
    uint8_t childrenKeepTextures = 0;
    float centreX = 0.0f, centreY = 0.0f;
    float halfDiagonal = 0.0f;
    BoundingSphere sphere;
    float minX = 0.0f, minY = 0.0f, maxX = 0.0f, maxY = 0.0f;
};

constexpr int32_t kDeepestTerrainLevel = 12;
constexpr float kTerrainRootHalfWidth = 4096.0f;

// The level's root, or null before InitTerrain and after KillTerrain.
TerrainNode* TerrainRoot();
// Makes a new root over (-4096, -4096)-(4096, 4096) (deleting an older tree first).
void CreateTerrainRoot();
// Deletes the whole tree, handing every node's texture back to the pool.
void DeleteTerrainTree();

// Centre, half diagonal, bounds and bounding sphere (centre height from the field, radius
// 1.5 times the width) of one node, or of the node and all its descendants.
void ComputeNodeBounds(TerrainNode& node);
void RecomputeNodeBounds(TerrainNode& node);

// +1 split, -1 merge the children, 0 keep; sets the node's edge midpoint flags on the way.
// Distances are measured from `eye`.
int MeshLodPolicy(TerrainNode& node, const Vec3& eye);
// Splits or merges by the policy, from `node` down, with the eye at the camera.
void UpdateMesh(TerrainNode& node);
void UpdateMesh(TerrainNode& node, const Vec3& eye);
// Four new leaf children, one per corner, each from the node's centre to its corner.
void SplitNode(TerrainNode& node);

// Leaves of the tree that the far frustum lets through: one triangle fan each.
int32_t CountVisibleTerrainFans();

// Where a released node texture goes. The terrain textures install it; until then nodes
// never hold one.
using TerrainTextureRelease = void (*)(TerrainTexture* texture);
void SetTerrainTextureRelease(TerrainTextureRelease release);
