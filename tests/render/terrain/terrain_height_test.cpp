#include "render/terrain/terrain_height.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "levelfiles/level_files.h"
#include "levelfiles/model.h"
#include "scene/instance.h"
#include "scene/scene_lists.h"

namespace {

constexpr float kUnknown = 1e10f;

class TerrainHeightTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetTerrainHeightField();
        ResetSceneLists();
        ResetLevelFiles();
    }
    void TearDown() override {
        ResetTerrainHeightField();
        ResetSceneLists();
        ResetLevelFiles();
    }

    // A small field: `columns` x `rows` samples, two world units per sample, origin (0, 0).
    TerrainHeightField& SmallField(int32_t columns, int32_t rows, float fill) {
        TerrainHeightField& f = GetTerrainHeightField();
        f.columns = columns;
        f.rows = rows;
        f.sizeX = 2.0f * static_cast<float>(columns);
        f.sizeY = 2.0f * static_cast<float>(rows);
        f.invSizeX = 1.0f / f.sizeX;
        f.invSizeY = 1.0f / f.sizeY;
        f.originX = 0.0f;
        f.originY = 0.0f;
        f.samples.assign(static_cast<size_t>(columns) * rows, fill);
        return f;
    }

    float Sample(int32_t i, int32_t j) {
        TerrainHeightField& f = GetTerrainHeightField();
        return f.samples[static_cast<size_t>(j) * f.columns + i];
    }
};

// A model with one triangle per entry of `triangles` (model coordinates), one material.
Model TriangleModel(const std::vector<std::array<Vec3, 3>>& triangles, bool occlusion = false) {
    Model m;
    m.materials.resize(1);
    m.materials[0].occlusion = occlusion ? 1 : 0;
    for (const auto& t : triangles) {
        ModelFace face;
        for (int k = 0; k < 3; ++k) {
            ModelVertex v;
            v.position = t[k];
            face.vertex[k] = static_cast<uint32_t>(m.vertices.size());
            m.vertices.push_back(v);
        }
        m.faces.push_back(face);
    }
    return m;
}

TEST_F(TerrainHeightTest, SmoothingUpdatesInPlaceInRowMajorOrderAndKeepsFixedSamples) {
    // One row: the second sample already sees the first one's value, the third sees the
    // second one's new value (a sweep in place, not from a copy).
    std::vector<float> s = {-1.0f, 0.0f, 0.0f};
    SmoothHeights({3, 1, s.data()}, 1);
    EXPECT_FLOAT_EQ(s[0], -1.0f);
    EXPECT_FLOAT_EQ(s[1], 0.2f);   // 0.2 * (0 + 1 + 0 + 0 + 0)
    EXPECT_FLOAT_EQ(s[2], 0.04f);  // 0.2 * (0 + 0.2 + 0 + 0 + 0)

    // Neighbours past the edge are the sample itself; fixed samples count with their size.
    std::vector<float> g = {5.0f, -10.0f, 0.0f, 0.0f};  // 2 x 2
    SmoothHeights({2, 2, g.data()}, 1);
    EXPECT_FLOAT_EQ(g[0], 0.2f * (5 + 5 + 10 + 5 + 0));
    EXPECT_FLOAT_EQ(g[1], -10.0f);
    const float g2 = 0.2f * (0 + 0 + 0 + g[0] + 0);
    EXPECT_FLOAT_EQ(g[2], g2);
    EXPECT_FLOAT_EQ(g[3], 0.2f * (0 + g2 + 0 + 10 + 0));
}

// The plain row-major sweep, written out as the reference the smoothing must match bit for
// bit whatever order it actually visits the samples in.
static void ReferenceSmooth(std::vector<float>& s, int32_t columns, int32_t rows, int passes) {
    auto at = [&](int32_t i, int32_t j) -> float& {
        return s[static_cast<size_t>(j) * columns + i];
    };
    for (int p = 0; p < passes; ++p)
        for (int32_t j = 0; j < rows; ++j)
            for (int32_t i = 0; i < columns; ++i) {
                float& v = at(i, j);
                if (v < 0.0f)
                    continue;
                v = 0.2f * (v + std::fabs(at(std::max(i - 1, 0), j)) +
                            std::fabs(at(std::min(i + 1, columns - 1), j)) +
                            std::fabs(at(i, std::max(j - 1, 0))) +
                            std::fabs(at(i, std::min(j + 1, rows - 1))));
            }
}

