#include "levelfiles/texel_decode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// An RGBA image made of 32-bit texels with red in the low byte.
struct Image {
    int w, h;
    std::vector<uint8_t> bytes;
    Image(int width, int height, uint32_t fill) : w(width), h(height), bytes(4 * width * height) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                Set(x, y, fill);
    }
    void Set(int x, int y, uint32_t v) {
        uint8_t* p = &bytes[4 * (y * w + x)];
        for (int i = 0; i < 4; ++i)
            p[i] = static_cast<uint8_t>(v >> (8 * i));
    }
    uint32_t Get(int x, int y) const {
        const uint8_t* p = &bytes[4 * (y * w + x)];
        return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
    }
};

constexpr uint32_t kRed = 0xFF0000FF;
constexpr uint32_t kGreen = 0xFF00FF00;
constexpr uint32_t kBlue = 0xFFFF0000;
constexpr uint32_t kClear = 0x00332211;  // see-through, with a colour of its own

TEST(FillTransparentTexels, LastOpaqueTexelOfABlockInRowOrderWins) {
    Image img(4, 4, kClear);
    img.Set(3, 0, kGreen);
    img.Set(0, 3, kBlue);  // later in row order than (3, 0)
    FillTransparentTexels(img.bytes, img.w, img.h);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            const uint32_t v = img.Get(x, y);
            if (x == 3 && y == 0) {
                EXPECT_EQ(v, kGreen);
            } else if (x == 0 && y == 3) {
                EXPECT_EQ(v, kBlue);
            } else {
                EXPECT_EQ(v, kBlue & 0x00FFFFFF) << x << "," << y;
            }
        }
    }
}

TEST(FillTransparentTexels, TexelsOutsideWholeBlocksKeepTheirColour) {
    Image img(6, 5, kClear);
    img.Set(1, 1, kRed);
    img.Set(5, 0, kGreen);  // outside every whole block: never picked
    FillTransparentTexels(img.bytes, img.w, img.h);
    EXPECT_EQ(img.Get(0, 0), kRed & 0x00FFFFFF);
    EXPECT_EQ(img.Get(3, 3), kRed & 0x00FFFFFF);
    EXPECT_EQ(img.Get(4, 0), kClear);
    EXPECT_EQ(img.Get(4, 3), kClear);
    EXPECT_EQ(img.Get(0, 4), kClear);
    EXPECT_EQ(img.Get(5, 4), kClear);
    EXPECT_EQ(img.Get(5, 0), kGreen);
}

TEST(FillTransparentTexels, ColourSpreadsThroughTheCoarserLevels) {
    // 16 × 16: one opaque texel fills its own block at the first level, and the next level
    // carries it into every other block, which has no opaque texel of its own.
    Image img(16, 16, kClear);
    img.Set(13, 2, kGreen);
    FillTransparentTexels(img.bytes, img.w, img.h);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            if (x != 13 || y != 2) {
                EXPECT_EQ(img.Get(x, y), 0x0000FF00u) << x << "," << y;
            }
        }
    }

    // 8 × 8 has one level only (2 × 2 is too small to go on): empty blocks turn grey.
    Image small(8, 8, kClear);
    small.Set(0, 0, kRed);
    FillTransparentTexels(small.bytes, small.w, small.h);
    EXPECT_EQ(small.Get(1, 1), 0x000000FFu);
    EXPECT_EQ(small.Get(4, 0), 0x00808080u);
    EXPECT_EQ(small.Get(7, 7), 0x00808080u);
}

TEST(FillTransparentTexels, ImagesNarrowerThanABlockAreLeftAlone) {
    for (auto [w, h] : {std::pair{3, 8}, std::pair{8, 3}, std::pair{1, 1}}) {
        Image img(w, h, kClear);
        const auto before = img.bytes;
        FillTransparentTexels(img.bytes, w, h);
        EXPECT_EQ(img.bytes, before) << w << "x" << h;
    }
}

TEST(DecodeTexels, RejectsBuffersThatDoNotMatchTheSizes) {
    const std::vector<uint8_t> palette = {1, 2, 3, 0, 4, 5, 6, 0};
    std::vector<uint8_t> texels(4, 1);
    std::vector<uint8_t> rgba(16);
    std::vector<uint8_t> normals(16);
    EXPECT_TRUE(DecodeTexels(texels, 2, 2, 8, palette, 2, false, rgba, {}));
    EXPECT_EQ(rgba[0], 6);
    EXPECT_EQ(rgba[2], 4);
    EXPECT_FALSE(DecodeTexels(texels, 2, 2, 16, palette, 2, false, rgba, normals));  // short
    EXPECT_FALSE(DecodeTexels(texels, 2, 2, 8, palette, 3, false, rgba, {}));  // palette short
    std::vector<uint8_t> small(15);
    EXPECT_FALSE(DecodeTexels(texels, 2, 2, 8, palette, 2, false, small, {}));
    EXPECT_FALSE(DecodeTexels(texels, -2, 2, 8, palette, 2, false, rgba, {}));
    EXPECT_FALSE(DecodeTexels(texels, 2, 2, 4, palette, 2, false, rgba, {}));
}

TEST(TexelNormal, StraightUpAndTruncationTowardZero) {
    // Slope code 15 with azimuth code 16 is almost straight up: z just below 1.
    EXPECT_EQ(TexelNormal(16, 15), (std::array<uint8_t, 4>{133, 127, 254, 255}));
    EXPECT_EQ(TexelNormal(63, 15), (std::array<uint8_t, 4>{127, 121, 254, 255}));
}

}  // namespace
