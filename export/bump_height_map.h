// Turns a bump texture's slope/azimuth codes into an 8-bit height image.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

// `pairs` holds two bytes per texel in row order: the slope byte and the azimuth byte.
// Each height is the mean of the height above it minus the slope's y part and the height to
// its left plus the slope's x part; the first row and column start from 128. Returns
// width * height bytes, or an empty image when `pairs` is too short for the size given.
std::vector<uint8_t> BumpHeightMap(int32_t width, int32_t height, std::span<const uint8_t> pairs);
