// Turning stored texels into RGBA pixels and normal maps, and filling the colour of
// see-through texels. Pure functions on memory: PidFile reads the rows, these decode them.
#pragma once

#include <array>
#include <cstdint>
#include <span>

// The normal-map bytes (red, green, blue, alpha) of a 16-bit texel's azimuth code (0-63)
// and slope code (0-15).
std::array<uint8_t, 4> TexelNormal(uint32_t azimuthCode, uint32_t slopeCode);

// Decodes `height` rows of `width` texels that lie back to back in `texels` (1 byte per texel
// for 8 bits, 2 little-endian bytes for 16). `palette` holds `paletteSize` colours of 4 bytes
// (blue, green, red, unused). Writes 4·width·height bytes to `rgba` and, when `normals` is not
// empty and the texels are 16-bit, as many to `normals`. With `transparent` set, index 0
// gets alpha 0 (the colours of such texels are then filled by FillTransparentTexels).
// False, with the outputs unspecified, when the sizes do not match or a texel names a colour
// beyond `paletteSize`.
bool DecodeTexels(std::span<const uint8_t> texels, int32_t width, int32_t height,
                  int32_t bitsPerPixel, std::span<const uint8_t> palette, int32_t paletteSize,
                  bool transparent, std::span<uint8_t> rgba, std::span<uint8_t> normals);

// Gives every see-through texel (alpha 0) of a width × height RGBA image the colour of a
// nearby opaque texel, keeping its alpha 0, so filtering and mipmaps pull no stray colour
// into visible edges. Works on a pyramid of 4 × 4 blocks; texels outside whole blocks keep
// their colour, and a fully see-through block becomes grey 0x80.
void FillTransparentTexels(std::span<uint8_t> rgba, int32_t width, int32_t height);