TEST_F(TerrainHeightTest, SmoothingMatchesAPlainRowMajorSweepBitForBit) {
    uint32_t seed = 12345;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / 16777216.0f;
    };
    for (auto [columns, rows] : {std::pair{1, 1}, {1, 13}, {13, 1}, {7, 9}, {16, 16}, {37, 23}}) {
        std::vector<float> grid(static_cast<size_t>(columns) * rows);
        for (float& v : grid)
            v = next() < 0.2f ? -100.0f * next() : 100.0f * next();
        std::vector<float> expected = grid;
        ReferenceSmooth(expected, columns, rows, 3);
        SmoothHeights({columns, rows, grid.data()}, 3);
        for (size_t k = 0; k < grid.size(); ++k)
            ASSERT_EQ(grid[k], expected[k]) << columns << "x" << rows << " sample " << k;
    }
    // Free samples only inside a box, fixed all around it (whole rows and row ends fixed),
    // as around the terrain objects' box.
    for (auto [columns, rows] : {std::pair{20, 19}, {33, 40}}) {
        std::vector<float> grid(static_cast<size_t>(columns) * rows, -0.001f);
        for (int32_t j = rows / 4; j < rows * 3 / 4; ++j)
            for (int32_t i = columns / 3 + j % 3; i < columns - 2 - j % 5; ++i)
                grid[static_cast<size_t>(j) * columns + i] =
                    next() < 0.1f ? -50.0f * next() : 50.0f * next();
        std::vector<float> expected = grid;
        ReferenceSmooth(expected, columns, rows, 3);
        SmoothHeights({columns, rows, grid.data()}, 3);
        for (size_t k = 0; k < grid.size(); ++k)
            ASSERT_EQ(grid[k], expected[k]) << columns << "x" << rows << " boxed sample " << k;
    }
}

// The sweep is done many rows at a time; grids taller and wider than such a group, with a
// short last group, fixed rows and columns between free ones, zeros of either sign and
// eight passes must still match the plain sweep bit for bit, and so must grids large enough
// for several threads to share.
TEST_F(TerrainHeightTest, SmoothingOverManyRowsMatchesThePlainSweepBitForBit) {
    uint32_t seed = 777;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / 16777216.0f;
    };
    struct Case {
        int32_t columns, rows;
        float fixedShare;
        bool boxed;
    };
    const Case cases[] = {{1, 70, 0.2f, false},
                          {70, 1, 0.2f, false},
                          {2, 33, 0.0f, false},
                          {40, 32, 0.3f, false},
                          {40, 33, 0.0f, false},
                          {100, 65, 0.1f, false},
                          {5, 97, 0.5f, false},
                          {130, 97, 0.1f, true},
                          {64, 200, 0.05f, true},
                          {300, 40, 0.02f, true},
                          {33, 64, 0.9f, false},
                          // Large enough to be shared among threads, band by band.
                          {1024, 520, 0.1f, true},
                          {1100, 700, 0.05f, false}};
    for (const Case& c : cases) {
        std::vector<float> grid(static_cast<size_t>(c.columns) * c.rows);
        for (int32_t j = 0; j < c.rows; ++j) {
            for (int32_t i = 0; i < c.columns; ++i) {
                float& v = grid[static_cast<size_t>(j) * c.columns + i];
                const float pick = next();
                if (c.boxed && (j < c.rows / 5 || j > c.rows * 3 / 4 || i < c.columns / 4 + j % 7 ||
                                i > c.columns - 3 - j % 4))
                    v = -0.001f;
                else if (pick < c.fixedShare)
                    v = -80.0f * next();
                else if (pick < c.fixedShare + 0.02f)
                    v = next() < 0.5f ? 0.0f : -0.0f;
                else
                    v = 1000.0f * next();
            }
        }
        std::vector<float> expected = grid;
        ReferenceSmooth(expected, c.columns, c.rows, 8);
        SmoothHeights({c.columns, c.rows, grid.data()}, 8);
        for (size_t k = 0; k < grid.size(); ++k) {
            uint32_t got, want;
            std::memcpy(&got, &grid[k], sizeof got);
            std::memcpy(&want, &expected[k], sizeof want);
            ASSERT_EQ(got, want) << c.columns << "x" << c.rows << " sample " << k << ": " << grid[k]
                                 << " vs " << expected[k];
        }
    }
}

TEST_F(TerrainHeightTest, DownsampleKeepsTheLastFixedSampleOfEachBlock) {
    // 9 x 8 grid: two 4 x 4 blocks per row of blocks, the ninth column belongs to none.
    std::vector<float> fine(9 * 8, kUnknown);
    HeightGrid g{9, 8, fine.data()};
    g.At(0, 0) = -5.0f;
    g.At(3, 1) = -7.0f;  // later in row order than (0, 0): wins block (0, 0)
    g.At(2, 3) = -2.0f;  // later still
    g.At(5, 0) = -4.0f;  // block (1, 0)
    g.At(8, 0) = -9.0f;  // past the last whole block: ignored
    std::vector<float> coarse(2 * 2, 123.0f);
    HeightGrid level{2, 2, coarse.data()};
    DownsampleFixedHeights(g, level);
    EXPECT_FLOAT_EQ(level.At(0, 0), -2.0f);
    EXPECT_FLOAT_EQ(level.At(1, 0), -4.0f);
    EXPECT_FLOAT_EQ(level.At(0, 1), 1.0f);  // no fixed sample: unknown
    EXPECT_FLOAT_EQ(level.At(1, 1), 1.0f);

    FillUnknownHeights(g, level);
    EXPECT_FLOAT_EQ(g.At(1, 1), 2.0f);
    EXPECT_FLOAT_EQ(g.At(6, 2), 4.0f);
    EXPECT_FLOAT_EQ(g.At(8, 3), 4.0f);  // outside the whole blocks: nearest block
    EXPECT_FLOAT_EQ(g.At(3, 6), 1.0f);
    EXPECT_FLOAT_EQ(g.At(3, 1), -7.0f);  // fixed samples stay
    EXPECT_FLOAT_EQ(g.At(8, 0), -9.0f);
}

