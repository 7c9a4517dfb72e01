/*
 * Checks 8-bit bitmaps byte by byte, and the height maps worked out from bump codes. The bitmap
 * tests write into a scratch directory of their own, read the file back and compare fixed offsets:
 * 54 bytes of headers, 1024 bytes of colour table, then the pixel rows from byte 1078. One test
 * has Pillow decode a file, as a check that does not share the writer's view of the format. The
 * height tests work in memory on two bytes per pixel, slope before azimuth.
 */
#include "export/bmp_writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <numeric>

#include "export/bump_height_map.h"
#include "export_test_util.h"

// Counting starts at 1 so that a pixel differs from the zero padding; past 255 the values wrap to
// 0.
static std::vector<uint8_t> Ramp(size_t n) {
    std::vector<uint8_t> v(n);
    std::iota(v.begin(), v.end(), uint8_t{1});
    return v;
}

TEST(Bmp, HeaderLayoutIsExact) {
    ScratchDir dir;
    ASSERT_TRUE(WriteGreyBmp(dir.Path("g.bmp"), 5, 3, Ramp(15)));
    std::vector<uint8_t> b = ReadFileBytes(dir.Path("g.bmp"));
    ASSERT_EQ(b.size(), 1078u + 8 * 3);
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[1], 'M');
    const std::pair<size_t, uint32_t> words[] = {{2, 1078 + 24}, {6, 0},     {10, 1078}, {14, 40},
                                                 {18, 5},        {22, 3},    {30, 0},    {34, 24},
                                                 {38, 2834},     {42, 2834}, {46, 256},  {50, 256}};
    for (auto [at, value] : words)
        EXPECT_EQ(U32At(b, at), value) << "offset " << at;
    EXPECT_EQ(U16At(b, 26), 1);
    EXPECT_EQ(U16At(b, 28), 8);
    for (int i = 0; i < 256; ++i) {
        // Equal blue, green and red with a zero fourth byte: index 1 must read as 0x00010101.
        EXPECT_EQ(U32At(b, 54 + 4 * i), uint32_t(i) | uint32_t(i) << 8 | uint32_t(i) << 16) << i;
    }
}

TEST(Bmp, RowsArePaddedToFourAndStoredInTextureOrder) {
    struct Case {
        int32_t width;
        size_t rowBytes;
    };
    // The widths need 3, 0, 3 and 1 bytes of padding; 4 shows that a full row gains none.
    for (Case c : {Case{5, 8}, Case{4, 4}, Case{1, 4}, Case{7, 8}}) {
        ScratchDir dir;
        const int32_t h = 2;
        std::vector<uint8_t> pixels = Ramp(c.width * h);
        ASSERT_TRUE(WriteGreyBmp(dir.Path("p.bmp"), c.width, h, pixels));
        std::vector<uint8_t> b = ReadFileBytes(dir.Path("p.bmp"));
        ASSERT_EQ(b.size(), 1078 + c.rowBytes * h) << c.width;
        for (int32_t y = 0; y < h; ++y) {
            for (size_t x = 0; x < c.rowBytes; ++x) {
                uint8_t expected = x < size_t(c.width) ? pixels[y * c.width + x] : 0;
                EXPECT_EQ(b[1078 + y * c.rowBytes + x], expected)
                    << c.width << " " << y << " " << x;
            }
        }
    }
}

TEST(Bmp, PaletteBitmapCopiesColoursAsStoredAndZeroFillsTheRest) {
    ScratchDir dir;
    const std::vector<uint8_t> palette = {10, 20, 30, 40, 50, 60, 70, 80};  // two colours
    ASSERT_TRUE(WritePaletteBmp(dir.Path("c.bmp"), 2, 1, std::vector<uint8_t>{1, 0}, palette, 2));
    std::vector<uint8_t> b = ReadFileBytes(dir.Path("c.bmp"));
    // The count covers only the two colours given, although the table keeps its full 1024 bytes so
    // that the pixels still start at 1078.
    EXPECT_EQ(U32At(b, 50), 2u);
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 54, b.begin() + 62), palette);
    for (size_t i = 62; i < 1078; ++i)
        ASSERT_EQ(b[i], 0) << i;
}

