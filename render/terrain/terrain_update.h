// The terrain's per-frame work before the frame is cleared: re-centring the height field
// when the camera has strayed, then refining the quadtree (and baking ground textures) with
// the off-screen target current.
#pragma once

struct TerrainNode;

// Horizontal distance from the field's centre beyond which the field is rebuilt:
// 0.3 x min(size x, size y) = 614.4 units.
constexpr float kTerrainRecentreFraction = 0.3f;

// Once per frame, never in the picking pass (it does nothing while picking).
void TerrainUpdate();

// The ground-texture work of the refinement pass (terrain-shadow setting, then baking). The
// terrain textures install it; until then the ground is drawn untextured.
using TerrainTextureUpdate = void (*)(TerrainNode& root);
void SetTerrainTextureUpdate(TerrainTextureUpdate update);
