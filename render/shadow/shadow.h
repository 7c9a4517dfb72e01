// Object shadows: each object near the camera that receives shadows gets a 128 x 128 alpha
// texture holding, seen from the level's light, where other objects cover it. The object is
// then drawn a second time with the dimmed light (light 2) wherever that texture marks it.
//
// Once per frame, before the frame is cleared, UpdateShadows picks the candidates (visible
// objects within 80 units, nearest first) and, when the framebuffer has 8 alpha bits and
// "Object Shadows" is on, gives the 30 nearest qualifying ones within 50 units a texture and
// renders the textures that are dirty. Moving, turning, scaling or deleting an object marks
// the textures it affects dirty (InvalidateShadowsOf). InstallShadows connects all of this to
// the object drawing, the placement setters and the scene lists.
#pragma once

#include <cstdint>
#include <vector>

#include "support/vec3.h"

struct Instance;
struct BoundingSphere;

constexpr float kShadowCandidateDistance = 80.0f;  // candidacy: closer than this
constexpr float kShadowReceiverDistance = 50.0f;   // a texture: not farther than this
constexpr int32_t kMaxShadowReceivers = 30;
constexpr float kShadowMinRadiusPerDistance = 0.04f;  // radius >= 4 % of the distance

// The instances near the camera, nearest first; rebuilt every frame. Non-owning.
extern std::vector<Instance*> ShadowCandidates;

struct ShadowState {
    bool shadowsRendered = false;  // object shadows were rendered in an earlier frame
    int32_t texturesRendered = 0;  // shadow textures rendered by the last update
};
ShadowState& GetShadowState();
// Empties the candidates, clears the state and forgets the texture pool (no GL call).
void ResetShadows();

// The up vector of a view along the light: +Z, unless the light runs (almost) straight up or
// down, where +Z would leave the view without a sideways direction; then +Y. Rendering and
// projecting a shadow texture use the same one, so their texels always agree.
Vec3 ShadowViewUp(const Vec3& lightUnit);

// The frame's shadow step (does nothing in the picking pass).
void UpdateShadows();
// Its steps: the candidate list, then the textures (only when shadows are possible).
void RebuildShadowCandidates();
void RenderObjectShadows();
// Renders one receiver's texture (its `shadowTexture` must be set) from the candidates that
// cast a shadow. Needs the off-screen target and the orthographic projection of
// RenderObjectShadows.
void RenderShadowTexture(Instance& receiver);

// The draw of an instance that has a shadow texture, the model-view matrix already holding
// the instance's transform: lit by light 1, then again by light 2 where the texture says it
// is covered.
void DrawShadowedInstance(Instance& instance);

// Whether the sphere (centre, radius) touches the light ray through `through`'s centre
// closely enough that one can shadow the other: the distance from the sphere's centre to
// the ray's line is at most the sum of the radii. `lightUnit` is the normalised light.
bool SphereNearLightRay(const BoundingSphere& through, const BoundingSphere& other,
                        const Vec3& lightUnit);
// The level's light direction normalised (a zero vector stays zero).
Vec3 ShadowLightUnit();

// Marks dirty the shadows an object affects, when it casts one: the terrain's shadow under
// its sphere, its own texture and those of the candidates whose spheres touch the light ray
// through its centre.
void InvalidateShadowsOf(Instance& instance);
// Hands the instance's texture back to the pool and forgets it among the candidates (before
// the instance is destroyed).
void ReleaseInstanceShadows(Instance& instance);

// The terrain textures redraw the object shadows they hold under a sphere through this hook
// (none until the terrain textures install one).
using TerrainShadowInvalidation = void (*)(const BoundingSphere& sphere);
void SetTerrainShadowInvalidation(TerrainShadowInvalidation invalidate);

// Connects the shadowed draw, the placement hook, the scene lists' delete hooks and the
// terrain's shadow invalidation.
void InstallShadows();

// Program end, with the GL context still current: deletes every shadow texture.
void DeleteShadowTextures();
