// Rendering into a texture through the off-screen target: aim the viewport at the texture's
// size, draw, then copy the pixels at (0, 0) of the target into the texture.
//
// Any texture record with `width`, `height` and `glName` can be the target (the terrain's
// baked textures, the object shadow textures). Needs a current GL context with the target
// bound (BeginOffscreen).
#pragma once

#include <cstdint>

// Viewport (0, 0, width, height); the texture is remembered for CopyTargetToTexture.
void SetTargetTexture(uint32_t glName, int32_t width, int32_t height);

template <class TextureRecord>
void SetTargetTexture(const TextureRecord& texture) {
    SetTargetTexture(texture.glName, texture.width, texture.height);
}

// Binds the remembered texture and copies the viewport-sized image at (0, 0) of the target
// into it (level 0, offset (0, 0)). Does nothing when no texture was set.
void CopyTargetToTexture();

// The remembered target texture (0 for none) and its size.
uint32_t TargetTextureName();
// Forgets the remembered texture (tests start clean).
void ResetOffscreenCopy();
