#include "scene/value_table.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fixtures/grf_builder.h"
#include "fixtures/value_table_builder.h"
#include "levelfiles/grf_file.h"
#include "platform/scripted_platform.h"

using ::testing::ElementsAre;

namespace {

class ValueTableTest : public ::testing::Test {
protected:
    void SetUp() override { ResetValueTable(); }
    void TearDown() override { ResetValueTable(); }

    void Load(const ValueTableBuilder& b) { DecodeValueTable(GetValueTable(), b.Build()); }

    std::vector<std::string> BoxTexts() const {
        std::vector<std::string> texts;
        for (const auto& box : platform_.MessageBoxes()) {
            EXPECT_EQ(box.caption, "");
            EXPECT_EQ(box.buttons, MsgButtons::Ok);
            texts.push_back(box.text);
        }
        return texts;
    }

    ScriptedPlatform platform_;
    ScopedPlatform scoped_{platform_};
};

const char kNotKnown[] = "Warning: Valuetable name not known";
const char kNotFound[] = "Warning: Valuetable name not found";

TEST_F(ValueTableTest, EmptyBlockGivesEmptyTable) {
    ValueTableBuilder previous;  // left over from a previous level
    previous.Int("Height", 1);
    Load(previous);
    ASSERT_EQ(GetValueTable().entries.size(), 1u);
    Load(ValueTableBuilder{});
    EXPECT_TRUE(GetValueTable().names.empty());
    EXPECT_TRUE(GetValueTable().entries.empty());
}

TEST_F(ValueTableTest, DecodesEveryTypeAsStored) {
    ValueTableBuilder b;
    b.Group("Obj", {1, 2, 3, 4, 5, 6});  // members after their group
    b.Bool("Visible", 5);
    b.Int("Height", -7);
    b.Float("Diffuse", 0.25f);
    b.String("Class", "");
    b.Raw(258, "Odd");
    b.String("Mesh", "tree01");
    ValueTableLayout layout;
    auto bytes = b.Build(&layout);
    DecodeValueTable(GetValueTable(), bytes);

    const auto& e = GetValueTable().entries;
    ASSERT_EQ(e.size(), 7u);
    EXPECT_EQ(e[0].type, 262);
    EXPECT_EQ(e[0].name, "Obj");
    EXPECT_THAT(e[0].members, ElementsAre(1, 2, 3, 4, 5, 6));
    EXPECT_EQ(e[1].type, 257);
    EXPECT_EQ(e[1].boolValue, 5);  // kept as stored
    EXPECT_EQ(e[2].intValue, -7);
    EXPECT_EQ(e[3].floatValue, 0.25f);
    EXPECT_EQ(e[4].type, 261);
    EXPECT_EQ(e[4].stringValue, "");
    // Type 258 carries no payload: the next entry starts 35 bytes later and reads right.
    EXPECT_EQ(e[5].type, 258);
    EXPECT_EQ(layout.entries[6] - layout.entries[5], 35u);
    EXPECT_EQ(e[6].name, "Mesh");
    EXPECT_EQ(e[6].stringValue, "tree01");
    for (size_t i = 1; i < e.size(); ++i)
        EXPECT_TRUE(e[i].members.empty()) << i;
    EXPECT_EQ(e[2].stringValue, "");
}

TEST_F(ValueTableTest, NameTableRules) {
    ValueTableBuilder b;
    b.AddName("first", 4);
    b.AddName("second", 9);
    b.Int("first", 1);
    int32_t orphan = b.Int("second", 2);
    b.NameId(orphan, 77);  // an id the name table lacks
    ValueTableLayout layout;
    auto bytes = b.Build(&layout);
    // Make the second record repeat the first one's id: the last name wins.
    PatchI32(bytes, layout.nameRecords[1] + sizeof("second"), 4);
    DecodeValueTable(GetValueTable(), bytes);

    const auto& t = GetValueTable();
    EXPECT_EQ(t.entries[0].name, "second");
    EXPECT_EQ(t.entries[1].name, "");
    ASSERT_EQ(t.names.count(77), 1u);  // added with the empty name
    EXPECT_EQ(t.names.at(77), "");
    EXPECT_EQ(t.names.at(4), "second");
}

TEST_F(ValueTableTest, FindMemberTakesTheFirstExactMatch) {
    ValueTableBuilder b;
    b.Int("Height", 1);
    b.Int("Height", 2);
    b.Int("height", 3);
    b.Int("Height2", 4);
    int32_t g = b.Group("Obj", {0, 1, 2, 3});
    Load(b);
    ASSERT_TRUE(FindMember(g, "Height"));
    EXPECT_EQ(FindMember(g, "Height")->intValue, 1);
    EXPECT_EQ(FindMember(g, "height")->intValue, 3);
    EXPECT_FALSE(FindMember(g, "Heigh"));
    EXPECT_TRUE(HasMember(g, "Height2"));
    EXPECT_FALSE(HasMember(g, "Width"));
    // Not a group, or outside the table: no members at all.
    EXPECT_FALSE(HasMember(0, "Height"));
    EXPECT_FALSE(HasMember(-1, "Height"));
    EXPECT_FALSE(HasMember(99, "Height"));
    EXPECT_TRUE(platform_.MessageBoxes().empty());
}

TEST_F(ValueTableTest, LookupsMatchNamesByTextWhateverTheIds) {
    // Two ids of the same name ("Heighx" is made "Height" in the bytes), an id far above the
    // others, and an id the name table lacks, which reads as the empty name.
    ValueTableBuilder b;
    b.AddName("Height", 0);
    b.AddName("Gone", 1);
    b.AddName("One", 2);
    b.AddName("Two", 3);
    b.AddName("Heighx", 50);
    b.AddName("Wide", 1 << 30);
    const int32_t twin = b.Int("Heighx", 1);
    const int32_t near = b.Int("Height", 2);
    const int32_t lacking = b.Int("Gone", 3);
    b.NameId(lacking, 40);
    const int32_t wide = b.Int("Wide", 4);
    const int32_t one = b.Group("One", {near, twin, lacking, wide});
    const int32_t two = b.Group("Two", {twin, near});
    ValueTableLayout layout;
    std::vector<uint8_t> bytes = b.Build(&layout);
    ASSERT_EQ(bytes[layout.nameRecords[4] + 5], 'x');
    bytes[layout.nameRecords[4] + 5] = 't';
    DecodeValueTable(GetValueTable(), bytes);
    ASSERT_EQ(GetValueTable().names.at(50), "Height");
    // Asked in turns, so that each group and name is asked again after another.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(FindMember(one, "Height")->intValue, 2);
        EXPECT_EQ(FindMember(two, "Height")->intValue, 1);
        EXPECT_EQ(FindMember(one, "")->intValue, 3);
        EXPECT_FALSE(HasMember(one, "Gone"));
        EXPECT_FALSE(HasMember(two, ""));
        EXPECT_EQ(FindMember(one, "Wide")->intValue, 4);
    }

