// The ground's textures: a second level of detail over the terrain quadtree chooses which
// nodes own a 256 x 256 texture, and each is baked by drawing the terrain objects that
// cover the node from straight above into the off-screen target, darkened where nearby
// shadow-casting objects throw their shadow along the light, and copied into the texture.
// The terrain draw maps a node's texture onto its square with generated coordinates.
//
// Everything here runs inside the terrain update (target current, identity matrices pushed,
// back-face culling on, depth testing, lighting and fog off) or the terrain draw, with a
// current GL context.
#pragma once

#include <cstdint>

#include "render/terrain/terrain_texture_bake.h"
#include "support/vec3.h"

struct BoundingSphere;
struct Instance;
struct TerrainNode;

// Installs the pool release, the per-frame update and the texture bind into the terrain
// code. Called by InitTerrain; calling it again changes nothing.
void InstallTerrainTextures();

// The per-frame work the terrain update hands over: bake count reset, the terrain-shadow
// setting applied, then UpdateTerrainTextures from the root, baking the textures in view
// first and then, as the frame's limits allow, those behind the camera.
void TerrainTextureFrame(TerrainNode& root);
// Whether some texture leaf holds a texture that still waits for its bake (the frames' bake
// limits spread the bakes of a large camera move over the frames that follow).
bool TerrainBakesWaiting();
// Bakes the dirty textures of the texture leaves from `node` down, in tree order, while the
// frame's limits allow (no level-of-detail moves, no residency changes).
void BakeWaitingTextures(TerrainNode& node);

// With 8 alpha bits in the current target the option "Terrain Shadows" is applied (a change
// rebakes every texture); without them terrain shadows are off whatever the option says.
void ApplyTerrainShadowSetting();

// +1 push the texture down to the children, -1 pull the children's textures up, 0 keep;
// distances are measured from `eye`.
int TextureLodPolicy(const TerrainNode& node, const Vec3& eye);
// Moves textures down and up by the policy from `node` down, then keeps a texture on every
// texture leaf within the far frustum's sphere (baking those that are dirty) and takes it
// from those outside.
void UpdateTerrainTextures(TerrainNode& node);
void UpdateTerrainTextures(TerrainNode& node, const Vec3& eye);

// Binds the node's texture and sets the object-linear s and t planes so that the texture
// spans the node's square exactly.
void SetTerrainTexturePlanes(const TerrainNode& node);

// Marks every texture leaf that has a texture dirty.
void InvalidateTerrainTextures();
// Marks dirty the textures under the shadow that a bounding sphere throws along the light
// onto the ground. Nothing without a tree, or with a horizontal light.
void InvalidateTerrainShadow(const BoundingSphere& sphere);
