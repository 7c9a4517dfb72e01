/*
 * Sums slope codes into heights in a single pass from the top left, so each texel needs just the
 * row above and its left neighbour.
 */
#include "export/bump_height_map.h"

#include <cmath>

std::vector<uint8_t> BumpHeightMap(int32_t width, int32_t height, std::span<const uint8_t> pairs) {
    if (width <= 0 || height <= 0)
        return {};
    const size_t w = static_cast<size_t>(width);
    const size_t h = static_cast<size_t>(height);
    // Dividing avoids overflow in w * h * 2: 15 bytes for 4 x 2 give 15 / 2 / 4 = 1, too few rows.
    if (pairs.size() / 2 / w < h)
        return {};

    std::vector<uint8_t> heights(w * h);
    std::vector<double> above(w, 128.0);
    for (size_t y = 0; y < h; ++y) {
        double left = 128.0;
        for (size_t x = 0; x < w; ++x) {
            size_t i = y * w + x;
            double b = 240.0 - pairs[2 * i];
            double theta = pairs[2 * i + 1] * 0.024639942381090196;
            double v =
                (above[x] - 0.5 * b * std::cos(theta) + (0.5 * b * std::sin(theta) + left)) * 0.5;
            // Neighbours build on the unrounded, unclamped value.
            left = v;
            above[x] = v;
            // Truncate toward zero, then clamp: anything below 1 (negatives too) becomes 0.
            heights[i] = v >= 255.0 ? 255 : v <= 0.0 ? 0 : static_cast<uint8_t>(v);
        }
    }
    return heights;
}
