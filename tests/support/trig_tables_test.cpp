#include "support/trig_tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

TEST(TrigTables, ExactValuesAtTheAxes) {
    EXPECT_EQ(TableCos(0.0f), 1.0f);
    EXPECT_EQ(TableSin(90.0f), 1.0f);
    EXPECT_EQ(TableSin(0.0f), 0.0f);
    EXPECT_EQ(TableCos(180.0f), -1.0f);
    EXPECT_EQ(TableSin(270.0f), -1.0f);
}

TEST(TrigTables, LookupTakesTheNearestLowerStep) {
    // 0.01 degrees lies below the first step of 1/64 degree.
    EXPECT_EQ(TableSin(0.01f), TableSin(0.0f));
    EXPECT_EQ(TrigTableIndex(0.01f), 0);
    EXPECT_EQ(TrigTableIndex(1.0f / 64.0f), 1);
    EXPECT_EQ(TrigTableIndex(0.5f), 32);
    EXPECT_EQ(TrigTableIndex(359.999f), TrigTableSize - 1);
    // Between two steps the lower one is read, never an interpolation.
    EXPECT_EQ(TableSin(30.01f), TableSin(30.0f));
    EXPECT_NE(TableSin(30.0f + 1.0f / 64.0f), TableSin(30.0f));
}

TEST(TrigTables, AnglesWrapIntoOneTurn) {
    EXPECT_EQ(TableCos(-90.0f), TableCos(270.0f));
    EXPECT_EQ(TableSin(720.5f), TableSin(0.5f));
    EXPECT_EQ(TrigTableIndex(360.0f), 0);
    EXPECT_EQ(TrigTableIndex(-360.0f), 0);
    EXPECT_EQ(TrigTableIndex(-0.5f), TrigTableSize - 32);
    // A tiny negative angle rounds up to a full turn and wraps to the start.
    EXPECT_EQ(TrigTableIndex(-1e-30f), 0);
}

// The index as the wrapping steps give it in long double, whatever shortcut the lookup takes.
int WrappedIndex(float degrees) {
    long double a = std::fmod(static_cast<long double>(degrees), 360.0L);
    while (a < 0.0L)
        a += 360.0L;
    while (a >= 360.0L)
        a -= 360.0L;
    return std::min(static_cast<int>(a * TrigResolution), TrigTableSize - 1);
}

TEST(TrigTables, IndexIsTheWrappedAngleInLongDouble) {
    // Around the edges of one turn and of the smallest negative angles whose wrap is exact
    // in double: below them, a double would round 360 - |a| up to 360 and read entry 0.
    const float edges[] = {0.0f,       -0.0f,       359.99997f, 360.0f,    -360.0f,
                           -359.9999f, -0x1p-21f,   -0x1p-22f,  -1e-16f,   -1e-7f,
                           -1e-6f,     -3e-7f,      1e-38f,     -1e-38f,   -180.0f,
                           719.99994f, -719.99994f, 0x1p-149f,  -0x1p-149f};
    for (float d : edges) {
        for (float e : {d, std::nextafter(d, 1.0f), std::nextafter(d, -1.0f)})
            EXPECT_EQ(TrigTableIndex(e), WrappedIndex(e)) << e;
    }
    // And a spread of angles of every size, both signs.
    uint32_t bits = 12345;
    for (int i = 0; i < 20000; ++i) {
        bits = bits * 1664525u + 1013904223u;
        const float d = std::ldexp(static_cast<float>(bits >> 8) / 16777216.0f, (i % 40) - 30) *
                        (i % 2 ? -1.0f : 1.0f) * 400.0f;
        ASSERT_EQ(TrigTableIndex(d), WrappedIndex(d)) << d;
    }
}

TEST(TrigTables, EntriesMatchTheFunctions) {
    for (int i = 0; i < TrigTableSize; i += 97) {
        const float deg = static_cast<float>(i) / 64.0f;
        const double rad = deg * 3.14159265358979323846 / 180.0;
        EXPECT_NEAR(TableSin(deg), std::sin(rad), 1e-7) << deg;
        EXPECT_NEAR(TableCos(deg), std::cos(rad), 1e-7) << deg;
        for (float d : {deg, -deg, deg + 360.0f}) {
            float s = 2.0f, c = 2.0f;
            TableSinCos(d, s, c);
            EXPECT_EQ(s, TableSin(d)) << d;
            EXPECT_EQ(c, TableCos(d)) << d;
        }
    }
}

TEST(TrigTables, HugeAndNonFiniteAnglesReturnPromptly) {
    // Wrapping one turn at a time would never finish for these.
    const float huge = 1e30f;
    const int i = TrigTableIndex(huge);
    EXPECT_GE(i, 0);
    EXPECT_LT(i, TrigTableSize);
    EXPECT_EQ(TrigTableIndex(-huge), (TrigTableSize - i) % TrigTableSize);
    EXPECT_EQ(TrigTableIndex(std::numeric_limits<float>::infinity()), 0);
    EXPECT_EQ(TrigTableIndex(std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_EQ(TableSin(std::numeric_limits<float>::quiet_NaN()), 0.0f);
}

// Other static initialisers may use the tables: they must already be filled then.
static const float g_sinAtStartup = TableSin(90.0f);
TEST(TrigTables, ReadyDuringStaticInitialisation) {
    EXPECT_EQ(g_sinAtStartup, 1.0f);
}
