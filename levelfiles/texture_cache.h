// The level's texture records: one colour Texture and at most one bump Texture per
// texture-index entry, shared by every material that uses the entry.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "levelfiles/texture.h"

struct ModelMaterial;

using TextureCache = std::map<int32_t, std::unique_ptr<Texture>>;
using BumpTextureCache = std::map<int32_t, std::unique_ptr<Texture>>;

// Process-wide caches. They are never destroyed at exit (bump textures live until the process
// ends, after the GL context is gone); ReleaseTextures empties the colour cache.
TextureCache& GetTextureCache();
BumpTextureCache& GetBumpTextureCache();

// The colour texture of a texture-index entry of GetPidFile(). On a miss a new Texture with
// this alpha flag is cached and the entry's width × height is added to gRawRGBATexMem (alpha)
// or gRawRGBTexMem; on a hit the cached texture is returned unchanged. `name` is not used.
Texture* TextureFor(int32_t entryIndex, bool alpha, const char* name);

// The bump texture of an entry, created (alpha off, not uploaded) on a miss.
Texture* BumpTextureFor(int32_t entryIndex);

// Decodes and uploads the textures of a textured material whose texture is not uploaded yet
// (both the normal map and the colour texture for a bumped one, from one read of the texels).
// Needs a current GL context. When the entry's texels cannot be decoded, the material is made
// untextured (and unbumped) so it is drawn in its colour and not retried every frame.
void LoadMaterialTextures(ModelMaterial& material);

// The same for callers that hold the parts of a material rather than a ModelMaterial.
// Returns false (and uploads nothing) when the entry's texels cannot be decoded.
bool LoadEntryTextures(int32_t pidIndex, Texture* texture, Texture* bumpTexture);

// Destroys every cached colour texture and empties the cache (level unload).
void ReleaseTextures();

// For tests: empties both caches.
void ResetTextureCaches();
