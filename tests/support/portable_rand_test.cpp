/*
 * Pins the generator to a fixed sequence that a reset restarts from 41, then draws 100000 numbers
 * to check that they stay within 0 to 32767 and reach above 32000.
 */
#include "support/portable_rand.h"

#include <gtest/gtest.h>

TEST(PortableRand, ReproducesTheClassicSequence) {
    ResetPortableRand();
    const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
    for (int e : expected)
        EXPECT_EQ(PortableRand(), e);
    ResetPortableRand();
    EXPECT_EQ(PortableRand(), 41);
}

TEST(PortableRand, StaysInFifteenBits) {
    ResetPortableRand();
    int highest = 0;
    for (int i = 0; i < 100000; ++i) {
        const int r = PortableRand();
        ASSERT_GE(r, 0);
        ASSERT_LE(r, 32767);
        highest = std::max(highest, r);
    }
    EXPECT_GT(highest, 32000);
}
