/*
 * Hands out one shared colour texture and one bump texture per index entry and uploads their
 * pixels on demand. Lookups only create empty records; a material's first load decodes the entry
 * once and fills both. A GL name of 0 marks a record as not uploaded, and that test keeps later
 * loads from repeating the work.
 */
#include "levelfiles/texture_cache.h"

#include <array>

#include "levelfiles/model.h"
#include "levelfiles/pid_file.h"
#include "levelfiles/stat_counters.h"

namespace {

// A flat normal (0, 0, 1) in the byte encoding of the normal maps: what a bump texture holds
// when its entry's texels are 8-bit and carry no normals, so the bump pass changes nothing.
constexpr std::array<uint8_t, 4> kFlatNormal = {127, 127, 255, 255};

}  // namespace

TextureCache& GetTextureCache() {
    static TextureCache* cache = new TextureCache;
    return *cache;
}

BumpTextureCache& GetBumpTextureCache() {
    static BumpTextureCache* cache = new BumpTextureCache;
    return *cache;
}

Texture* TextureFor(int32_t entryIndex, bool alpha, const char* /*name*/) {
    TextureCache& cache = GetTextureCache();
    auto it = cache.find(entryIndex);
    if (it != cache.end())
        return it->second.get();

    auto texture = std::make_unique<Texture>(alpha);
    const PidFile& pid = GetPidFile();
    // An index outside the table still gets a cached Texture, but adds nothing to the memory
    // counters.
    if (entryIndex >= 0 && static_cast<size_t>(entryIndex) < pid.entries.size()) {
        const PidEntry& e = pid.entries[entryIndex];
        // The counters are i32 like the game's; wrap rather than overflow on absurd sizes.
        const uint32_t texels = static_cast<uint32_t>(e.width) * static_cast<uint32_t>(e.height);
        StatCounter& counter = alpha ? gRawRGBATexMem : gRawRGBTexMem;
        counter.value = static_cast<int32_t>(static_cast<uint32_t>(counter.value) + texels);
    }
    // The plain pointer is taken before the move, which leaves `texture` empty.
    Texture* result = texture.get();
    cache.emplace(entryIndex, std::move(texture));
    return result;
}

Texture* BumpTextureFor(int32_t entryIndex) {
    BumpTextureCache& cache = GetBumpTextureCache();
    // Indexing inserts a null pointer on a miss, which the next test replaces with a new record.
    auto& slot = cache[entryIndex];
    if (!slot)
        slot = std::make_unique<Texture>(false);
    return slot.get();
}

bool LoadEntryTextures(int32_t pidIndex, Texture* texture, Texture* bumpTexture) {
    // No texture, or one already uploaded, counts as success; the bump texture is then not looked
    // at.
    if (!texture || texture->glName != 0)
        return true;
    auto pixels = GetPidFile().LoadTexturePixels(pidIndex, bumpTexture != nullptr);
    if (!pixels)
        return false;
    if (bumpTexture) {
        // One flat normal per pixel gives the bump texture the same size as the colour texture.
        if (pixels->normals.empty()) {
            const size_t count = pixels->rgba.size() / 4;
            pixels->normals.reserve(4 * count);
            for (size_t i = 0; i < count; ++i) {
                pixels->normals.insert(pixels->normals.end(), kFlatNormal.begin(),
                                       kFlatNormal.end());
            }
        }
        // Bump textures outlive ReleaseTextures, so after a level change this one may already be
        // uploaded while the colour texture is new.
        if (bumpTexture->glName == 0) {
            UploadTexture(*bumpTexture, pixels->width, pixels->height, pixels->normals.data());
        }
    }
    UploadTexture(*texture, pixels->width, pixels->height, pixels->rgba.data());
    return true;
}

void LoadMaterialTextures(ModelMaterial& material) {
    if (!material.textured || !material.texture || material.texture->glName != 0)
        return;
    // A material that isn't bumped passes null, so no normals are asked for.
    Texture* bump = material.bumped ? material.bumpTexture : nullptr;
    if (!LoadEntryTextures(material.pidIndex, material.texture, bump)) {
        material.textured = 0;
        material.bumped = 0;
    }
}

void ReleaseTextures() {
    // Pointers handed out by TextureFor dangle after this, so materials that hold them must not be
    // used again.
    GetTextureCache().clear();
}

void ResetTextureCaches() {
    GetTextureCache().clear();
    GetBumpTextureCache().clear();
}