// Both pyramid halves against their plain forms, on grids with part blocks and on levels
// narrower or wider than the grid's whole blocks (one large enough to be shared among
// threads).
TEST_F(TerrainHeightTest, PyramidHalvesMatchThePlainFormsBitForBit) {
    uint32_t seed = 99;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / 16777216.0f;
    };
    struct Case {
        int32_t columns, rows, levelColumns, levelRows;
    };
    for (const Case& c :
         {Case{16, 16, 4, 4}, Case{23, 18, 5, 4}, Case{23, 18, 6, 5}, Case{40, 9, 3, 2},
          Case{7, 7, 1, 1}, Case{64, 37, 16, 9}, Case{1030, 601, 257, 150}}) {
        std::vector<float> fine(static_cast<size_t>(c.columns) * c.rows);
        for (float& v : fine)
            v = next() < 0.3f ? -10.0f * next() : (next() < 0.5f ? kUnknown : 10.0f * next());
        std::vector<float> level(static_cast<size_t>(c.levelColumns) * c.levelRows, 7.0f);
        std::vector<float> wantLevel(level.size(), 1.0f);
        for (int32_t j = 0; j < c.rows; ++j)
            for (int32_t i = 0; i < c.columns; ++i)
                if (i / 4 < c.levelColumns && j / 4 < c.levelRows && fine[j * c.columns + i] < 0)
                    wantLevel[(j / 4) * c.levelColumns + i / 4] = fine[j * c.columns + i];
        DownsampleFixedHeights({c.columns, c.rows, fine.data()},
                               {c.levelColumns, c.levelRows, level.data()});
        ASSERT_EQ(level, wantLevel) << c.columns << "x" << c.rows;

        for (float& v : level)
            v = next() < 0.5f ? -5.0f * next() : 5.0f * next();
        std::vector<float> wantFine = fine;
        for (int32_t j = 0; j < c.rows; ++j)
            for (int32_t i = 0; i < c.columns; ++i) {
                float& v = wantFine[j * c.columns + i];
                if (!(v < 0))
                    v = std::fabs(level[std::min(j / 4, c.levelRows - 1) * c.levelColumns +
                                        std::min(i / 4, c.levelColumns - 1)]);
            }
        FillUnknownHeights({c.columns, c.rows, fine.data()},
                           {c.levelColumns, c.levelRows, level.data()});
        ASSERT_EQ(fine, wantFine) << c.columns << "x" << c.rows;
    }
}

TEST_F(TerrainHeightTest, PyramidFillsGapsBetweenFixedHeights) {
    // 16 x 16 with two fixed heights far apart: every unknown sample ends between them.
    std::vector<float> s(16 * 16, kUnknown);
    HeightGrid g{16, 16, s.data()};
    g.At(1, 1) = -2.0f;
    g.At(14, 14) = -6.0f;
    FillHeightPyramid(g, 0);
    EXPECT_FLOAT_EQ(g.At(1, 1), -2.0f);
    EXPECT_FLOAT_EQ(g.At(14, 14), -6.0f);
    for (int32_t j = 0; j < 16; ++j) {
        for (int32_t i = 0; i < 16; ++i) {
            if ((i == 1 && j == 1) || (i == 14 && j == 14))
                continue;
            EXPECT_GE(g.At(i, j), 2.0f - 1e-4f) << i << "," << j;
            EXPECT_LE(g.At(i, j), 6.0f + 1e-4f) << i << "," << j;
        }
    }
    EXPECT_LT(g.At(0, 0), g.At(15, 15));

    // One fixed height everywhere it matters: the fill is exactly that height.
    std::vector<float> flat(8 * 8, kUnknown);
    HeightGrid f{8, 8, flat.data()};
    f.At(0, 0) = -3.0f;
    f.At(4, 0) = -3.0f;
    f.At(0, 4) = -3.0f;
    f.At(4, 4) = -3.0f;
    FillHeightPyramid(f, 0);
    for (float v : flat)
        EXPECT_FLOAT_EQ(std::fabs(v), 3.0f);

    // Grids smaller than one block are left alone.
    std::vector<float> tiny(3 * 3, kUnknown);
    FillHeightPyramid({3, 3, tiny.data()}, 0);
    for (float v : tiny)
        EXPECT_EQ(v, kUnknown);
}

