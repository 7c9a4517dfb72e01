// Creating and deleting GL textures from RGBA images, the way every texture of a level is
// handed to the driver.
#pragma once

#include <cstdint>

// Creates a GL texture from width × height RGBA bytes (the caller keeps them) and returns its
// name: a software-built mipmap chain for images with alpha or sides that are not powers of
// two or when the driver cannot generate mipmaps; otherwise 16-bit RGB (or compressed RGB)
// with driver-generated mipmaps. Reads GetGlCaps(). Without a current GL context nothing is
// created and the answer is 0.
uint32_t UploadTextureImage(bool hasAlpha, int32_t width, int32_t height, const uint8_t* rgba);

// Whether UploadTextureImage keeps such an image as RGB alone (16-bit or compressed): every
// texel of the texture then reads alpha 1, whatever the image's alpha bytes. Reads GetGlCaps().
bool UploadKeepsNoAlpha(bool hasAlpha, int32_t width, int32_t height);

// Whether a GL context is current on this thread (without one every GL call does nothing).
// A context still being made on another thread is waited for and made current first.
bool GlContextCurrent();

// A GL context being made on another thread while this one gets on with other work (the
// headless tool reads the level's files meanwhile): `finish` waits for it and makes it
// current on the calling thread. The first GlContextCurrent() calls it, once; null: none.
using PendingGlContext = bool (*)();
void SetPendingGlContext(PendingGlContext finish);

// Deletes a texture made by UploadTextureImage (0 is ignored).
void DeleteTextureImage(uint32_t glName);

// True when exactly one of bits 0-30 of |side| is set.
bool IsPowerOfTwoSide(int32_t side);
