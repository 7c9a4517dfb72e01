// The baked ground textures and the pool that recycles them. Every texture ever made stays
// in the pool's list for the whole run (their GL names are deleted at program end); a free
// stack hands released ones out again, so nothing is deleted while flying about.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

constexpr int32_t kTerrainTextureSize = 256;

struct TerrainTexture {
    int32_t width = kTerrainTextureSize;
    int32_t height = kTerrainTextureSize;
    uint32_t glName = 0;
};

struct TerrainTexturePool {
    std::vector<std::unique_ptr<TerrainTexture>> all;  // owned
    std::vector<TerrainTexture*> free;                 // a stack of released ones
};

TerrainTexturePool& GetTerrainTexturePool();

// Pops a free texture or makes a new one: 256 x 256, 5-5-5 RGB, no initial contents, clamped
// to its edge in s and t, linear filtering, no mipmaps. Needs a current GL context.
TerrainTexture* AcquireTerrainTexture();
// Pushes the texture back onto the free stack (null is ignored; nothing is deleted).
void ReleaseTerrainTexture(TerrainTexture* texture);

// Program end, with the context still current: deletes every texture's GL name and empties
// the pool.
void DeleteTerrainTexturePool();
// Forgets every texture without any GL call (tests whose context is already gone).
void ResetTerrainTexturePool();