TEST_F(TerrainHeightTest, HeightIsBilinearAndContinuesTheLastSlopeBeyondTheUpperEdge) {
    TerrainHeightField& f = SmallField(4, 4, 0.0f);
    // Column i holds i * i, row j adds 10 * j.
    for (int32_t j = 0; j < 4; ++j) {
        for (int32_t i = 0; i < 4; ++i)
            f.samples[static_cast<size_t>(j) * 4 + i] = i * i + 10.0f * j;
    }
    struct Case {
        float x, y, expected;
    };
    const Case cases[] = {
        {0.0f, 0.0f, 0.0f},
        {2.0f, 0.0f, 1.0f},             // sample (1, 0)
        {3.0f, 0.0f, 2.5f},             // halfway between 1 and 4
        {2.0f, 3.0f, 1.0f + 15.0f},     // halfway up a row: +5 per unit of gy
        {-50.0f, -50.0f, 0.0f},         // below the lower edges: the edge sample
        {-50.0f, 2.0f, 10.0f},          // (0, 1)
        {6.0f, 0.0f, 9.0f},             // last column, fx = 1
        {100.0f, 0.0f, -4.0f + 18.0f},  // gx clamped to 4, cell (2, 0), fx = 2
        {0.0f, 100.0f, 40.0f},          // gy clamped to 4, fy = 2: 20 + 2 * (30 - 20)
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(TerrainHeight(c.x, c.y), c.expected) << c.x << "," << c.y;
    }
    f.heightScale = 2.0f;
    EXPECT_FLOAT_EQ(TerrainHeight(3.0f, 0.0f), 5.0f);
}

TEST_F(TerrainHeightTest, NormalUsesCentralDifferencesAwayFromTheBorder) {
    TerrainHeightField& f = SmallField(4, 4, 0.0f);
    for (int32_t j = 0; j < 4; ++j) {
        for (int32_t i = 0; i < 4; ++i)
            f.samples[static_cast<size_t>(j) * 4 + i] = i * i + 2.0f * j;
    }
    const float dx = f.sizeX / 3.0f;  // size / (columns - 1)
    auto expectNormal = [](Vec3 n, float a, float b) {
        const float len = std::sqrt(a * a + b * b + 1.0f);
        EXPECT_NEAR(n.x, a / len, 1e-6f);
        EXPECT_NEAR(n.y, b / len, 1e-6f);
        EXPECT_NEAR(n.z, 1.0f / len, 1e-6f);
    };
    // At sample (1, 1): d/dx = (4 - 0) / 2, d/dy = (6 - 0) / 2 ... per dx.
    expectNormal(TerrainNormal(2.5f, 2.5f), -4.0f * 0.5f / dx, -4.0f * 0.5f / dx);
    // At sample (2, 1).
    expectNormal(TerrainNormal(4.5f, 2.5f), -8.0f * 0.5f / dx, -4.0f * 0.5f / dx);
    // Outside the field: the nearest inner sample.
    expectNormal(TerrainNormal(-100.0f, -100.0f), -4.0f * 0.5f / dx, -4.0f * 0.5f / dx);
    expectNormal(TerrainNormal(1000.0f, 2.5f), -8.0f * 0.5f / dx, -4.0f * 0.5f / dx);

    ResetTerrainHeightField();  // no field: flat ground, straight up
    EXPECT_EQ(TerrainHeight(1.0f, 1.0f), 0.0f);
    EXPECT_EQ(TerrainNormal(1.0f, 1.0f), (Vec3{0.0f, 0.0f, 1.0f}));
}

TEST_F(TerrainHeightTest, GroundPointsKeepTheLowerPositiveHeight) {
    TerrainHeightField& f = SmallField(8, 8, kUnknown);
    RecordGroundPoint(f, 4.0f, 4.0f, 5.0f);    // cell (2, 2)
    RecordGroundPoint(f, 4.4f, 4.4f, 3.0f);    // same cell, lower: wins
    RecordGroundPoint(f, 4.6f, 3.6f, 4.0f);    // same cell, higher: ignored
    RecordGroundPoint(f, 10.0f, 10.0f, 0.0f);  // at zero: nothing
    RecordGroundPoint(f, 10.0f, 10.0f, -2.0f);
    RecordGroundPoint(f, 5.1f, 4.0f, 1.0f);    // gx 2.55 rounds to cell (3, 2)
    RecordGroundPoint(f, 100.0f, 4.0f, 1.0f);  // outside the grid: nothing
    RecordGroundPoint(f, -1.2f, 4.0f, 1.0f);   // gx -0.6 truncates toward zero: cell (0, 2)
    EXPECT_FLOAT_EQ(Sample(2, 2), -3.0f);
    EXPECT_FLOAT_EQ(Sample(5, 5), kUnknown);
    EXPECT_FLOAT_EQ(Sample(3, 2), -1.0f);
    EXPECT_FLOAT_EQ(Sample(7, 2), kUnknown);
    EXPECT_FLOAT_EQ(Sample(0, 2), -1.0f);

    // Limited to some rows: gy -0.6 truncates toward zero into row 0, which the band from
    // row 0 takes and the band from row 1 does not; a band ends before its end row.
    RecordGroundPointRows(f, 6.0f, -1.2f, 2.0f, 1, 8);
    EXPECT_FLOAT_EQ(Sample(3, 0), kUnknown);
    RecordGroundPointRows(f, 6.0f, -1.2f, 2.0f, 0, 1);
    EXPECT_FLOAT_EQ(Sample(3, 0), -2.0f);
    RecordGroundPointRows(f, 8.0f, 8.0f, 2.0f, 0, 4);  // row 4
    EXPECT_FLOAT_EQ(Sample(4, 4), kUnknown);
    RecordGroundPointRows(f, 8.0f, 8.0f, 2.0f, 4, 5);
    EXPECT_FLOAT_EQ(Sample(4, 4), -2.0f);
}

