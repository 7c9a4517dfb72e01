// The images of one texture entry for the glTF export: its colours with its see-through
// texels as alpha, and for a 16-bit bump texture its normal map in glTF's convention.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class PidFile;

// 8 bits per channel, rows from the top of the picture.
struct GltfImagePixels {
    int32_t width = 0;
    int32_t height = 0;
    int channels = 3;  // 3 (RGB) or 4 (RGBA)
    std::vector<uint8_t> bytes;
};

struct GltfTextureImages {
    GltfImagePixels colour;  // RGBA when some texel is see-through, else RGB
    bool hasAlpha = false;
    std::optional<GltfImagePixels> normal;  // only when asked for and the texels are 16-bit
};

// Decodes entry `k` as the renderer does (rows in stored order: the first row is the top of
// the image, which is where glTF's v = 0 lies, as GL's t = 0 lies on the first uploaded row).
// None, with the reason in `problem`, when the entry does not exist or cannot be decoded.
std::optional<GltfTextureImages> DecodeGltfTextureImages(const PidFile& pid, int32_t k,
                                                         bool withNormalMap, std::string* problem);

// The renderer's bump pass lights a texel with normal bytes (x, y, z) as
// -x * (direction of growing u) - y * (direction of growing v) + z * (face normal); a glTF
// normal map holds X along growing u and Y towards the top of the image, where v shrinks.
// So X = -x and Y = y: the red byte is mirrored, the others stay. RGBA in, RGB out.
std::vector<uint8_t> GltfNormalMapFromBumpNormals(const std::vector<uint8_t>& rgba);

// The PNG of every image, encoded on a few threads at once (a level has hundreds of textures
// and nothing else runs meanwhile); in the order of `images`, none where encoding failed.
std::vector<std::optional<std::vector<uint8_t>>> EncodeGltfImages(
    const std::vector<const GltfImagePixels*>& images);
