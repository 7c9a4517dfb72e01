/*
 * Checks how a stored value table becomes a tree of owned nodes, and how the node list, clearing
 * and copying behave. The decoding tests build a block with ValueTableBuilder, decode it into the
 * one tree that GetValueTree returns, and look at the top-level nodes and their members. Groups in
 * a block list their members by position, and a node that ends up in no group becomes top-level.
 * Because that tree is shared, the fixture empties it before and after each of its tests.
 */
#include "scene/value_tree.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fixtures/value_table_builder.h"
#include "scene/value_encode.h"
#include "scene/value_table.h"
#include "value_test_util.h"

using ::testing::ElementsAre;

namespace {

std::unique_ptr<ValueNode> Named(const char* name) {
    auto node = std::make_unique<ValueNode>();
    node->name = name;
    return node;
}

// Shows a null slot as "-", because growing the list with resize fills the new places with empty
// pointers.
std::vector<std::string> NamesOf(const ValueNodeList& list) {
    std::vector<std::string> names;
    for (const auto& node : list)
        names.push_back(node ? node->name.str() : "-");
    return names;
}

TEST(ValueNodeList, KeepsOrderThroughEveryChange) {
    ValueNodeList list;
    list.push_back(Named("b"));
    list.insert(list.begin(), Named("a"));  // grows while it inserts
    list.insert(list.end(), Named("d"));
    list.insert(list.begin() + 2, Named("c"));
    EXPECT_THAT(NamesOf(list), ElementsAre("a", "b", "c", "d"));
    list.erase(list.begin() + 1);
    EXPECT_THAT(NamesOf(list), ElementsAre("a", "c", "d"));
    list.resize(5);
    EXPECT_THAT(NamesOf(list), ElementsAre("a", "c", "d", "-", "-"));
    list.resize(2);
    list.pop_back();
    EXPECT_THAT(NamesOf(list), ElementsAre("a"));

    std::vector<std::unique_ptr<ValueNode>> nodes;
    nodes.push_back(Named("x"));
    nodes.push_back(Named("y"));
    list = std::move(nodes);
    ValueNodeList moved = std::move(list);
    EXPECT_TRUE(list.empty());
    EXPECT_THAT(NamesOf(moved), ElementsAre("x", "y"));
    std::vector<std::unique_ptr<ValueNode>> taken = moved.TakeAll();
    EXPECT_TRUE(moved.empty());
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken[1]->name, "y");
}

class ValueTreeTest : public ::testing::Test {
protected:
    void SetUp() override { ResetValueTree(); }
    void TearDown() override { ResetValueTree(); }

    ValueTree& Decode(const ValueTableBuilder& b) {
        DecodeValueTree(b.Build());
        return GetValueTree();
    }
    std::vector<int32_t> TopLevelIndices() const {
        std::vector<int32_t> indices;
        for (const auto& node : GetValueTree().nodes)
            indices.push_back(node->entryIndex);
        return indices;
    }
};

TEST_F(ValueTreeTest, EmptyBlockAndNullBlockGiveEmptyTree) {
    DecodeValueTree(ValueTableBuilder{}.Build());
    EXPECT_TRUE(GetValueTree().nodes.empty());
    // Puts a node in first, so that decoding the null block has something to clear.
    GetValueTree().nodes.push_back(std::make_unique<ValueNode>());
    DecodeValueTree(static_cast<const GrfBlock*>(nullptr));
    EXPECT_TRUE(GetValueTree().nodes.empty());
}

