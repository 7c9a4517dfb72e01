// Baking one node's ground texture, and the state the bakes of a frame share.
#pragma once

#include <cstdint>

#include "support/vec3.h"

struct Instance;
struct TerrainNode;

// The baking state of the run: this frame's bake count and whether textures are now baked
// with terrain shadows.
struct TerrainTextureState {
    int32_t bakesThisFrame = 0;
    bool shadowsApplied = false;
};
TerrainTextureState& GetTerrainTextureState();
// Back to the start of a run (no bakes, shadows not applied); the pool is left alone.
void ResetTerrainTextureState();

// At most this many bakes per frame; later ones show black until a following frame.
constexpr int32_t kMaxTerrainBakesPerFrame = 12;
// Objects farther than this from the camera cast no terrain shadow.
constexpr float kTerrainShadowRange = 250.0f;

// Draws the node's terrain objects (and terrain shadows) into the target and copies them into
// the node's texture. Past the frame's bake limit the texture is made black and stays dirty.
void BakeTerrainTexture(TerrainNode& node);

// The instance's silhouette for a terrain shadow: its transform, then the model's reduced
// additive draw, inside a push and pop of the model-view matrix.
void DrawInstanceAdditive(const Instance& instance);

// Whether a light along `light` throws a usable shadow onto the ground: it must not run
// (nearly) horizontally, which would throw an endless shadow and divide by zero.
bool LightCastsGroundShadow(const Vec3& light);