TEST_F(TerrainHeightTest, RasterizedTriangleCoversItsCellsAndNothingElse) {
    TerrainHeightField& f = SmallField(16, 16, kUnknown);
    // A right triangle with legs of 8 units from (2, 2): cells (1..5, 1..5) on or below
    // the diagonal.
    RasterizeTriangle(f, {2, 2, 5}, {10, 2, 5}, {2, 10, 5});
    for (int32_t j = 1; j <= 5; ++j) {
        for (int32_t i = 1; i <= 5; ++i) {
            if (i + j <= 6) {
                EXPECT_FLOAT_EQ(Sample(i, j), -5.0f) << i << "," << j;
            }
        }
    }
    EXPECT_FLOAT_EQ(Sample(5, 5), kUnknown);
    EXPECT_FLOAT_EQ(Sample(0, 0), kUnknown);
    EXPECT_FLOAT_EQ(Sample(7, 1), kUnknown);

    // A lower sloped triangle over part of it wins there; a higher one changes nothing.
    RasterizeTriangle(f, {2, 2, 1}, {4, 2, 1}, {2, 4, 1});
    EXPECT_FLOAT_EQ(Sample(1, 1), -1.0f);
    RasterizeTriangle(f, {2, 2, 9}, {10, 2, 9}, {2, 10, 9});
    EXPECT_FLOAT_EQ(Sample(3, 2), -5.0f);
    // Points at or below zero are not recorded.
    RasterizeTriangle(f, {20, 20, -3}, {28, 20, -3}, {20, 28, -3});
    EXPECT_FLOAT_EQ(Sample(11, 11), kUnknown);
}

TEST_F(TerrainHeightTest, DegenerateAndNonFiniteTrianglesEndQuickly) {
    TerrainHeightField& f = SmallField(16, 16, kUnknown);
    RasterizeTriangle(f, {6, 6, 2}, {6, 6, 2}, {6, 6, 2});  // one point
    EXPECT_FLOAT_EQ(Sample(3, 3), -2.0f);
    RasterizeTriangle(f, {8, 8, 4}, {8, 8, 9}, {8, 8, 1});  // vertical: no horizontal extent
    EXPECT_FLOAT_EQ(Sample(4, 4), -1.0f);
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    RasterizeTriangle(f, {inf, 0, 1}, {0, 0, 1}, {0, 4, 1});
    RasterizeTriangle(f, {nan, 0, 1}, {0, 0, 1}, {0, 4, 1});
    EXPECT_FLOAT_EQ(Sample(0, 0), kUnknown);
    // A triangle far larger than the grid still reaches every cell under it, and an absurd
    // one finishes (its step count is capped).
    RasterizeTriangle(f, {-1000, -1000, 3}, {2000, -1000, 3}, {-1000, 2000, 3});
    for (int32_t k = 5; k < 16; ++k)
        EXPECT_FLOAT_EQ(Sample(k, 15 - k), -3.0f) << k;
    RasterizeTriangle(f, {-1e30f, -1e30f, 3}, {1e30f, -1e30f, 3}, {0, 1e30f, 3});
}

