#include "support/trig_tables.h"

#include <gtest/gtest.h>

#include <cmath>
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

TEST(TrigTables, EntriesMatchTheFunctions) {
    for (int i = 0; i < TrigTableSize; i += 97) {
        const float deg = static_cast<float>(i) / 64.0f;
        const double rad = deg * 3.14159265358979323846 / 180.0;
        EXPECT_NEAR(TableSin(deg), std::sin(rad), 1e-7) << deg;
        EXPECT_NEAR(TableCos(deg), std::cos(rad), 1e-7) << deg;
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
