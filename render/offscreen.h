// The off-screen target that terrain and shadow textures are rendered into: the program's
// PBuffer (a framebuffer object) when the driver offers one, otherwise the window's back
// buffer before the frame is cleared. Set up once per level load by InitTerrain.
#pragma once

#include <cstdint>

struct OffscreenState {
    bool usePBuffer = false;
    bool shadowsPossible = false;  // the window's framebuffer has 8 alpha bits
    bool glContext = false;        // the load found a current GL context
    int32_t savedViewport[4] = {0, 0, 0, 0};
};

OffscreenState& GetOffscreenState();
void ResetOffscreenState();

// Logs its banner, creates the PBuffer when framebuffer objects exist (creation failures end
// the process), else logs why the back buffer is used; logs the window's framebuffer bit
// counts and shows the "NOTE" box when it lacks 8 alpha bits. Without a current GL context
// (a headless load) only the banner and one line are logged and both flags stay clear.
void InitPBuffer();

// Bracket off-screen drawing: switch to the target and save the viewport; restore both.
void BeginOffscreen();
void EndOffscreen();

// Rendering into a texture through the off-screen target: aim the viewport at the texture's
// size, draw, then copy the pixels at (0, 0) of the target into the texture.
//
// Any texture record with `width`, `height` and `glName` can be the target (the terrain's
// baked textures, the object shadow textures). Needs a current GL context with the target
// bound (BeginOffscreen).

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

// Saves the projection and model-view matrices without pushing them (the projection stack
// is only two deep on some drivers), and loads them back.
struct SavedMatrices {
    float projection[16];
    float modelView[16];
};
SavedMatrices SaveMatrices();
void RestoreMatrices(const SavedMatrices& saved);
// Forgets the remembered texture (tests start clean).
void ResetOffscreenCopy();