// The plain form of a triangle's points: grid position, nearest cell, the lower height kept.
void ReferenceRasterize(TerrainHeightField& f, const Vec3& a, const Vec3& b, const Vec3& c) {
    auto normalised = [](float x, float y) {
        const float len = std::sqrt(x * x + y * y);
        return len > 0.0f ? std::pair{x / len, y / len} : std::pair{0.0f, 0.0f};
    };
    auto steps = [](float length) {
        const float k = length * 1.5f + 1.0f;
        return k < 4096.0f ? std::max<int32_t>(1, static_cast<int32_t>(k)) : 4096;
    };
    auto cell = [](float v) -> int64_t {
        return std::isnan(v) ? INT64_MIN / 2 : static_cast<int64_t>(std::clamp(v, -1e12f, 1e12f));
    };
    const Vec3 e1{b.x - a.x, b.y - a.y, b.z - a.z}, e2{c.x - a.x, c.y - a.y, c.z - a.z};
    const auto [px, py] = normalised(-e1.y, e1.x);
    const auto [hx, hy] = normalised(e2.x, e2.y);
    const int32_t k1 = steps(std::sqrt(e1.x * e1.x + e1.y * e1.y + e1.z * e1.z));
    const int32_t k2 =
        steps(std::sqrt(e2.x * e2.x + e2.y * e2.y + e2.z * e2.z) * std::fabs(hx * px + hy * py));
    for (int32_t si = 0; static_cast<float>(si) * (1.0f / k2) <= 1.001f; ++si) {
        const float s = static_cast<float>(si) * (1.0f / k2);
        const float l = (1.0f - s) * 1.001f;
        for (int32_t ti = 0; static_cast<float>(ti) * (1.0f / k1) <= l; ++ti) {
            const float t = static_cast<float>(ti) * (1.0f / k1);
            const float qz = a.z + s * e2.z + t * e1.z;
            if (!(qz > 0.0f))
                continue;
            const float gx = (a.x + s * e2.x + t * e1.x - f.originX) * f.columns * f.invSizeX;
            const float gy = (a.y + s * e2.y + t * e1.y - f.originY) * f.rows * f.invSizeY;
            const int64_t ci = cell(gx + 0.5f), cj = cell(gy + 0.5f);
            const float here =
                std::fabs(f.samples[std::clamp<int64_t>(cj, 0, f.rows - 1) * f.columns +
                                    std::clamp<int64_t>(ci, 0, f.columns - 1)]);
            if (qz < here && ci >= 0 && cj >= 0 && ci < f.columns && cj < f.rows)
                f.samples[cj * f.columns + ci] = -qz;
        }
    }
}

TEST_F(TerrainHeightTest, RasterizedTrianglesMatchThePlainFormBitForBit) {
    uint32_t seed = 4242;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / 16777216.0f;
    };
    // Corners inside, across the edges and far outside a 37 x 29 field whose origin is off
    // zero, heights above and below zero, tiny and huge triangles, one enormous one.
    auto corner = [&](float spread) {
        return Vec3{-20.0f + spread * (next() - 0.3f), 5.0f + spread * (next() - 0.3f),
                    10.0f * next() - 2.0f};
    };
    std::vector<std::array<Vec3, 3>> triangles;
    for (float spread : {0.5f, 6.0f, 40.0f, 120.0f, 3000.0f}) {
        for (int k = 0; k < 12; ++k)
            triangles.push_back({corner(spread), corner(spread), corner(spread)});
        // Level ones, as footprints are: all three corners at one height.
        for (int k = 0; k < 12; ++k) {
            std::array<Vec3, 3> level = {corner(spread), corner(spread), corner(spread)};
            level[1].z = level[2].z = level[0].z;
            triangles.push_back(level);
        }
    }
    triangles.push_back({Vec3{-1e30f, -1e30f, 3}, Vec3{1e30f, -1e30f, 2}, Vec3{0, 1e30f, 1}});
    triangles.push_back({Vec3{-3e38f, 0, 3}, Vec3{3e38f, 0, 3}, Vec3{0, 3e38f, 3}});

    TerrainHeightField& f = SmallField(37, 29, kUnknown);
    f.originX = -40.5f;
    f.originY = -17.25f;
    for (size_t k = 0; k < f.samples.size(); k += 7)
        f.samples[k] = -3.0f * next();  // some cells already fixed, some lower than any point
    TerrainHeightField expected = f;
    // The same triangles written band by band of rows (the first band holds the row that
    // points just above -1 reach; bands past the grid's ends and empty ones write nothing).
    TerrainHeightField banded = f;
    const std::pair<int32_t, int32_t> bands[] = {{-5, 1}, {1, 2}, {2, 2}, {2, 17}, {17, 40}};
    for (const auto& t : triangles) {
        RasterizeTriangle(f, t[0], t[1], t[2]);
        ReferenceRasterize(expected, t[0], t[1], t[2]);
        for (auto [first, end] : bands)
            RasterizeTriangleRows(banded, t[0], t[1], t[2], first, end);
        for (size_t k = 0; k < f.samples.size(); ++k) {
            uint32_t got, want, split;
            std::memcpy(&got, &f.samples[k], sizeof got);
            std::memcpy(&want, &expected.samples[k], sizeof want);
            std::memcpy(&split, &banded.samples[k], sizeof split);
            ASSERT_EQ(got, want) << "triangle " << (&t - triangles.data()) << " sample " << k;
            ASSERT_EQ(split, want)
                << "triangle " << (&t - triangles.data()) << " banded sample " << k;
        }
    }
    // The triangles did reach the field.
    EXPECT_NE(std::count(f.samples.begin(), f.samples.end(), kUnknown),
              static_cast<std::ptrdiff_t>(f.samples.size() - (f.samples.size() + 6) / 7));
}

