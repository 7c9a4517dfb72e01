// The colour targets a frame's ground-texture bakes are drawn into, one target a bake, so
// that their copies into the textures are made together once the frame's bakes are done.
//
// Copying a bake out of the off-screen target makes the driver finish drawing it first; with
// a software rasterizer that is a wait for its threads every bake, which costs more than the
// drawing. A bake drawn into a target of its own leaves the earlier ones in flight, and the
// copies at the end wait once. Each target is a texture's size with RGBA8 colour, as the
// off-screen target, and the bake draws into it at the same place with the same viewport, so
// the texels that reach the textures are the same.
#pragma once

#include <cstdint>

struct TerrainTexture;

// As many targets as a frame may bake by count; past them the drawn ones are copied before
// the next bake takes the first again.
constexpr int32_t kTerrainBakeTargets = 12;

// Directs drawing into a free target for a bake into `texture` (copying the drawn ones into
// their textures first when none is free) and sets the viewport to the texture's size.
// False, with nothing changed, when the driver has no framebuffer objects or a target of
// that size cannot be made: the bake then draws into the off-screen target and copies at
// once.
bool BeginTerrainBakeTarget(const TerrainTexture& texture);
// After the bake's drawing: back to the framebuffer bound before, with the texture bound as
// the copy would have left it.
void EndTerrainBakeTarget();
// Copies every drawn target into its texture, in the order they were drawn (a texture
// baked twice ends with its later bake), and leaves the framebuffer binding as it was.
void CopyTerrainBakeTargets();
// Drawn targets whose copy has not been made yet.
int32_t TerrainBakeCopiesWaiting();

// With the context current: deletes the targets' GL objects (program end, the pool's
// deletion). Reset forgets them without a GL call (tests whose context is gone).
void DeleteTerrainBakeTargets();
void ResetTerrainBakeTargets();
