// A texture shared by the materials that use it: decoded and handed to GL only when first
// drawn. Destroying one deletes its GL texture (so it must happen with the level's GL context
// current, or after the context is gone only for textures never uploaded).
#pragma once

#include <cstdint>

struct Texture {
    Texture() = default;
    explicit Texture(bool hasAlpha) : alpha(hasAlpha ? 1 : 0) {}
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;
    virtual ~Texture();

    uint32_t reserved0 = 0;
    uint32_t reserved1 = 0;
    uint32_t glName = 0;  // 0 until uploaded
    uint8_t alpha = 0;    // has see-through texels
};

// Creates the GL texture of `texture` from width × height RGBA bytes (the caller keeps them),
// as UploadTextureImage does; without a current GL context glName stays 0.
void UploadTexture(Texture& texture, int32_t width, int32_t height, const uint8_t* rgba);
