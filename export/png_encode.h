// PNG images for the glTF export, encoded in memory with libpng.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// 8 bits per channel; `channels` is 3 (RGB) or 4 (RGBA); `pixels` holds `height` rows of
// `width` * `channels` bytes, the first row being the top line of the picture. None when the
// size is not positive, `pixels` is too short or libpng fails. The export favours speed over
// size (zlib level 1): textures are small and a level has thousands of them.
std::optional<std::vector<uint8_t>> EncodePng(int32_t width, int32_t height, int channels,
                                              std::span<const uint8_t> pixels);