TEST(Bmp, OversizedOrShortPaletteStillGivesAValidBitmap) {
    ScratchDir dir;
    std::vector<uint8_t> big(300 * 4, 0xAB);
    // A table of 300 colours would push the pixels past byte 1078, so it is cut to 256.
    ASSERT_TRUE(WritePaletteBmp(dir.Path("big.bmp"), 1, 1, std::vector<uint8_t>{255}, big, 300));
    std::vector<uint8_t> b = ReadFileBytes(dir.Path("big.bmp"));
    ASSERT_EQ(b.size(), 1078u + 4);
    EXPECT_EQ(U32At(b, 10), 1078u);
    EXPECT_EQ(U32At(b, 50), 256u);  // important colours never above 256
    EXPECT_EQ(b[1077], 0xAB);       // the 256th colour is there
    EXPECT_EQ(b[1078], 255);

    // A count larger than the buffer holds reads only what is there.
    std::vector<uint8_t> two = {1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_TRUE(WritePaletteBmp(dir.Path("short.bmp"), 1, 1, std::vector<uint8_t>{7}, two, 64));
    b = ReadFileBytes(dir.Path("short.bmp"));
    // Eight bytes hold two colours, so the 64 asked for shrink to 2 and byte 62, the first after
    // them, is zero.
    EXPECT_EQ(U32At(b, 50), 2u);
    EXPECT_EQ(b[62], 0);
}

TEST(Bmp, FailuresPrintTheMessageAndLeaveNoFile) {
    ScratchDir dir;
    WriteFileBytes(dir.Path("ro.bmp"), {9});
    ::chmod(dir.Path("ro.bmp").c_str(), 0444);
    // One path lacks its directory, the other is write-protected, which stops only a user without
    // root rights.
    for (const std::string& path : {dir.Path("missing/x.bmp"), dir.Path("ro.bmp")}) {
        testing::internal::CaptureStdout();
        EXPECT_FALSE(WriteGreyBmp(path, 2, 2, Ramp(4)));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nFailure opening file!") << path;
    }
    // The old byte must survive, so a refused file may not be truncated first.
    EXPECT_EQ(ReadFileBytes(dir.Path("ro.bmp")), std::vector<uint8_t>{9});
    // Sizes that make no bitmap are refused without touching the disk.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(WriteGreyBmp(dir.Path("zero.bmp"), 0, 4, Ramp(4)));
    EXPECT_FALSE(WriteGreyBmp(dir.Path("short.bmp"), 4, 4, Ramp(15)));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(dir.Files(), std::vector<std::string>{"ro.bmp"});
}

TEST(Bmp, ImageMagickReadsThePixelsBack) {
    ScratchDir dir;
    // 5 wide so the padding is exercised; the palette gives each index a distinct colour.
    std::vector<uint8_t> palette;
    for (int i = 0; i < 4; ++i) {
        // Stored as blue, green, red: index 2 is 20, 102, 202 and must come back from Pillow as
        // 202,102,20.
        palette.insert(palette.end(), {uint8_t(10 * i), uint8_t(100 + i), uint8_t(200 + i), 0});
    }
    std::vector<uint8_t> pixels = {0, 1, 2, 3, 0, 3, 2, 1, 0, 1};
    ASSERT_TRUE(WritePaletteBmp(dir.Path("c.bmp"), 5, 2, pixels, palette, 4));
    std::optional<std::string> out = RunCommand(
        "/usr/bin/python3 -c \"from PIL import Image; im=Image.open('" + dir.Path("c.bmp") +
        "').convert('RGB'); print(im.size, ' '.join('%d,%d,%d' % im.getpixel((x,y))"
        " for y in range(im.size[1]) for x in range(im.size[0])))\"");
    if (!out)
        GTEST_SKIP() << "Pillow is not available";
    // The first stored row is the bottom line of the picture.
    std::string expected = "(5, 2)";
    for (int y = 1; y >= 0; --y) {
        for (int x = 0; x < 5; ++x) {
            int i = pixels[y * 5 + x];
            expected += " " + std::to_string(200 + i) + "," + std::to_string(100 + i) + "," +
                        std::to_string(10 * i);
        }
    }
    EXPECT_EQ(*out, expected + "\n");
}

TEST(BumpHeightMap, ZeroCodesFollowTheMeanOfAboveAndLeft) {
    // b = 240, theta = 0: v = (above - 120 + left) / 2, starting from 128, clamped at 0.
    std::vector<uint8_t> pairs(2 * 3 * 2, 0);
    // First row: (128 - 120 + 128) / 2 = 68, then (128 - 120 + 68) / 2 = 38, then 23. Second row:
    // (68 - 120 + 128) / 2 = 38, and the next is (38 - 120 + 38) / 2 = -22, stored as 0.
    std::vector<uint8_t> h = BumpHeightMap(3, 2, pairs);
    EXPECT_EQ(h, (std::vector<uint8_t>{68, 38, 23, 38, 0, 0}));
}

TEST(BumpHeightMap, SlopeAndAzimuthShiftTheHeights) {
    // Slope byte 240 makes b = 0: every height is the plain mean, 128.
    std::vector<uint8_t> flat;
    for (int i = 0; i < 4; ++i)
        flat.insert(flat.end(), {240, 37});
    EXPECT_EQ(BumpHeightMap(2, 2, flat), (std::vector<uint8_t>(4, 128)));

    // Azimuth byte 64 is a quarter turn: the slope adds to the x part, so heights climb
    // (and clamp at 255 on the second row).
    std::vector<uint8_t> climb;
    for (int i = 0; i < 6; ++i)
        climb.insert(climb.end(), {0, 64});
    // (128 + 120 + 128) / 2 = 188, then 218 and 233; in the second row (218 + 120 + 218) / 2 = 278
    // is cut to 255.
    std::vector<uint8_t> h = BumpHeightMap(3, 2, climb);
    ASSERT_EQ(h.size(), 6u);
    EXPECT_EQ(h[0], 188);
    EXPECT_EQ(h[1], 218);
    EXPECT_EQ(h[2], 233);
    EXPECT_EQ(h[3], 218);  // first column: above 188, left 128
    EXPECT_EQ(h[4], 255);
    EXPECT_EQ(h[5], 255);
}

TEST(BumpHeightMap, TooFewCodesGiveNoImage) {
    // 4 x 4 pixels need 32 bytes of codes, so 31 is one short.
    EXPECT_TRUE(BumpHeightMap(4, 4, std::vector<uint8_t>(31)).empty());
    EXPECT_TRUE(BumpHeightMap(0, 4, {}).empty());
}
