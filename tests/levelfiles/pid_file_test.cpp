/*
 * Builds small .pid and .swp pairs with PidBuilder and checks what PidFile makes of them: the
 * index of entries and palettes, the search for a reduced copy, and the texels decoded to RGBA and
 * normals. Tests that decode go through LoadBuilt, which loads the index first and then opens the
 * .swp that holds the texel data. Tests of the index alone hand the bytes to LoadFromBytes and
 * need no .swp. Damaged input must give a false result, and a failed load must leave the index
 * empty. The last test covers the process-wide PidFile, whose settings outlive a single test
 * unless it is reset.
 */
#include "levelfiles/pid_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fixtures/pid_builder.h"
#include "support/byte_reader.h"

namespace {

namespace fs = std::filesystem;

class PidFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep runs apart, so tests started in parallel do not
        // write to or remove one another's files.
        dir_ = fs::temp_directory_path() /
               ("grell_pid_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string Path(const char* name) const { return (dir_ / name).string(); }

    // Writes the builder's files and loads them into `pid` with the .swp open.
    void LoadBuilt(const PidBuilder& b, PidFile& pid) {
        // A failed ASSERT returns from this helper only, not from the test that called it. Callers
        // therefore still assert on what they load before they read from it.
        ASSERT_TRUE(b.Write(Path("t.pid"), Path("t.swp")));
        ASSERT_TRUE(pid.Load(Path("t.pid")));
        ASSERT_TRUE(pid.OpenSwp(Path("t.swp")));
    }

    fs::path dir_;
};

using Rgba = std::array<uint8_t, 4>;

Rgba PixelAt(const TexturePixels& px, int x, int y) {
    // Decoded pixels are packed with no row padding, so the index uses the width and not the
    // entry's rowStride: in a 3-wide image, (0, 1) starts at byte 4 * 3 = 12. The index is not
    // range-checked.
    const size_t i = 4 * (static_cast<size_t>(y) * px.width + x);
    return {px.rgba[i], px.rgba[i + 1], px.rgba[i + 2], px.rgba[i + 3]};
}

// Call it only when normals were produced. The vector is empty for 8-bit texels or when normals
// are switched off, and indexing it would then read out of bounds.
Rgba NormalAt(const TexturePixels& px, int x, int y) {
    const size_t i = 4 * (static_cast<size_t>(y) * px.width + x);
    return {px.normals[i], px.normals[i + 1], px.normals[i + 2], px.normals[i + 3]};
}

TEST_F(PidFileTest, LoadReadsEntriesPalettesAndTheExtraPalette) {
    PidBuilder b;
    b.AddPalette({{10, 20, 30}, {40, 50, 60}});
    b.AddPalette({{1, 2, 3}});
    // Arguments are identifier, width, height, bits per texel, palette and an optional size tag. A
    // tag of 0 marks the full-size entry.
    PidEntry e = PidBuilder::Entry(0xAAAA, 4, 2, 8, 1);
    e.transparent = 1;
    e.textureFlags = kOcclusionTextureFlag;
    // The last argument is padding per row: 4 texels and 3 padding bytes give the rowStride of 7
    // expected below.
    b.AddEntry(e, std::vector<uint16_t>(8, 0), 3);
    b.AddEntry(PidBuilder::Entry(0xAAAA, 2, 1, 8, 1, 2), {0, 0});  // reduced copy
    b.AddEntry(PidBuilder::Entry(0xBBBB, 1, 1, 16, -1), {0});
    b.AddEntry(PidBuilder::Entry(0xBBBB, 1, 1, 8, 0), {0});  // later full-size entry wins

    PidFile pid;
    LoadBuilt(b, pid);
    ASSERT_EQ(pid.entries.size(), 4u);
    const PidEntry& first = pid.entries[0];
    EXPECT_EQ(first.dataOffset, 0u);
    EXPECT_EQ(first.width, 4);
    EXPECT_EQ(first.height, 2);
    EXPECT_EQ(first.rowStride, 7);
    EXPECT_EQ(first.bitsPerPixel, 8);
    EXPECT_EQ(first.transparent, 1u);
    EXPECT_EQ(first.textureFlags, kOcclusionTextureFlag);
    EXPECT_EQ(first.palette, 1);
    EXPECT_EQ(first.textureId, 0xAAAAu);
    EXPECT_EQ(pid.entries[1].sizeTag, 2u);
    // The first entry takes two rows of 7 bytes, padding included, so the second starts at 14.
    EXPECT_EQ(pid.entries[1].dataOffset, 14u);
    EXPECT_EQ(pid.entries[2].palette, -1);

    EXPECT_EQ(pid.idMap.size(), 2u);
    // Entry 1 has the same identifier but a size tag, so it does not replace entry 0 in the map.
    // For 0xBBBB both entries are full-size, and the later one takes the place.
    EXPECT_EQ(pid.idMap.at(0xAAAA), 0);
    EXPECT_EQ(pid.idMap.at(0xBBBB), 3);

    ASSERT_EQ(pid.palettes.size(), 3u);
    // Two palettes come from the file. Loading appends a third with 256 colours, so an 8-bit texel
    // can never index past it.
    EXPECT_EQ(pid.paletteSizes, (std::vector<int32_t>{2, 1, 256}));
    // Colours are added as red, green, blue but held as blue, green, red and a fourth byte: {10,
    // 20, 30} becomes 30, 20, 10, 0x77.
    EXPECT_EQ(pid.palettes[0], (std::vector<uint8_t>{30, 20, 10, 0x77, 60, 50, 40, 0x77}));
    ASSERT_EQ(pid.palettes[2].size(), 1024u);
    for (size_t i = 0; i < 1024; i += 4) {
        ASSERT_EQ(pid.palettes[2][i], 210);
        ASSERT_EQ(pid.palettes[2][i + 1], 255);
        ASSERT_EQ(pid.palettes[2][i + 2], 0);
        ASSERT_EQ(pid.palettes[2][i + 3], 0);
    }
    // The extra palette sits right after the file's own, so its index equals the number of
    // palettes in the file. Entries with palette -1 are decoded through it.
    EXPECT_EQ(pid.ExtraPaletteIndex(), 2);

    // Clear also closes the .swp, so decoding needs both Load and OpenSwp again afterwards.
    pid.Clear();
    EXPECT_TRUE(pid.entries.empty());
    EXPECT_TRUE(pid.palettes.empty());
    EXPECT_TRUE(pid.paletteSizes.empty());
    EXPECT_TRUE(pid.idMap.empty());
    EXPECT_FALSE(pid.swp);
}

TEST_F(PidFileTest, LoadFailsOnMissingFileAndWrongVersion) {
    PidFile pid;
    EXPECT_FALSE(pid.Load(Path("missing.pid")));

    PidBuilder b;
    b.AddEntry(PidBuilder::Entry(1, 1, 1, 8, -1), {0});
    // The rest of the file stays valid, so the version alone causes the refusal.
    b.version = 305;
    ASSERT_TRUE(b.Write(Path("v.pid"), Path("v.swp")));
    EXPECT_FALSE(pid.Load(Path("v.pid")));
    EXPECT_TRUE(pid.entries.empty());
}

TEST_F(PidFileTest, EveryTruncationFailsAndLeavesTheIndexEmpty) {
    PidBuilder b;
    b.AddPalette({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
    // A palette without colours is legal in the index. Only decoding a texel through it fails.
    b.AddPalette({});
    b.AddEntry(PidBuilder::Entry(7, 2, 2, 8, 0), {0, 1, 2, 0});
    b.AddEntry(PidBuilder::Entry(8, 2, 2, 8, 1), {0, 0, 0, 0});
    const std::vector<uint8_t> bytes = b.PidBytes();

    PidFile pid;
    // The uncut bytes must load first, otherwise the failures below would prove nothing about the
    // cuts.
    ASSERT_TRUE(pid.LoadFromBytes(bytes, "whole"));
    ASSERT_EQ(pid.entries.size(), 2u);
    // Cuts run from an empty file to one byte short. The same PidFile is reused, so the first cut
    // also shows that the two entries of the good load are dropped when a later load fails.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        const std::vector<uint8_t> part(bytes.begin(), bytes.begin() + cut);
        ASSERT_FALSE(pid.LoadFromBytes(part, "cut")) << "cut at " << cut;
        ASSERT_TRUE(pid.entries.empty()) << "cut at " << cut;
        ASSERT_TRUE(pid.palettes.empty()) << "cut at " << cut;
        ASSERT_TRUE(pid.idMap.empty()) << "cut at " << cut;
    }
    // A failed load leaves nothing behind that spoils the next one.
    EXPECT_TRUE(pid.LoadFromBytes(bytes, "whole again"));
    EXPECT_EQ(pid.entries.size(), 2u);
}

TEST_F(PidFileTest, HeaderCountsAndOffsetsBeyondTheFileFail) {
    PidBuilder b;
    b.AddPalette({{1, 2, 3}});
    b.AddEntry(PidBuilder::Entry(7, 2, 2, 8, 0), {0, 0, 0, 0});
    const std::vector<uint8_t> good = b.PidBytes();
    // Position of the colour count of the first palette, the only one in this file.
    const size_t paletteColourCount = kPidPaletteStart + 4;
    // Each case overwrites one 32-bit field of a valid file. The values near 2^32 catch size
    // checks done in 32 bits: 0x80000000 times an even record size wraps to 0 and would look as if
    // it fitted. 0xFFFFFFFF read as a signed count is -1.
    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
    } cases[] = {
        {"entry offset past the end", 8, 0xFFFFFFF0u},
        {"entry count larger than the data", 12, 2},
        {"entry count near 2^32", 12, 0xFFFFFFFFu},
        {"palette count larger than the data", 20, 1000},
        {"palette count near 2^32", 20, 0x80000000u},
        {"palette colour count larger than the data", paletteColourCount, 100},
        {"palette colour count negative", paletteColourCount, 0xFFFFFFFFu},
    };
    PidFile pid;
    for (const Case& c : cases) {
        // A fresh copy for each case keeps an earlier patch from causing a later failure.
        std::vector<uint8_t> bytes = good;
        PatchU32(bytes, c.at, c.value);
        EXPECT_FALSE(pid.LoadFromBytes(bytes, c.what)) << c.what;
        EXPECT_TRUE(pid.entries.empty()) << c.what;
    }
}

TEST_F(PidFileTest, FindTextureHalvesToTheFittingReducedCopy) {
    PidBuilder b;
    const int32_t big = b.AddRawEntry(PidBuilder::Entry(1, 512, 256, 8, -1));
    b.AddRawEntry(PidBuilder::Entry(1, 256, 128, 8, -1, 256));  // low byte 0
    const int32_t c128 = b.AddRawEntry(PidBuilder::Entry(1, 128, 64, 8, -1, 0x80));
    // Only the low byte of the tag is compared with the wanted size: 0x1240 ends in 0x40, which is
    // 64.
    const int32_t c64 = b.AddRawEntry(PidBuilder::Entry(1, 64, 32, 8, -1, 0x1240));
    const int32_t lonely = b.AddRawEntry(PidBuilder::Entry(2, 512, 256, 8, -1));
    const int32_t square = b.AddRawEntry(PidBuilder::Entry(3, 64, 64, 8, -1));
    // Must stay directly after `square`, because the table below expects this copy at square + 1.
    b.AddRawEntry(PidBuilder::Entry(3, 32, 32, 8, -1, 32));
    // Identifier 4's copy of width 128 comes after an entry of another identifier.
    const int32_t split = b.AddRawEntry(PidBuilder::Entry(4, 256, 256, 8, -1));
    b.AddRawEntry(PidBuilder::Entry(5, 8, 8, 8, -1));
    b.AddRawEntry(PidBuilder::Entry(4, 128, 128, 8, -1, 128));
    const int32_t huge = b.AddRawEntry(PidBuilder::Entry(6, 1024, 2048, 8, -1));
    b.AddRawEntry(PidBuilder::Entry(6, 512, 1024, 8, -1, 512));  // low byte 0

    PidFile pid;
    ASSERT_TRUE(pid.LoadFromBytes(b.PidBytes(), "find"));
    // For identifier 1 and limit 128 the width goes 512, 256, 128 and the copy tagged 0x80 is
    // found. With limit 32 the halving ends at a size that has no copy, so the full-size entry is
    // returned. A texture already within the limit is not halved, copies of another identifier end
    // the search, and an unknown identifier gives -1.
    struct Case {
        uint32_t id;
        int32_t limit;
        int32_t expected;
    } cases[] = {
        {1, 128, c128},  {1, 64, c64},        {1, 512, big},   {1, 32, big},   {2, 128, lonely},
        {3, 64, square}, {3, 32, square + 1}, {4, 128, split}, {6, 256, huge}, {99, 256, -1},
    };
    for (const Case& c : cases) {
        // The limit is read at each lookup, so it can change without loading the index again.
        pid.TexDimLimit = c.limit;
        EXPECT_EQ(pid.FindTexture(c.id), c.expected) << "id " << c.id << " limit " << c.limit;
    }
    pid.TexDimLimit = 0;
    EXPECT_EQ(pid.FindTexture(1), big);  // no side reaches the limit: the full-size entry
}

TEST_F(PidFileTest, DecodesEightBitTexelsThroughTheirPalette) {
    PidBuilder b;
    // Takes index 0, so that the entry below must use its own palette number and not simply the
    // first palette.
    b.AddPalette({{9, 9, 9}});
    const int32_t pal = b.AddPalette({{255, 0, 0}, {0, 255, 0}, {0, 0, 255}});
    const int32_t plain = b.AddEntry(PidBuilder::Entry(1, 3, 2, 8, pal), {0, 1, 2, 2, 1, 0}, 5);
    // Indices up to 255 are valid here because palette -1 selects the extra palette with its 256
    // equal colours.
    const int32_t extra = b.AddEntry(PidBuilder::Entry(2, 2, 2, 8, -1), {0, 7, 200, 255});

    PidFile pid;
    LoadBuilt(b, pid);
    auto px = pid.LoadTexturePixels(plain, true);
    ASSERT_TRUE(px);
    EXPECT_EQ(px->width, 3);
    EXPECT_EQ(px->height, 2);
    EXPECT_TRUE(px->normals.empty());  // 8-bit texels carry no normals
    EXPECT_EQ(PixelAt(*px, 0, 0), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(PixelAt(*px, 1, 0), (Rgba{0, 255, 0, 255}));
    EXPECT_EQ(PixelAt(*px, 2, 0), (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(PixelAt(*px, 0, 1), (Rgba{0, 0, 255, 255}));  // second row after the padding
    EXPECT_EQ(PixelAt(*px, 2, 1), (Rgba{255, 0, 0, 255}));  // index 0 opaque: not transparent

    auto ex = pid.LoadTexturePixels(extra, false);
    ASSERT_TRUE(ex);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(PixelAt(*ex, i % 2, i / 2), (Rgba{0, 255, 210, 255}));
}

TEST_F(PidFileTest, DecodesSixteenBitTexelsAndTheirNormals) {
    PidBuilder b;
    // Red equals the colour's index, so the red channel of a decoded pixel shows which index was
    // taken from the 16-bit texel.
    std::vector<PidBuilder::Rgb> colours(64);
    for (int i = 0; i < 64; ++i)
        colours[i] = {static_cast<uint8_t>(i), 0, 0};
    const int32_t pal = b.AddPalette(colours);
    const std::vector<uint16_t> texels = {
        0x0000,                          // index 0, azimuth 0, slope 0
        PidBuilder::Texel16(5, 16, 15),  // azimuth 0 rad, nearly flat
        PidBuilder::Texel16(63, 32, 8),  //
        PidBuilder::Texel16(1, 48, 0),   //
    };
    const int32_t bump = b.AddEntry(PidBuilder::Entry(1, 2, 2, 16, pal), texels, 2);

    PidFile pid;
    LoadBuilt(b, pid);
    auto px = pid.LoadTexturePixels(bump, true);
    ASSERT_TRUE(px);
    EXPECT_EQ(PixelAt(*px, 0, 0), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(PixelAt(*px, 1, 0), (Rgba{5, 0, 0, 255}));
    EXPECT_EQ(PixelAt(*px, 0, 1), (Rgba{63, 0, 0, 255}));
    EXPECT_EQ(PixelAt(*px, 1, 1), (Rgba{1, 0, 0, 255}));
    // 2 × 2 texels with 4 bytes each. Asserted first because NormalAt does not check its index.
    ASSERT_EQ(px->normals.size(), 16u);
    // Worked out by hand from the angle formula, each component truncated toward zero
    // (126.94 -> 126, 127.5 -> 127, 254.86 -> 254).
    EXPECT_EQ(NormalAt(*px, 0, 0), (Rgba{126, 37, 217, 255}));
    EXPECT_EQ(NormalAt(*px, 1, 0), (Rgba{133, 127, 254, 255}));
    // Azimuth 32 is a quarter turn on from 16, and slope 8 halves the lean to 22.5 degrees: y is
    // 127.5 + 48.8 = 176.3 and z is 127.5 + 117.8 = 245.3.
    EXPECT_EQ(NormalAt(*px, 0, 1), (Rgba{127, 176, 245, 255}));
    EXPECT_EQ(NormalAt(*px, 1, 1), (Rgba{37, 126, 217, 255}));

    // Normals need both the argument and makeNormalMap; either one being false leaves them empty
    // while the colours are still decoded.
    EXPECT_TRUE(pid.LoadTexturePixels(bump, false)->normals.empty());
    pid.makeNormalMap = false;
    EXPECT_TRUE(pid.LoadTexturePixels(bump, true)->normals.empty());
}

TEST_F(PidFileTest, TransparentIndexZeroTakesTheColourAroundIt) {
    PidBuilder b;
    // Colour 0 is blue and its surroundings are red, so a hole that kept its own palette colour
    // would show up.
    const int32_t pal = b.AddPalette({{0, 0, 255}, {255, 0, 0}});
    std::vector<uint16_t> texels(16 * 16, 1);
    texels[5 * 16 + 6] = 0;
    PidEntry e = PidBuilder::Entry(1, 16, 16, 8, pal);
    e.transparent = 1;
    const int32_t holed = b.AddEntry(e, texels);
    PidEntry clear = PidBuilder::Entry(2, 8, 8, 8, pal);
    clear.transparent = 1;
    const int32_t empty = b.AddEntry(clear, std::vector<uint16_t>(64, 0));

    PidFile pid;
    LoadBuilt(b, pid);
    auto px = pid.LoadTexturePixels(holed, false);
    ASSERT_TRUE(px);
    // Alpha 0 keeps the hole see-through, while its red comes from the opaque neighbours.
    EXPECT_EQ(PixelAt(*px, 6, 5), (Rgba{255, 0, 0, 0}));
    EXPECT_EQ(PixelAt(*px, 7, 5), (Rgba{255, 0, 0, 255}));

    // With no opaque texel to borrow from, the colour falls back to grey 0x80, still with alpha 0.
    auto none = pid.LoadTexturePixels(empty, false);
    ASSERT_TRUE(none);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(PixelAt(*none, x, y), (Rgba{0x80, 0x80, 0x80, 0}));
    }
}

TEST_F(PidFileTest, BadEntriesGiveNoPixels) {
    PidBuilder b;
    const int32_t pal = b.AddPalette({{1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}});
    b.AddEntry(PidBuilder::Entry(1, 4, 4, 8, pal), std::vector<uint16_t>(16, 3));  // the good one
    PidFile pid;
    LoadBuilt(b, pid);
    ASSERT_TRUE(pid.LoadTexturePixels(0, false));
    const uint32_t swpSize = static_cast<uint32_t>(b.SwpBytes().size());

    // Each case changes the good entry (or the file) in one way.
    struct Case {
        const char* what;
        // Lambdas without captures convert to a plain function pointer, which is why the file size
        // is passed in and not captured.
        void (*change)(PidEntry&, uint32_t swpSize);
    } cases[] = {
        {"palette past the last", [](PidEntry& e, uint32_t) { e.palette = 2; }},
        {"palette -2", [](PidEntry& e, uint32_t) { e.palette = -2; }},
        {"bit depth 24", [](PidEntry& e, uint32_t) { e.bitsPerPixel = 24; }},
        {"bit depth 0", [](PidEntry& e, uint32_t) { e.bitsPerPixel = 0; }},
        {"width 0", [](PidEntry& e, uint32_t) { e.width = 0; }},
        {"negative height", [](PidEntry& e, uint32_t) { e.height = -4; }},
        {"rows past the end", [](PidEntry& e, uint32_t) { e.height = 5; }},
        {"data offset past the end", [](PidEntry& e, uint32_t s) { e.dataOffset = s; }},
        {"last row cut short", [](PidEntry& e, uint32_t) { e.dataOffset = 1; }},
        {"rows running backwards before the file", [](PidEntry& e, uint32_t) { e.rowStride = -4; }},
        {"huge sides that overflow 32 bits",
         [](PidEntry& e, uint32_t) {
             // 0x10000 * 0x10000 is 2^32, which is 0 in 32-bit arithmetic.
             e.width = 0x10000;
             e.height = 0x10000;
             e.rowStride = 0;
         }},
        {"more texels than the file, rows overlapping",
         [](PidEntry& e, uint32_t) {
             // With stride 0 all rows start at the same offset and lie inside the file, so
             // checking the last row is not enough; the texel total has to be compared too.
             e.height = 1000000;
             e.rowStride = 0;
         }},
        {"16-bit texels in an 8-bit file", [](PidEntry& e, uint32_t) { e.bitsPerPixel = 16; }},
    };
    const PidEntry good = pid.entries[0];
    for (const Case& c : cases) {
        pid.entries[0] = good;
        c.change(pid.entries[0], swpSize);
        EXPECT_FALSE(pid.LoadTexturePixels(0, true)) << c.what;
    }
    // The good entry must be back in place, so that the checks below fail for the index or the
    // closed .swp alone.
    pid.entries[0] = good;
    EXPECT_FALSE(pid.LoadTexturePixels(-1, false));
    EXPECT_FALSE(pid.LoadTexturePixels(1, false));
    pid.swp.reset();
    EXPECT_FALSE(pid.LoadTexturePixels(0, false)) << "no .swp open";
}

TEST_F(PidFileTest, TexelIndexBeyondThePaletteGivesNoPixels) {
    PidBuilder b;
    const int32_t pal = b.AddPalette({{1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}});
    const int32_t empty = b.AddPalette({});
    std::vector<uint16_t> texels(16, 1);
    // Placed in the last texel, so the check has to cover the whole image.
    texels[15] = 4;  // one past the last colour
    const int32_t eight = b.AddEntry(PidBuilder::Entry(1, 4, 4, 8, pal), texels);
    std::vector<uint16_t> wide(16, PidBuilder::Texel16(3, 0, 0));
    // The other texels use index 3, the last valid colour; a single bad texel is enough to refuse
    // the image.
    wide[7] = PidBuilder::Texel16(63, 1, 1);
    const int32_t sixteen = b.AddEntry(PidBuilder::Entry(2, 4, 4, 16, pal), wide);
    const int32_t none = b.AddEntry(PidBuilder::Entry(3, 1, 1, 8, empty), {0});
    PidFile pid;
    LoadBuilt(b, pid);
    EXPECT_FALSE(pid.LoadTexturePixels(eight, false));
    EXPECT_FALSE(pid.LoadTexturePixels(sixteen, true));
    EXPECT_FALSE(pid.LoadTexturePixels(none, false));
}

TEST_F(PidFileTest, ProcessWideIndexResets) {
    PidFile& pid = GetPidFile();
    pid.TexDimLimit = 256;
    pid.makeNormalMap = false;
    pid.entries.resize(3);
    // Puts the settings back to their defaults, 64 and true, as well as emptying the index. The
    // checks fetch the object again and do not rely on the earlier reference.
    ResetPidFile();
    EXPECT_EQ(GetPidFile().TexDimLimit, 64);
    EXPECT_TRUE(GetPidFile().makeNormalMap);
    EXPECT_TRUE(GetPidFile().entries.empty());
}

}  // namespace