TEST_F(TerrainHeightTest, InstancesGiveGroundPointsOceanSurfacesAndFootprints) {
    TerrainHeightField& f = SmallField(32, 32, kUnknown);
    Model crate = TriangleModel({{Vec3{-1, -1, 0}, Vec3{1, -1, 0}, Vec3{0, 1, 2}}});
    Instance small;
    small.model = &crate;
    small.position = {10, 10, 3};
    small.boundsMin = {9, 9, 3};
    ApplyInstanceToHeights(f, small);
    EXPECT_FLOAT_EQ(Sample(5, 5), -3.0f);
    EXPECT_FLOAT_EQ(Sample(4, 5), kUnknown);  // small objects give one sample only

    // Skipped: excluded, non-visible, occlusion models.
    Model occluder = TriangleModel({{Vec3{-1, -1, 0}, Vec3{1, -1, 0}, Vec3{0, 1, 2}}}, true);
    Instance skipped = small;
    skipped.position = {20, 20, 1};
    skipped.boundsMin = {20, 20, 1};
    skipped.excluded = 1;
    ApplyInstanceToHeights(f, skipped);
    skipped.excluded = 0;
    skipped.nonVisible = 1;
    ApplyInstanceToHeights(f, skipped);
    skipped.nonVisible = 0;
    skipped.model = &occluder;
    ApplyInstanceToHeights(f, skipped);
    EXPECT_FLOAT_EQ(Sample(10, 10), kUnknown);

    // An ocean's faces land one unit below their surface, whatever the case of its name.
    Model sea = TriangleModel({{Vec3{0, 0, 0}, Vec3{8, 0, 0}, Vec3{0, 8, 0}}});
    Instance ocean;
    ocean.model = &sea;
    ocean.name = "OCEAN_big";
    ocean.position = {40, 40, 2};
    ocean.boundsMin = {40, 40, 2};
    ApplyInstanceToHeights(f, ocean);
    EXPECT_FLOAT_EQ(Sample(21, 21), -1.0f);
    EXPECT_FLOAT_EQ(Sample(20, 20), -1.0f);

    // A large object without alpha textures paints its rotated, scaled box at its lowest z.
    Model hut = TriangleModel({{Vec3{-2, -1, 1}, Vec3{2, -1, 1}, Vec3{2, 1, 3}}});
    Instance big;
    big.model = &hut;
    big.name = "hut";
    big.position = {12, 44, 0};
    big.scale = 2.0f;
    big.rotation = {0, 0, static_cast<float>(M_PI / 2)};  // box is 4 wide in x, 8 in y
    big.boundsMin = {8, 40, 2};
    ApplyInstanceToHeights(f, big);
    EXPECT_FLOAT_EQ(Sample(6, 22), -2.0f);  // centre
    EXPECT_FLOAT_EQ(Sample(5, 20), -2.0f);
    EXPECT_FLOAT_EQ(Sample(7, 24), -2.0f);
    EXPECT_FLOAT_EQ(Sample(3, 22), kUnknown);  // outside the turned box
    // The same with an alpha texture (a tree) gives only its ground point.
    Model tree = hut;
    tree.hasAlphaTexture = 1;
    big.model = &tree;
    big.position = {48, 12, 0};
    big.boundsMin = {44, 8, 4};
    ApplyInstanceToHeights(f, big);
    EXPECT_FLOAT_EQ(Sample(24, 6), -4.0f);
    EXPECT_FLOAT_EQ(Sample(24, 8), kUnknown);
}

TEST_F(TerrainHeightTest, OneOceanFaceOfOneLevelIsLeftOut) {
    // Thirteen faces, face 12 alone over cell (20, 20).
    std::vector<std::array<Vec3, 3>> tris(12, {Vec3{0, 0, 0}, Vec3{1, 0, 0}, Vec3{0, 1, 0}});
    tris.push_back({Vec3{40, 40, 0}, Vec3{41, 40, 0}, Vec3{40, 41, 0}});
    Model sea = TriangleModel(tris);
    Instance ocean;
    ocean.model = &sea;
    ocean.name = "tocean01";
    ocean.index = 1141;
    ocean.position = {0, 0, 5};
    ocean.boundsMin = {0, 0, 5};
    struct Case {
        const char* level;
        int32_t index;
        bool face12;
    };
    for (const Case c : {Case{"be", 1141, false}, Case{"be", 1140, true}, Case{"BE", 1141, true},
                         Case{"jr", 1141, true}}) {
        TerrainHeightField& f = SmallField(32, 32, kUnknown);
        CurrentLevelFiles().levelName = c.level;
        ocean.index = c.index;
        ApplyInstanceToHeights(f, ocean);
        EXPECT_FLOAT_EQ(Sample(0, 0), -4.0f) << c.level;
        EXPECT_EQ(Sample(20, 20) == -4.0f, c.face12) << c.level << " " << c.index;
    }
}