TEST_F(ValueTreeTest, GroupsOwnTheirMembersAndOnlyUnlistedNodesAreTopLevel) {
    ValueTableBuilder b;
    b.Group("Later", {3, 2});        // 0: members after their group, in stored order
    b.Int("Loose", 12);              // 1: top-level though not a group
    b.Float("Diffuse", 0.5f);        // 2
    b.Group("Inner", {4});           // 3
    b.Bool("Visible", 5);            // 4
    b.Group("Empty", {});            // 5
    b.String("Class", "CInstance");  // 6
    b.Group("Earlier", {6});         // 7
    b.Raw(258, "Odd");               // 8
    ValueTree& tree = Decode(b);

    // Positions 2, 3, 4 and 6 are listed by a group, which leaves 0, 1, 5, 7 and 8 at the top in
    // block order. The count of 9 below adds that the listed ones are still in the tree.
    EXPECT_THAT(TopLevelIndices(), ElementsAre(0, 1, 5, 7, 8));
    EXPECT_EQ(CountNodes(tree), 9u);
    const ValueNode& later = *tree.nodes[0];
    EXPECT_EQ(later.type, ValueType::Group);
    EXPECT_EQ(later.name, "Later");
    EXPECT_THAT(MemberNames(later), ElementsAre("Inner", "Diffuse"));
    EXPECT_EQ(later.members[1]->FloatValue(), 0.5f);
    const ValueNode& inner = *later.members[0];
    ASSERT_EQ(inner.members.size(), 1u);
    EXPECT_EQ(inner.members[0]->scalar, 1u);  // a Bool stored as 5 is kept as 1
    EXPECT_EQ(tree.nodes[1]->IntValue(), 12);
    EXPECT_TRUE(tree.nodes[2]->members.empty());
    EXPECT_EQ(tree.nodes[3]->members[0]->stringValue, "CInstance");
    EXPECT_EQ(tree.nodes[4]->type, 258);
}

TEST_F(ValueTreeTest, EntryIndexIsTheStoredOneAndFindTopLevelTakesTheFirst) {
    ValueTableBuilder b;
    // The builder hands back the position of the new entry, here 0 to 3, and member lists use that
    // position. The stored index set further down is a separate number: Holder lists m by position
    // 2 although the stored index of m becomes 50.
    int32_t a = b.Group("A", {});
    int32_t twin = b.Group("Twin", {});
    int32_t member = b.Int("m", 1);
    int32_t holder = b.Group("Holder", {member});
    b.SetStoredIndex(a, 40);
    b.SetStoredIndex(twin, 40);
    b.SetStoredIndex(member, 50);
    b.SetStoredIndex(holder, 60);
    ValueTree& tree = Decode(b);
    ASSERT_NE(tree.FindTopLevel(40), nullptr);
    EXPECT_EQ(tree.FindTopLevel(40)->name, "A");
    EXPECT_EQ(tree.FindTopLevel(60)->name, "Holder");
    EXPECT_EQ(tree.FindTopLevel(50), nullptr);  // a member is not top-level
    EXPECT_EQ(tree.FindTopLevel(3), nullptr);   // positions are not indices
}

TEST_F(ValueTreeTest, NamesResolveThroughTheNameTable) {
    ValueTableBuilder b;
    b.AddName("Visible", 300);
    int32_t v = b.Bool("Visible", 1);
    int32_t orphan = b.Int("Lost", 1);
    // No name was added under the id 999, so the node is kept with an empty name rather than
    // dropped.
    b.NameId(orphan, 999);
    b.Group("G", {v, orphan});
    ValueTree& tree = Decode(b);
    ASSERT_EQ(tree.nodes.size(), 1u);
    EXPECT_THAT(MemberNames(*tree.nodes[0]), ElementsAre("Visible", ""));
}

