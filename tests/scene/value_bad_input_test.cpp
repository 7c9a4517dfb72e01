// Malformed ".valuetable" blocks: each ends in the documented result, with no read past the
// block (run under AddressSanitizer in CI) and with both decoders holding the same entries.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fixtures/value_table_builder.h"
#include "scene/value_encode.h"
#include "scene/value_table.h"
#include "scene/value_tree.h"
#include "value_test_util.h"

using ::testing::ElementsAre;

namespace {

constexpr size_t kEntryHeader = 27;

// Decodes `bytes` both ways, checks that both hold the same number of entries and that the
// tree writes and reads back stably; returns the flat table.
ValueTable DecodeBoth(const std::vector<uint8_t>& bytes) {
    ValueTable table;
    DecodeValueTable(table, bytes);
    ValueTree tree;
    DecodeValueTree(tree, bytes);
    EXPECT_EQ(CountNodes(tree), table.entries.size());
    auto once = EncodeValueTree(tree);
    ValueTree again;
    DecodeValueTree(again, once);
    EXPECT_EQ(EncodeValueTree(again), once);
    return table;
}

ValueTableBuilder EveryKind() {
    ValueTableBuilder b;
    b.Group("Obj", {1, 2, 3, 4, 5, 6});
    b.Bool("Visible", 5);
    b.Int("Height", 7);
    b.Float("Diffuse", 0.5f);
    b.String("Class", "CAnimal");
    b.Raw(258, "Odd");
    b.Group("Inner", {});
    return b;
}

bool SameEntry(const ValueEntry& a, const ValueEntry& b) {
    return a.type == b.type && a.name == b.name && a.boolValue == b.boolValue &&
           a.intValue == b.intValue && a.floatValue == b.floatValue &&
           a.stringValue == b.stringValue && a.members == b.members;
}

TEST(ValueBadInputTest, TruncationAtEveryByte) {
    ValueTableLayout layout;
    const auto full = EveryKind().Build(&layout);
    const ValueTable whole = DecodeBoth(full);
    ASSERT_EQ(whole.entries.size(), 7u);

    for (size_t cut = 0; cut <= full.size(); ++cut) {
        SCOPED_TRACE(cut);
        std::vector<uint8_t> part(full.begin(), full.begin() + cut);
        const ValueTable table = DecodeBoth(part);
        // An entry is there when its fixed header fits; it is complete when its record fits.
        size_t started = 0;
        for (size_t i = 0; i < layout.entries.size(); ++i) {
            if (layout.entries[i] + kEntryHeader <= cut)
                started = i + 1;
        }
        ASSERT_EQ(table.entries.size(), started);
        for (size_t i = 0; i < started; ++i) {
            const bool complete = layout.trailers[i] <= cut;
            if (complete) {
                EXPECT_TRUE(SameEntry(table.entries[i], whole.entries[i])) << i;
            } else {
                // Cut inside its payload: the type and name are known, the rest is partial.
                EXPECT_EQ(table.entries[i].type, whole.entries[i].type);
                EXPECT_EQ(table.entries[i].name, whole.entries[i].name);
            }
        }
        // A name record is kept when its id fits.
        size_t names = 0;
        for (size_t k = 0; k < layout.nameRecords.size(); ++k) {
            size_t end = (k + 1 < layout.nameRecords.size() ? layout.nameRecords[k + 1]
                                                            : layout.entryHeader);
            if (end - 4 <= cut)
                names = k + 1;
        }
        if (started == 0) {
            EXPECT_EQ(table.names.size(), names);
        }
    }
}

TEST(ValueBadInputTest, CutPayloadsKeepWhatWasRead) {
    struct Case {
        const char* what;
        ValueTableBuilder block;
        size_t keep;  // payload bytes left
        ValueEntry expect;
    };
    auto one = [](auto add) {
        ValueTableBuilder b;
        add(b);
        return b;
    };
    Case cases[] = {
        {"bool", one([](auto& b) { b.Bool("b", 5); }), 0, {257, "b", 0, 0, 0.0f, "", {}}},
        {"int", one([](auto& b) { b.Int("i", 7); }), 3, {259, "i", 0, 0, 0.0f, "", {}}},
        {"string",
         one([](auto& b) { b.String("s", "abcdef"); }),
         3,
         {261, "s", 0, 0, 0.0f, "abc", {}}},
        {"group count", one([](auto& b) { b.Group("g", {0}); }), 3, {262, "g", 0, 0, 0.0f, "", {}}},
        {"group pair",
         one([](auto& b) {
             b.Group("g", {5, 6});
         }),
         4 + 8 + 4,
         {262, "g", 0, 0, 0.0f, "", {5, 6}}},
        {"group index",
         one([](auto& b) {
             b.Group("g", {5, 6});
         }),
         4 + 8 + 3,
         {262, "g", 0, 0, 0.0f, "", {5}}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        ValueTableLayout layout;
        auto bytes = c.block.Build(&layout);
        bytes.resize(layout.payloads[0] + c.keep);
        ValueTable table = DecodeBoth(bytes);
        ASSERT_EQ(table.entries.size(), 1u);
        EXPECT_TRUE(SameEntry(table.entries[0], c.expect));
    }
}

TEST(ValueBadInputTest, CountsThatDisagreeWithTheData) {
    struct Case {
        const char* what;
        bool nameCount;  // patch the name count, else the entry count
        int32_t value;
        size_t entries;
    };
    const Case cases[] = {
        {"entry count negative", false, -1, 0},
        {"entry count lowest", false, INT32_MIN, 0},
        {"entry count zero", false, 0, 0},
        {"entry count smaller", false, 2, 2},
        {"entry count larger than the data", false, INT32_MAX, 7},
        // More names than there are: the loop runs into the entries and ends with the block.
        {"name count larger than the data", true, INT32_MAX, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ValueTableLayout layout;
        auto bytes = EveryKind().Build(&layout);
        PatchI32(bytes, c.nameCount ? ValueTableLayout::kNameCount : layout.entryCount, c.value);
        ValueTable table = DecodeBoth(bytes);
        EXPECT_EQ(table.entries.size(), c.entries);
    }
}

TEST(ValueBadInputTest, NegativeNameCountReadsNoNames) {
    ValueTableBuilder b;
    b.Int("x", 1);
    ValueTableLayout layout;
    auto bytes = b.Build(&layout);
    PatchI32(bytes, ValueTableLayout::kNameCount, -3);
    // Without names the entry header is looked for right after the table header, inside
    // the name record: whatever it finds, the decoders stay inside the block and agree.
    ValueTable table = DecodeBoth(bytes);
    for (const auto& [id, name] : table.names)
        EXPECT_EQ(name, "") << id;
}

TEST(ValueBadInputTest, GroupMemberCounts) {
    struct Case {
        const char* what;
        int32_t count;
        std::vector<int32_t> flat;  // members of the flat entry
        size_t treeMembers;
    };
    // The group is the last entry and lists entry 0 twice over; a count beyond its pairs
    // reads its trailer (its own index, 0) as one more pair.
    const Case cases[] = {
        {"negative", -5, {}, 0},
        {"zero", 0, {}, 0},
        {"as stored", 2, {0, 0}, 1},
        {"larger than the data", INT32_MAX, {0, 0, 1}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ValueTableBuilder b;
        b.Int("x", 1);
        b.Group("g", {0, 0});
        ValueTableLayout layout;
        auto bytes = b.Build(&layout);
        PatchI32(bytes, layout.payloads[1], c.count);
        ValueTable table = DecodeBoth(bytes);
        ASSERT_EQ(table.entries.size(), 2u);
        EXPECT_EQ(table.entries[1].members, c.flat);
        ValueTree tree;
        DecodeValueTree(tree, bytes);
        // The group never owns itself, nor entry 0 twice.
        const ValueNode* group = nullptr;
        for (const auto& node : tree.nodes) {
            if (node->name == "g")
                group = node.get();
        }
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(group->members.size(), c.treeMembers);
    }
}

TEST(ValueBadInputTest, GarbageNeverBreaksTheDecoders) {
    // Deterministic noise, and noise behind a valid header so the entry loop is reached.
    uint32_t state = 12345;
    auto next = [&] {
        state = state * 1103515245u + 12345u;
        return static_cast<uint8_t>(state >> 16);
    };
    const auto valid = EveryKind().Build();
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        std::vector<uint8_t> bytes;
        if (round % 2) {
            bytes = valid;
            for (int flips = 0; flips < 1 + round % 7; ++flips) {
                bytes[(next() | (next() << 8)) % bytes.size()] = next();
            }
        } else {
            bytes.resize(next() % 200);
            for (auto& byte : bytes)
                byte = next();
        }
        DecodeBoth(bytes);
    }
}

}  // namespace