// A build works out each model's footprint once for all its instances; the field must be the
// one the instances give applied one by one.
TEST_F(TerrainHeightTest, FootprintsOfOneModelInABuildMatchEachInstanceAppliedAlone) {
    // Faces sharing corners, one of occlusion material and one naming a missing vertex: only
    // the two drawn ones count, and the lowest corner is not the first one named.
    Model hut;
    hut.materials.resize(2);
    hut.materials[1].occlusion = 1;
    for (const Vec3& p : {Vec3{-2, -1, 1}, Vec3{2, -1, 0.5f}, Vec3{2, 1, 3}, Vec3{-2, 1, -0.25f},
                          Vec3{-9, -9, -9}}) {
        ModelVertex v;
        v.position = p;
        hut.vertices.push_back(v);
    }
    auto face = [&](uint32_t a, uint32_t b, uint32_t c, int32_t material) {
        hut.faces.push_back(ModelFace{{a, b, c}, material});
    };
    face(0, 1, 2, 0);
    face(4, 1, 0, 1);  // occlusion: its far corner is left out
    face(2, 3, 0, 0);
    face(0, 2, 7, 0);  // vertex 7 does not exist

    TerrainObjectExtent.min = {-10, -10, 0};
    TerrainObjectExtent.max = {200, 200, 0};
    struct Placed {
        Vec3 position, rotation;
        float scale;
    };
    const Placed placed[] = {{{20, 20, 4}, {0, 0, 0.7f}, 2.0f},
                             {{60, 30, 9}, {0.1f, -0.2f, 2.5f}, 3.5f},
                             {{40, 70, 1}, {0, 0, -1.2f}, 1.75f},
                             {{70, 75, 6}, {0, 0, 0}, 1.0f}};  // small: its ground point only
    for (const Placed& p : placed) {
        Instance* inst = CreateInstance();
        inst->model = &hut;
        inst->name = "hut";
        inst->position = p.position;
        inst->rotation = p.rotation;
        inst->scale = p.scale;
        inst->boundsMin = {p.position.x, p.position.y, p.position.z + 0.5f};
    }
    TerrainHeightField& f = SmallField(48, 48, 0.0f);
    // Twice, the model changed in between: what one build learnt of it is not kept.
    for (int round = 0; round < 2; ++round) {
        if (round == 1) {
            hut.vertices[3].position = {-3, 2, -1.5f};
            hut.faces[1].material = 0;
        }
        BuildTerrainHeights();
        const std::vector<float> built = f.samples;

        // The same build by hand: every sample inside the box, the instances one at a time,
        // the pyramid, the absolute values.
        std::fill(f.samples.begin(), f.samples.end(), kUnknown);
        for (const auto& inst : Instances)
            ApplyInstanceToHeights(f, *inst);
        FillHeightPyramid(f.Grid(), 0);
        for (float& v : f.samples)
            v = std::fabs(v);
        ASSERT_EQ(0, std::memcmp(built.data(), f.samples.data(), built.size() * sizeof(float)))
            << "round " << round;
        EXPECT_NE(std::count(built.begin(), built.end(), built[0]),
                  static_cast<std::ptrdiff_t>(built.size()));
    }
}

TEST_F(TerrainHeightTest, BuildFixesTheGroundOutsideTheTerrainBoxAndFillsInside) {
    // Without terrain objects the extent is empty and the ground is flat at 0.001.
    AllocateTerrainHeightField();
    BuildTerrainHeights();
    const TerrainHeightField& f = GetTerrainHeightField();
    ASSERT_EQ(f.samples.size(), 1024u * 1024u);
    for (size_t k = 0; k < f.samples.size(); k += 4099)
        EXPECT_FLOAT_EQ(f.samples[k], 0.001f);

    // With a box from (0, 0) to (100, 100) and one object in it.
    TerrainObjectExtent.min = {0, 0, 0};
    TerrainObjectExtent.max = {100, 100, 0};
    Model crate = TriangleModel({{Vec3{-1, -1, 0}, Vec3{1, -1, 0}, Vec3{0, 1, 2}}});
    Instance* inst = CreateInstance();
    inst->model = &crate;
    inst->position = {50, 50, 8};
    inst->boundsMin = {49, 49, 8};
    Instance* outside = CreateInstance();  // outside the box: not applied
    outside->model = &crate;
    outside->position = {150, 50, 2};
    outside->boundsMin = {150, 50, 2};
    GetTerrainHeightField().originX = -100.0f;
    GetTerrainHeightField().originY = -100.0f;
    BuildTerrainHeights();
    EXPECT_FLOAT_EQ(TerrainHeight(50.0f, 50.0f), 8.0f);
    EXPECT_FLOAT_EQ(TerrainHeight(150.0f, 50.0f), 0.001f);
    EXPECT_FLOAT_EQ(TerrainHeight(-50.0f, -50.0f), 0.001f);
    const float inside = TerrainHeight(30.0f, 30.0f);
    EXPECT_GT(inside, 0.001f);
    EXPECT_LE(inside, 8.0f);
    for (float v : f.samples)
        ASSERT_GE(v, 0.0f);
}

}  // namespace
