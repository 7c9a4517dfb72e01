/*
 * Checks that the first nine counters keep their order and that the text report prints them in it,
 * each as a line break, its name and its value.
 */
#include <gmock/gmock.h>

#include "levelfiles/stat_counters.h"

TEST(StatCountersTest, NineCountersInReportOrderAndTheirText) {
    ResetStatCounters();
    std::vector<std::string> names;
    for (const StatCounter* c : StatCounters())
        names.push_back(c->name);
    // More counters may follow, so only nine are compared; with fewer, names.begin() + 9 would run
    // past the end.
    ASSERT_GE(names.size(), 9u);
    EXPECT_THAT(std::vector<std::string>(names.begin(), names.begin() + 9),
                ::testing::ElementsAre("gVisibleVerts", "gVisibleTris", "gRawRGBTexMem",
                                       "gRawRGBATexMem", "gNeighbourTriTex", "gTex256", "gTexOther",
                                       "gVisibleDisplayLists", "gTotalTris"));
    gVisibleTris.value = 12;
    gTotalTris.value = -3;
    EXPECT_EQ(StatCountersText(),
              "\ngVisibleVerts: 0\ngVisibleTris: 12\ngRawRGBTexMem: 0\ngRawRGBATexMem: 0"
              "\ngNeighbourTriTex: 0\ngTex256: 0\ngTexOther: 0\ngVisibleDisplayLists: 0"
              "\ngTotalTris: -3");
    ResetStatCounters();
    EXPECT_EQ(gVisibleTris.value, 0);
    EXPECT_EQ(gTotalTris.value, 0);
}