// Blocks the game's writer never makes: every node must still have exactly one owner.
TEST_F(ValueTreeTest, BadMemberListsNeverShareANode) {
    // The expected rows follow from a few rules. Positions outside the block, a group's own
    // position and repeated entries are skipped, and a node listed by two groups goes to the first
    // of them. In the second case G0 takes position 2, so G1 keeps just position 3. In the last
    // case 1, 2 and 3 form a loop that is cut at 1, while G0 hangs below G3 and so is not
    // top-level.
    struct Case {
        const char* what;
        // Members are positions in the block, and leaves come after the groups: with one group, 1
        // is L0 and 2 is L1.
        std::vector<std::vector<int32_t>> groups;  // members of groups 0, 1, ...; then leaves
        size_t leaves;
        std::vector<std::vector<std::string>> expectTop;  // name, then member names
    };
    // Groups are named G0, G1, ...; leaves L0, L1, ... follow them.
    const Case cases[] = {
        {"out of range", {{-1, 1, 2, 99}}, 2, {{"G0", "L0", "L1"}}},
        {"two groups list one node", {{2}, {2, 3}}, 2, {{"G0", "L0"}, {"G1", "L1"}}},
        {"one group lists a node twice", {{1, 1}}, 1, {{"G0", "L0"}}},
        {"a group lists itself", {{0, 1}}, 1, {{"G0", "L0"}}},
        {"a loop of two groups", {{1}, {0, 2}}, 1, {{"G0", "G1"}}},
        {"a node hanging below a loop", {{}, {2}, {3}, {1, 0}}, 0, {{"G1", "G2"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetValueTree();
        ValueTableBuilder b;
        for (size_t g = 0; g < c.groups.size(); ++g)
            b.Group("G" + std::to_string(g), c.groups[g]);
        for (size_t l = 0; l < c.leaves; ++l)
            b.Int("L" + std::to_string(l), 0);
        ValueTree& tree = Decode(b);
        // Counts what can be reached from the top, so a node lost with a loop or owned twice would
        // change the number.
        EXPECT_EQ(CountNodes(tree), c.groups.size() + c.leaves);
        std::vector<std::vector<std::string>> top;
        for (const auto& node : tree.nodes) {
            std::vector<std::string> row{node->name};
            for (auto& name : MemberNames(*node))
                row.push_back(name);
            top.push_back(row);
        }
        EXPECT_EQ(top, c.expectTop);
        // What was decoded can be written and read back the same.
        auto bytes = EncodeValueTree();
        DecodeValueTree(bytes);
        // The bytes are compared with a second encoding, not with the block that was built,
        // because skipped member entries are no longer in the tree and cannot be written back.
        EXPECT_EQ(EncodeValueTree(), bytes);
    }
}

TEST_F(ValueTreeTest, LoopIsCutAtItsLowestPosition) {
    // 0 -> 1 -> 2 -> 0: position 0 becomes top-level and keeps the rest below it.
    ValueTableBuilder b;
    b.Group("G0", {1});
    b.Group("G1", {2});
    b.Group("G2", {0});
    ValueTree& tree = Decode(b);
    ASSERT_EQ(tree.nodes.size(), 1u);
    const ValueNode& g0 = *tree.nodes[0];
    EXPECT_EQ(g0.name, "G0");
    ASSERT_EQ(g0.members.size(), 1u);
    EXPECT_EQ(g0.members[0]->name, "G1");
    ASSERT_EQ(g0.members[0]->members.size(), 1u);
    EXPECT_EQ(g0.members[0]->members[0]->name, "G2");
    EXPECT_TRUE(g0.members[0]->members[0]->members.empty());
}

TEST(ValueNodeTest, ClearNodeKeepsNameAndText) {
    auto group = Node(ValueType::Group, "G");
    group->stringValue = "kept";
    group->scalar = 77;
    group->entryIndex = 5;
    group->members.push_back(Node(ValueType::Int, "a"));
    group->members.push_back(Node(ValueType::Group, "b"));
    group->members[1]->members.push_back(Node(ValueType::Bool, "c"));
    // Returns the node to Int, zero and index -1 and drops the whole subtree. The name and
    // stringValue stay, so code that reuses a cleared node has to set them itself if they matter.
    ClearNode(*group);
    EXPECT_EQ(group->type, ValueType::Int);
    EXPECT_EQ(group->scalar, 0u);
    EXPECT_EQ(group->entryIndex, -1);
    EXPECT_EQ(group->name, "G");
    EXPECT_EQ(group->stringValue, "kept");
    EXPECT_TRUE(group->members.empty());
}

TEST(ValueNodeTest, AssignNodeMakesAnIndependentCopy) {
    auto source = Node(ValueType::Group, "Obj");
    source->entryIndex = -1;
    auto flag = Node(ValueType::Bool, "Visible");
    flag->scalar = 0xABCD01;  // only the low byte is a Bool's value
    source->members.push_back(std::move(flag));
    auto inner = Node(ValueType::Group, "Inner");
    auto text = Node(ValueType::String, "Class");
    text->stringValue = "CSky";
    inner->members.push_back(std::move(text));
    auto f = Node(ValueType::Float, "Diffuse");
    f->SetFloat(0.75f);
    inner->members.push_back(std::move(f));
    source->members.push_back(std::move(inner));

    ValueNode target;
    target.type = ValueTypeCode(ValueType::Group);
    target.entryIndex = 9;
    target.members.push_back(Node(ValueType::Int, "old"));
    AssignNode(target, *source);

    EXPECT_EQ(target.type, ValueType::Group);
    EXPECT_EQ(target.name, "Obj");
    EXPECT_EQ(target.entryIndex, -1);
    EXPECT_THAT(MemberNames(target), ElementsAre("Visible", "Inner"));
    // The copy does not take the upper bytes along: 0xABCD01 arrives as 0x01.
    EXPECT_EQ(target.members[0]->scalar, 0x01u);
    EXPECT_THAT(MemberNames(*target.members[1]), ElementsAre("Class", "Diffuse"));
    EXPECT_EQ(target.members[1]->members[0]->stringValue, "CSky");
    EXPECT_EQ(target.members[1]->members[1]->FloatValue(), 0.75f);
    // Nothing is shared with the source.
    source->members[1]->members[0]->stringValue = "changed";
    source.reset();
    EXPECT_EQ(target.members[1]->members[0]->stringValue, "CSky");
}

TEST(ValueNodeTest, AssignNodeFromItsOwnMemberOrItself) {
    ValueNode target;
    target.type = ValueTypeCode(ValueType::Group);
    target.name = "Outer";
    auto inner = Node(ValueType::Group, "Inner");
    inner->members.push_back(Node(ValueType::Int, "x"));
    inner->members[0]->SetInt(42);
    target.members.push_back(std::move(inner));

    // Assigning a node to itself must leave it whole; clearing the target first would wipe the
    // source as well.
    AssignNode(target, target);
    EXPECT_EQ(target.name, "Outer");
    ASSERT_EQ(target.members.size(), 1u);

    // The source is owned by the target here, so it would be destroyed with the old members if
    // those went before the copy was taken. Afterwards Outer is gone and the target is Inner, with
    // x still 42.
    AssignNode(target, *target.members[0]);
    EXPECT_EQ(target.name, "Inner");
    ASSERT_EQ(target.members.size(), 1u);
    EXPECT_EQ(target.members[0]->IntValue(), 42);
}

TEST_F(ValueTreeTest, DeepNestingNeedsNoDeepStack) {
    // Each group holds the one before it: as deep as the block has entries.
    constexpr int32_t kDepth = 300000;
    // Entry 0 is the leaf and entry i lists i - 1, so just the last group, at position 300000,
    // stays top-level. The node count is one higher than kDepth because of the leaf.
    ValueTableBuilder b;
    b.Int("leaf", 1);
    for (int32_t i = 1; i <= kDepth; ++i)
        b.Group("g", {i - 1});
    ValueTree& tree = Decode(b);
    ASSERT_EQ(tree.nodes.size(), 1u);
    EXPECT_EQ(CountNodes(tree), static_cast<size_t>(kDepth) + 1);
    auto bytes = EncodeValueTree();
    EXPECT_EQ(bytes.size(), b.Build().size());
    ValueNode copy;
    AssignNode(copy, *tree.nodes[0]);
    // Clearing the copy and resetting the tree each take down a chain of 300000 groups, which a
    // destructor calling itself per level would turn into at least as many stack frames.
    ClearNode(copy);
    ResetValueTree();
}

}  // namespace
