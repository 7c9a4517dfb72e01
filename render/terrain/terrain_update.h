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

// The ground as the view from the camera needs it now: the frustums rebuilt (unless frozen),
// then one terrain update with no per-frame bake limit, so that every ground texture the far
// frustum lets through is baked (with `everywhere`, every one within the far sphere). What a
// level load does before its first frame, and the headless picture before its one frame;
// the textures behind the camera follow in the frames after, within their budget.
void SettleTerrain(bool everywhere = false);
