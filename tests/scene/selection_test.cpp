/*
 * Checks that a selection's members behave as an ordered set of non-null pointers, independent of
 * its primary, and that a reset clears the shared selection.
 */
#include "scene/selection.h"

#include <gtest/gtest.h>

#include "scene/instance.h"

TEST(Selection, MembersStayUniqueAndKeepTheirOrder) {
    Instance a, b, c;
    Selection s;
    EXPECT_TRUE(AddMember(s, &a));
    EXPECT_TRUE(AddMember(s, &b));
    // A duplicate and a null are both refused without changing the list, so c lands third.
    EXPECT_FALSE(AddMember(s, &a));
    EXPECT_FALSE(AddMember(s, nullptr));
    EXPECT_TRUE(AddMember(s, &c));
    EXPECT_EQ(s.members, (std::vector<Instance*>{&a, &b, &c}));

    s.primary = &a;
    EXPECT_TRUE(RemoveMember(s, &a));
    EXPECT_FALSE(RemoveMember(s, &a));
    EXPECT_EQ(s.members, (std::vector<Instance*>{&b, &c}));
    EXPECT_EQ(s.primary, &a);  // the primary is not forced to be a member
    EXPECT_TRUE(IsSelected(s, &c));
    EXPECT_FALSE(IsSelected(s, &a));
}

TEST(Selection, ResetEmptiesTheProcessWideSelection) {
    Instance a;
    Selection& s = GetSelection();
    // The shared selection outlives this local, so the reset below also drops pointers that would
    // otherwise dangle.
    AddMember(s, &a);
    s.primary = &a;
    s.pickedTriangle = 12;
    ResetSelection();
    EXPECT_TRUE(GetSelection().members.empty());
    EXPECT_EQ(GetSelection().primary, nullptr);
    EXPECT_EQ(GetSelection().pickedTriangle, -1);
}
