// What the user chose in the Level Load Options dialog. Process-wide; the dialog sets it
// when confirmed, loading and decoding read it. Texture compression is chosen there too,
// but lives in GlCaps (useTexCompression) because a new GL context resets it.
#pragma once

#include <cstdint>

struct LoadOptions {
    int32_t MaxTexDim = 64;  // largest texture side after loading: 32, 64, 128 or 256
    bool loadBumpmaps = false;
    bool loadNonVisible = true;  // also build triggers, sounds, physics and occlusion objects
};

LoadOptions& GetLoadOptions();
void ResetLoadOptions();
