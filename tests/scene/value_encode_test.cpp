#include "scene/value_encode.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

#include "fixtures/value_table_builder.h"
#include "scene/value_table.h"
#include "scene/value_tree.h"
#include "support/byte_reader.h"
#include "value_test_util.h"

using ::testing::ElementsAre;

namespace {

TEST(ValueEncodeTest, NestedGroupExample) {
    // Top-level "A" with members "x" (Int) and "y" (Group with member "x").
    ValueTree tree;
    auto a = Node(ValueType::Group, "A");
    auto x = Node(ValueType::Int, "x");
    x->SetInt(5);
    auto y = Node(ValueType::Group, "y");
    auto innerX = Node(ValueType::Int, "x");
    innerX->SetInt(6);
    y->members.push_back(std::move(innerX));
    a->members.push_back(std::move(x));
    a->members.push_back(std::move(y));
    tree.nodes.push_back(std::move(a));

    std::vector<uint8_t> bytes = EncodeValueTree(tree);

    // Names "A", "x", "y" with ids 0, 1, 2 and counts 1, 2, 1; entries x, x (inside y), y, A
    // numbered 0 ... 3.
    ValueTableBuilder expected;
    expected.AddName("A", 0, 1);
    expected.AddName("x", 1, 2);
    expected.AddName("y", 2, 1);
    int32_t x0 = expected.Int("x", 5);
    int32_t x1 = expected.Int("x", 6);
    int32_t y0 = expected.Group("y", {x1});
    expected.Group("A", {x0, y0});
    EXPECT_EQ(bytes, expected.Build());

    ByteReader in(bytes);
    in.Seek(6);
    EXPECT_EQ(in.I32(), 3);
    in.Seek(16);
    EXPECT_EQ(in.I32(), 3);
    ValueTableLayout layout;
    expected.Build(&layout);
    in.Seek(layout.entryCount);
    EXPECT_EQ(in.I32(), 4);  // total
    in.Seek(layout.entryCount + 9);
    EXPECT_EQ(in.I32(), 4);

    const ValueNode& top = *tree.nodes[0];
    EXPECT_EQ(top.entryIndex, 3);
    EXPECT_EQ(top.members[0]->entryIndex, 0);
    EXPECT_EQ(top.members[1]->entryIndex, 2);
    EXPECT_EQ(top.members[1]->members[0]->entryIndex, 1);
}

TEST(ValueEncodeTest, WritesTopLevelGroupsOnlyAndNumbersEveryWrittenNode) {
    ValueTree tree;
    auto loose = Node(ValueType::Int, "Loose");
    loose->entryIndex = 17;
    tree.nodes.push_back(std::move(loose));
    auto g = Node(ValueType::Group, "G");  // as the text parser makes them: index -1
    auto odd = std::make_unique<ValueNode>();
    odd->type = 258;
    odd->name = "odd";
    odd->scalar = 99;  // no payload for this type, whatever the cell holds
    g->members.push_back(std::move(odd));
    auto flag = Node(ValueType::Bool, "flag");
    flag->SetBool(true);
    g->members.push_back(std::move(flag));
    auto nan = Node(ValueType::Float, "pi");
    nan->scalar = 0x7FC12345;  // a NaN's bits are written as they are
    g->members.push_back(std::move(nan));
    g->members.push_back(Node(ValueType::String, "s"));
    tree.nodes.push_back(std::move(g));
    tree.nodes.push_back(Node(ValueType::Group, "Empty"));

    std::vector<uint8_t> bytes = EncodeValueTree(tree);

    ValueTableBuilder expected;
    int32_t id = 0;
    for (const char* name : {"Empty", "G", "flag", "odd", "pi", "s"})
        expected.AddName(name, id++);
    int32_t e0 = expected.Raw(258, "odd");
    int32_t e1 = expected.Bool("flag", 1);
    float nanValue;
    uint32_t bits = 0x7FC12345;
    std::memcpy(&nanValue, &bits, sizeof nanValue);
    int32_t e2 = expected.Float("pi", nanValue);
    int32_t e3 = expected.String("s", "");
    expected.Group("G", {e0, e1, e2, e3});
    expected.Group("Empty", {});
    EXPECT_EQ(bytes, expected.Build());

    EXPECT_EQ(tree.nodes[0]->entryIndex, 17);  // not written, not renumbered
    EXPECT_EQ(tree.nodes[1]->entryIndex, 4);
    EXPECT_EQ(tree.nodes[1]->members[3]->entryIndex, 3);
    EXPECT_EQ(tree.nodes[2]->entryIndex, 5);
}

TEST(ValueEncodeTest, EmptyTreeWritesEmptyTables) {
    ValueTree tree;
    tree.nodes.push_back(Node(ValueType::String, "NotAGroup"));
    EXPECT_EQ(EncodeValueTree(tree), ValueTableBuilder{}.Build());
}

TEST(ValueEncodeTest, NamesAreSortedBytewise) {
    ValueTree tree;
    auto g = Node(ValueType::Group, "a");
    for (const char* name : {"B", "\xe9t\xe9", "", "a", "B"}) {
        g->members.push_back(Node(ValueType::Int, name));
    }
    tree.nodes.push_back(std::move(g));
    ValueTable table;
    DecodeValueTable(table, EncodeValueTree(tree));
    std::vector<std::string> byId;
    for (const auto& [id, name] : table.names) {
        EXPECT_EQ(id, static_cast<int32_t>(byId.size()));
        byId.push_back(name);
    }
    EXPECT_THAT(byId, ElementsAre("", "B", "a", "\xe9t\xe9"));
}

TEST(ValueEncodeTest, DecodeThenEncodeIsStable) {
    // A block the game's writer would not make: unsorted names, a group before its members,
    // a Bool stored as 5, type 258, an orphan name id, stored indices that are not
    // positions, a top-level Int and a nested group.
    ValueTableBuilder b;
    b.AddName("zeta", 40);
    int32_t top = b.Group("Obj", {});
    int32_t flag = b.Bool("Visible", 5);
    int32_t odd = b.Raw(258, "zeta");
    int32_t lost = b.Float("Lost", 2.5f);
    b.NameId(lost, 1234);
    int32_t inner = b.Group("Inner", {});
    int32_t text = b.String("Class", "CSky");
    b.Int("Loose", 3);
    b.SetMembers(top, {inner, flag, odd, lost});
    b.SetMembers(inner, {text});
    b.SetStoredIndex(top, 900);
    auto original = b.Build();

    ValueTree first;
    DecodeValueTree(first, original);
    auto once = EncodeValueTree(first);
    ValueTree second;
    DecodeValueTree(second, once);
    auto twice = EncodeValueTree(second);
    EXPECT_EQ(twice, once);

    // The written block is the canonical one: the Bool is 1 and the loose Int is gone.
    ValueTable table;
    DecodeValueTable(table, once);
    ASSERT_EQ(table.entries.size(), 6u);
    std::vector<std::string> names;
    for (const auto& e : table.entries)
        names.push_back(e.name);
    EXPECT_THAT(names, ElementsAre("Class", "Inner", "Visible", "zeta", "", "Obj"));
    EXPECT_EQ(table.entries[2].boolValue, 1);
    EXPECT_THAT(table.entries[5].members, ElementsAre(1, 2, 3, 4));
    EXPECT_EQ(CountNodes(second), 6u);
}

}  // namespace