    // Another table with a group at the same position: nothing of the first one's answers
    // is kept.
    ValueTableBuilder other;
    other.Int("Gone", 5);
    other.Int("Height", 6);
    other.Int("Wide", 7);
    other.Int("Tall", 8);
    ASSERT_EQ(other.Group("One", {1, 0}), one);
    Load(other);
    EXPECT_EQ(FindMember(one, "Height")->intValue, 6);
    EXPECT_EQ(FindMember(one, "Gone")->intValue, 5);
    EXPECT_FALSE(HasMember(one, ""));
    EXPECT_FALSE(HasMember(one, "Wide"));
}

TEST_F(ValueTableTest, GetFloatByMemberType) {
    ValueTableBuilder b;
    int32_t asInt = b.Group("A", {b.Int("Diffuse", 2)});
    int32_t asString = b.Group("B", {b.String("Diffuse", "0.5")});
    int32_t asFloat = b.Group("C", {b.Float("Diffuse", 0.5f), b.Float("DeltaX", -1.5f)});
    int32_t none = b.Group("D", {});
    Load(b);
    EXPECT_EQ(GetFloat(asInt, "Diffuse"), 2.0f);
    EXPECT_EQ(GetFloat(asString, "Diffuse"), 0.0f);
    EXPECT_EQ(GetFloat(asFloat, "Diffuse"), 0.5f);
    EXPECT_EQ(GetFloat(asFloat, "DeltaX"), -1.5f);
    EXPECT_EQ(GetFloat(none, "Diffuse"), 1.0f);
    EXPECT_EQ(GetFloat(none, "DeltaY"), 0.0f);
    EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(ValueTableTest, DefaultsOfKnownNames) {
    ValueTableBuilder b;
    int32_t g = b.Group("Empty", {});
    Load(b);
    EXPECT_EQ(GetString(g, "Class"), "CInstance");
    EXPECT_EQ(GetString(g, "Mesh"), "");
    EXPECT_EQ(GetString(g, "Model00"), "");
    EXPECT_TRUE(GetBool(g, "Visible"));
    EXPECT_TRUE(GetBool(g, "Shadow"));
    EXPECT_FALSE(GetBool(g, "Tangible"));
    EXPECT_FALSE(GetBool(g, "AlwaysFace"));
    EXPECT_FALSE(GetBool(g, "Unlit"));
    // A group index the table does not hold behaves like a group without members.
    EXPECT_EQ(GetString(1000, "Class"), "CInstance");
    EXPECT_TRUE(GetBool(-5, "Visible"));
    EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(ValueTableTest, FoundMembersOverrideDefaults) {
    ValueTableBuilder b;
    int32_t g =
        b.Group("Obj", {b.String("Class", "CSky"), b.Bool("Visible", 0), b.Bool("Tangible", 5),
                        b.Int("Shadow", 1), b.Int("Colour", -2), b.Bool("Height", 1)});
    Load(b);
    EXPECT_EQ(GetString(g, "Class"), "CSky");
    EXPECT_FALSE(GetBool(g, "Visible"));
    EXPECT_TRUE(GetBool(g, "Tangible"));  // any nonzero byte is true
    EXPECT_FALSE(GetBool(g, "Shadow"));   // an Int member has no bool payload
    EXPECT_EQ(GetInt(g, "Colour"), -2);
    EXPECT_EQ(GetInt(g, "Height"), 0);  // a Bool member has no int payload
    EXPECT_EQ(GetString(g, "Mesh"), "");
    EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(ValueTableTest, UnknownNamesWarnEveryTimeEvenWhenPresent) {
    ValueTableBuilder b;
    int32_t g =
        b.Group("Obj", {b.String("Name", "Bob"), b.Float("Speed", 3.0f), b.Bool("Loud", 1)});
    Load(b);
    EXPECT_EQ(GetString(g, "Name"), "Bob");
    EXPECT_EQ(GetString(g, "Name2"), "");
    EXPECT_EQ(GetFloat(g, "Speed"), 3.0f);
    EXPECT_EQ(GetFloat(g, "diffuse"), 0.0f);  // names are case-sensitive
    EXPECT_TRUE(GetBool(g, "Loud"));
    EXPECT_FALSE(GetBool(g, "visible"));
    EXPECT_THAT(BoxTexts(),
                ElementsAre(kNotKnown, kNotKnown, kNotKnown, kNotKnown, kNotKnown, kNotKnown));
}

TEST_F(ValueTableTest, GetIntWithoutMemberWarnsNotFound) {
    ValueTableBuilder b;
    int32_t g = b.Group("Obj", {b.Int("Height", 2)});
    Load(b);
    EXPECT_EQ(GetInt(g, "Height"), 2);
    EXPECT_EQ(GetInt(g, "Colour"), 0);
    EXPECT_EQ(GetInt(g, "Colour"), 0);
    EXPECT_THAT(BoxTexts(), ElementsAre(kNotFound, kNotFound));
}

TEST_F(ValueTableTest, MemberPositionsOutsideTheTableAreNoMembers) {
    ValueTableBuilder b;
    int32_t g = b.Group("Obj", {-1, 7, 1000000, 1});
    b.String("Class", "CSky");
    Load(b);
    EXPECT_THAT(GetValueTable().entries[g].members, ElementsAre(-1, 7, 1000000, 1));
    EXPECT_EQ(GetString(g, "Class"), "CSky");
    EXPECT_EQ(GetInt(g, "Height"), 0);
}

TEST_F(ValueTableTest, DecodeFromBlockFile) {
    ValueTableBuilder v;
    v.Group("Obj", {v.String("Class", "CSky")});
    GrfBuilder with;
    with.AddNamedBlock(7, ".region", {});
    with.AddNamedBlock(7, ".valuetable", v.Build());
    GrfFile grf;
    ASSERT_TRUE(grf.LoadFromBytes(with.Build()));
    DecodeValueTable(grf);
    ASSERT_EQ(GetValueTable().entries.size(), 2u);
    EXPECT_EQ(GetString(1, "Class"), "CSky");
    EXPECT_EQ(platform_.DebugText(), "");

    // The table reads the block's own bytes; they stay its own when the save replaces the
    // block and when the file is loaded again or emptied, so it keeps the values as loaded.
    grf.BlockByName(".valuetable")->SetPayload(std::vector<uint8_t>(64, 0xEE));
    EXPECT_EQ(GetString(1, "Class"), "CSky");
    GrfBuilder other;
    other.AddNamedBlock(7, ".valuetable", std::vector<uint8_t>(256, 0x55));
    ASSERT_TRUE(grf.LoadFromBytes(other.Build()));
    grf.Clear();
    EXPECT_EQ(GetString(1, "Class"), "CSky");
    EXPECT_THAT(GetValueTable().entries[1].members, ElementsAre(0));

    GrfBuilder without;
    without.AddNamedBlock(7, ".region", {});
    ASSERT_TRUE(grf.LoadFromBytes(without.Build()));
    DecodeValueTable(grf);
    EXPECT_TRUE(GetValueTable().entries.empty());
    EXPECT_TRUE(GetValueTable().names.empty());
    EXPECT_EQ(platform_.DebugText(), "\nValuetable not found");
}

}  // namespace
