// Baking one node's ground texture, and the state the bakes of a frame share.
#pragma once

#include <cstdint>

#include "support/vec3.h"

struct Instance;
struct TerrainNode;

// At most this many bakes per frame; later ones wait for a following frame.
constexpr int32_t kMaxTerrainBakesPerFrame = 12;
// And the bakes take about this long a frame on average: a frame starts no new bake once its
// bakes (and the overrun of those before it) have used the time up, so many new ground
// squares at once (a load, a fast flight) are spread over the following frames. Until its
// bake a node is drawn with the texture of the nearest baked node above it.
constexpr double kTerrainBakeBudgetSeconds = 0.003;

// The baking state of the run: this frame's bake count and limit, the time the frame may
// still spend on bakes, and whether textures are now baked with terrain shadows.
struct TerrainTextureState {
    int32_t bakesThisFrame = 0;
    bool shadowsApplied = false;
    int32_t bakeLimit = kMaxTerrainBakesPerFrame;
    double bakeBudgetSeconds = kTerrainBakeBudgetSeconds;
    double bakeCreditSeconds = 0.0;  // what is left of it; below zero after an overrun
    bool timed = false;              // inside a frame's bakes (a lone bake is not timed)
    bool bakeOnlyInView = false;     // leave the textures outside the far frustum dirty
    // With bakeOnlyInView: also leave those whose ground, between these heights, lies wholly
    // outside one of the far frustum's planes.
    bool viewBoxTest = false;
    float groundLow = 0.0f, groundHigh = 0.0f;
    double (*clock)() = nullptr;     // seconds for the budget; null: the steady clock
    // A frame bakes the textures the far frustum lets through before those behind the
    // camera, so that what is drawn waits least.
    bool inViewFirst = true;
    // A frame's bakes are drawn each into a target of their own and copied together at the
    // frame's end (false: each into the off-screen target, copied at once).
    bool ownTargets = true;
    // The copies at a frame's end wait for the bakes' drawing, which the driver does after
    // the calls return: each bake is charged what one copy took in the last frame that
    // copied, so that a frame stops baking before that wait, not after it.
    double copySecondsPerBake = 0.0;
    double copyChargedSeconds = 0.0;  // what this frame's bakes were charged for it so far
    double uploadSeconds = 0.0;       // what the last texture upload for a bake took
};
TerrainTextureState& GetTerrainTextureState();
// Back to the start of a run (no bakes, shadows not applied, no compiled silhouettes, no GL
// call); the pool is left alone.
void ResetTerrainTextureState();
// Deletes the compiled shadow silhouettes of the level's models (before they are released;
// the quadtree's deletion at level unload does it).
void DeleteShadowSilhouettes();

// Objects farther than this from the camera cast no terrain shadow.
constexpr float kTerrainShadowRange = 250.0f;

// Draws the node's terrain objects (and terrain shadows) into the target and copies them into
// the node's texture. Past the frame's bake limit or time budget nothing is drawn: the node
// stays dirty and keeps what its texture held. Inside a frame's bakes the textures those
// objects need are uploaded first, one at a time while the budget lasts (an upload costs
// about what a bake does, and one object may bring several): the node is drawn only once
// all of them are there, in this frame or a later one.
void BakeTerrainTexture(TerrainNode& node);

// Bracket a frame's bakes: Begin resets the count and adds the frame's time budget; the
// bakes in between are timed against it.
void BeginTerrainBakes();
void EndTerrainBakes();
// Whether the frame's bake limit or time budget is used up.
bool TerrainBakesExhausted();

// The instance's silhouette for a terrain shadow: its transform, then the model's reduced
// additive draw (compiled into a list on the model's first use), inside a push and pop of
// the model-view matrix.
void DrawInstanceAdditive(const Instance& instance);

// Whether a light along `light` throws a usable shadow onto the ground: it must not run
// (nearly) horizontally, which would throw an endless shadow and divide by zero.
bool LightCastsGroundShadow(const Vec3& light);
