// Name ids of the value table: both decoders resolve every id the same way, whether the
// name table numbers its names 0 ... N-1 or uses ids far apart.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fixtures/value_table_builder.h"
#include "scene/value_table.h"
#include "scene/value_tree.h"
#include "value_test_util.h"

using ::testing::ElementsAre;

namespace {

struct NameCase {
    const char* what;
    std::vector<std::pair<std::string, int32_t>> names;  // name records, in file order
    std::vector<int32_t> entryIds;                       // name id of each member entry
    std::vector<std::string> expect;                     // the members' names
};

TEST(ValueNamesTest, EveryIdResolvesAlikeInBothForms) {
    const NameCase cases[] = {
        {"ids 0 ... N-1", {{"a", 0}, {"b", 1}, {"c", 2}}, {2, 0, 1}, {"c", "a", "b"}},
        {"a gap inside the range", {{"a", 0}, {"c", 2}}, {1, 2, 1, 0}, {"", "c", "", "a"}},
        {"beyond the last id", {{"a", 0}, {"b", 1}}, {5, 1000, -1}, {"", "", ""}},
        {"ids far apart",
         {{"x", 70000}, {"y", -4}, {"z", 3}},
         {-4, 3, 70000, 4},
         {"y", "z", "x", ""}},
        {"a repeated id keeps the last name", {{"old", 1}, {"new", 1}}, {1, 0}, {"new", ""}},
        {"only ids the table lacks", {}, {1, 7}, {"", ""}},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.what);
        ValueTableBuilder b;
        for (const auto& [name, id] : c.names)
            b.AddName(name, id, 0);
        std::vector<int32_t> members;
        for (int32_t id : c.entryIds) {
            int32_t e = b.Int("unused", 0);
            b.NameId(e, id);
            members.push_back(e);
        }
        // "unused" gets a record of its own, with an id above the others.
        b.Group("unused", members);
        auto bytes = b.Build();
        ValueTable table;
        DecodeValueTable(table, bytes);
        ValueTree tree;
        DecodeValueTree(tree, bytes);

        ASSERT_EQ(table.entries.size(), c.entryIds.size() + 1);
        std::vector<std::string> flat;
        for (size_t i = 0; i < c.entryIds.size(); ++i) {
            flat.push_back(table.entries[i].name);
            // The flat table knows every id an entry uses, with the empty name if need be.
            ASSERT_EQ(table.names.count(c.entryIds[i]), 1u);
            EXPECT_EQ(table.names.at(c.entryIds[i]), table.entries[i].name);
        }
        EXPECT_EQ(flat, c.expect);
        ASSERT_EQ(tree.nodes.size(), 1u);
        EXPECT_EQ(MemberNames(*tree.nodes[0]), c.expect);
    }
}

TEST(ValueNamesTest, DecodingAgainReplacesTheWholeTree) {
    ValueTableBuilder first;
    first.Group("Old", {first.Int("a", 1), first.Group("Inner", {})});
    first.Group("Other", {});
    ValueTableBuilder second;
    second.Group("New", {second.String("Class", "CSky")});

    ValueTree tree;
    DecodeValueTree(tree, first.Build());
    ASSERT_EQ(tree.nodes.size(), 2u);
    DecodeValueTree(tree, second.Build());
    ASSERT_EQ(tree.nodes.size(), 1u);
    EXPECT_EQ(tree.nodes[0]->name, "New");
    EXPECT_THAT(MemberNames(*tree.nodes[0]), ElementsAre("Class"));
    EXPECT_EQ(CountNodes(tree), 2u);

    ValueTable table;
    DecodeValueTable(table, first.Build());
    DecodeValueTable(table, second.Build());
    ASSERT_EQ(table.entries.size(), 2u);
    EXPECT_EQ(table.entries[1].name, "New");
    EXPECT_EQ(table.names.size(), 2u);  // "Class" and "New" only
}

}  // namespace
