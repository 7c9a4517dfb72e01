// The block file in memory: loading, lookups, symbol interning, block deletion, saving.
#include "levelfiles/grf_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "fixtures/grf_builder.h"
#include "support/byte_reader.h"

static std::vector<uint8_t> PayloadOf(const GrfBlock& block) {
    return {block.Payload().begin(), block.Payload().end()};
}

static std::vector<uint8_t> Bytes(std::string_view s) {
    return {s.begin(), s.end()};
}

static uint32_t WordAt(const std::vector<uint8_t>& bytes, size_t at) {
    ByteReader r(bytes);
    r.Seek(at);
    return r.U32();
}

// A small level-like file: named blocks of several kinds, an empty one, a deleted slot,
// a handle with its top bits set and a symbol that names nothing.
static GrfBuilder SmallFile() {
    GrfBuilder b;
    const uint32_t region = b.AddSymbol(".region");
    const uint32_t values = b.AddSymbol(".valuetable");
    const uint32_t hut = b.AddSymbol("hut", 2);
    b.AddSymbol("wood.bmp", 3);
    b.AddBlock(4, hut, {1, 2, 3, 4, 5, 6, 7, 8});
    b.AddBlock(7, region, {9, 9, 9, 9});
    b.AddBlock(12, values, {});
    b.AddBlock(-1, hut, {});
    b.AddBlock(-5, 0x12345, {0xAA});
    b.AddBlock(4, hut, {1, 1, 1, 1});
    b.SetBlockHandle(5, 0x80000005);
    return b;
}

TEST(GrfFile, EmptyFileLoadsAndFirstNewHandleIs16) {
    GrfFile grf;
    ASSERT_TRUE(grf.LoadFromBytes(GrfBuilder().Build())) << grf.LastError();
    EXPECT_EQ(grf.BlockCount(), 0u);
    EXPECT_EQ(grf.SymbolCount(), 0u);
    EXPECT_EQ(grf.HandleCounter(), 0u);
    EXPECT_EQ(grf.AddSymbolRef("first"), 16u);
    EXPECT_EQ(grf.AddSymbolRef("second"), 32u);
}

TEST(GrfFile, LoadFillsBlocksAndSymbolsAsStored) {
    GrfLayout layout;
    const std::vector<uint8_t> bytes = SmallFile().Build(&layout);
    GrfFile grf;
    ASSERT_TRUE(grf.LoadFromBytes(bytes)) << grf.LastError();
    ASSERT_EQ(grf.BlockCount(), 6u);
    ASSERT_EQ(grf.SymbolCount(), 4u);

    const GrfBlock& model = grf.Blocks()[0];
    EXPECT_EQ(model.type, 4);
    EXPECT_EQ(model.length, 8u);
    EXPECT_EQ(PayloadOf(model), std::vector<uint8_t>({1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(model.handle, 0u);
    EXPECT_EQ(model.nameHandle, 48u);
    EXPECT_EQ(model.owner, &grf);
    EXPECT_EQ(model.fileOffset, layout.payloadOffsets[0]);
    EXPECT_STREQ(model.BlockName(), "hut");

    EXPECT_EQ(grf.Blocks()[2].length, 0u);
    EXPECT_TRUE(grf.Blocks()[2].Payload().empty());
    EXPECT_EQ(grf.Blocks()[4].type, -5);
    EXPECT_EQ(grf.Blocks()[4].BlockName(), nullptr);  // its name symbol is missing
    EXPECT_EQ(grf.Blocks()[5].handle, 0x80000005u);   // top bits are not interpreted

    EXPECT_EQ(grf.Symbols()[2].handle, 48u);
    EXPECT_EQ(grf.Symbols()[2].referenceCount, 2u);
    EXPECT_STREQ(grf.Symbols()[3].Text(), "wood.bmp");
    // Largest loaded handle is 64, so the counter stands at 80 and the next handle is 96.
    EXPECT_EQ(grf.HandleCounter(), 80u);
    EXPECT_EQ(grf.AddSymbolRef("new"), 96u);
}

TEST(GrfFile, CanonicalFileSavesBackToTheSameBytes) {
    const std::vector<uint8_t> bytes = SmallFile().Build();
    GrfFile grf;
    ASSERT_TRUE(grf.LoadFromBytes(bytes));
    std::string error;
    const std::vector<uint8_t> out = grf.Serialize(&error);
    ASSERT_FALSE(out.empty()) << error;
    EXPECT_EQ(out, bytes);
}

TEST(GrfFile, SaveRepacksANonCanonicalLayout) {
    // Payloads stored in reverse order with a gap, symbol table before them, reserved
    // fields and header words filled with junk: Save writes the canonical layout.
    GrfBuilder b;
    const uint32_t a = b.AddSymbol("a");
    b.AddBlock(1, a, {1, 1, 1, 1});
    b.AddBlock(2, a, {2, 2});
    std::vector<uint8_t> canonical = b.Build();
    std::vector<uint8_t> odd(48 + 64, 0xEE);
    std::memcpy(odd.data(), canonical.data(), 48 + 64);
    const uint32_t symbolsAt = static_cast<uint32_t>(odd.size());
    PutU32(odd, 16);  // symbol "a"
    PutU32(odd, 2);
    PutU32(odd, 1);
    PutBytes(odd, Bytes(std::string_view("a\0", 2)));
    odd.push_back(0x55);  // gap
    const uint32_t second = static_cast<uint32_t>(odd.size());
    PutBytes(odd, std::vector<uint8_t>{2, 2});
    const uint32_t first = static_cast<uint32_t>(odd.size());
    PutBytes(odd, std::vector<uint8_t>{1, 1, 1, 1});
    PatchU32(odd, kGrfHeaderSymbolTableOffset, symbolsAt);
    PatchU32(odd, 48 + kGrfEntryDataOffset, first);
    PatchU32(odd, 48 + 32 + kGrfEntryDataOffset, second);
    for (size_t entry : {48u, 80u})
        for (size_t field : {4u, 16u, 20u})
            PatchU32(odd, entry + field, 0xDEADBEEF);
    for (size_t word : {4u, 16u, 24u, 28u, 32u, 36u, 40u, 44u})
        PatchU32(odd, word, 0xDEADBEEF);

    GrfFile grf;
    ASSERT_TRUE(grf.LoadFromBytes(odd)) << grf.LastError();
    EXPECT_EQ(grf.Blocks()[0].fileOffset, first);
    const std::vector<uint8_t> out = grf.Serialize();
    EXPECT_EQ(out, canonical);
    EXPECT_EQ(grf.Blocks()[0].fileOffset, 48u + 64u);  // where Save put it
    EXPECT_EQ(WordAt(out, 24), 0u);
    EXPECT_EQ(WordAt(out, 28), 12u);
    EXPECT_EQ(WordAt(out, 32), 10u);
    EXPECT_EQ(WordAt(out, kGrfHeaderFileLength), out.size());
    EXPECT_EQ(WordAt(out, kGrfHeaderSymbolTableLength), 12u + 2u);
}

TEST(GrfFile, BlockHandleMustMatchItsPosition) {
    GrfBuilder b;
    for (int i = 0; i < 7; ++i)
        b.AddBlock(0, 0, {});
    b.SetBlockHandle(5, 0x80000005);
    GrfFile grf;
    EXPECT_TRUE(grf.LoadFromBytes(b.Build()));

    b.SetBlockHandle(5, 6);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(grf.LoadFromBytes(b.Build()));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "ERROR: block handle 6 does not match in block number 5\n");
    EXPECT_EQ(grf.BlockCount(), 0u);  // nothing half-read is left to use

    // The mismatch is reported as its entry is read, even when the directory is cut short
    // after it.
    std::vector<uint8_t> cut = b.Build();
    PatchU32(cut, kGrfHeaderBlockCount, 1000);
    cut.resize(48 + 32 * 7);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(grf.LoadFromBytes(cut));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "ERROR: block handle 6 does not match in block number 5\n");
}

TEST(GrfFile, BlockLookupsByHandleAndName) {
    GrfFile grf;
    ASSERT_TRUE(grf.LoadFromBytes(SmallFile().Build()));
    const size_t n = grf.BlockCount();

    EXPECT_EQ(grf.BlockByHandle(0x80000003), &grf.Blocks()[3]);
    EXPECT_EQ(grf.BlockByHandle(0xF0000000), &grf.Blocks()[0]);
    EXPECT_EQ(grf.BlockByHandle(static_cast<uint32_t>(n)), nullptr);
    EXPECT_EQ(grf.BlockByHandle(0xFFFFFFFF), nullptr);

    EXPECT_EQ(grf.BlockByName(".region"), &grf.Blocks()[1]);
    EXPECT_EQ(grf.BlockByName("hut"), &grf.Blocks()[0]);  // the first block with that name
    EXPECT_EQ(grf.BlockHandleByName(".valuetable"), 2u);
    // Case-sensitive, whole text only.
    EXPECT_EQ(grf.BlockByName(".Region"), nullptr);
    EXPECT_EQ(grf.BlockByName(".regio"), nullptr);
    EXPECT_EQ(grf.BlockHandleByName(".REGION"), kGrfNone);
    // A symbol that names no block.
    EXPECT_EQ(grf.BlockByName("wood.bmp"), nullptr);
    EXPECT_EQ(grf.BlockHandleByName("wood.bmp"), kGrfNone);
}

TEST(GrfFile, NameLookupUsesTheFirstSymbolWithTheText) {
    GrfBuilder b;
    b.AddSymbolWithHandle(0xFFFFFFFF, "x");  // first "x" is the "no handle" value
    const uint32_t second = b.AddSymbolWithHandle(32, "x");
    const uint32_t lone = b.AddSymbolWithHandle(48, "y");
    b.AddSymbolWithHandle(64, "y");
    b.AddBlock(1, second, {});
    b.AddBlock(2, 64, {});
    b.SetBlockHandle(1, 0x30000001);
    GrfFile grf;
    ASSERT_TRUE(grf.LoadFromBytes(b.Build()));
    EXPECT_EQ(grf.BlockByName("x"), nullptr);
    EXPECT_EQ(grf.BlockByName("y"), nullptr);  // the first "y" (48) names no block
    EXPECT_EQ(grf.SymbolHandle("y"), lone);
    EXPECT_EQ(grf.BlockHandleByName("z"), kGrfNone);

    // The block handle returned keeps its stored top bits.
    GrfBuilder c;
    c.AddBlock(0, 0, {});
    c.AddNamedBlock(1, "n", {});
    c.SetBlockHandle(1, 0x30000001);
    ASSERT_TRUE(grf.LoadFromBytes(c.Build()));
    EXPECT_EQ(grf.BlockHandleByName("n"), 0x30000001u);
    EXPECT_EQ(grf.BlockByName("n"), &grf.Blocks()[1]);
}

TEST(GrfFile, SymbolLookups) {
    GrfFile grf;
    ASSERT_TRUE(grf.LoadFromBytes(SmallFile().Build()));
    EXPECT_STREQ(grf.SymbolText(16), ".region");
    EXPECT_EQ(grf.SymbolText(17), nullptr);
    EXPECT_EQ(grf.SymbolHandle("wood.bmp"), 64u);
    EXPECT_EQ(grf.SymbolHandle("WOOD.BMP"), kGrfNone);
    EXPECT_EQ(grf.SymbolHandle("wood"), kGrfNone);
    EXPECT_STREQ(grf.SymbolTextAt(0), ".region");
    EXPECT_STREQ(grf.SymbolTextAt(3), "wood.bmp");
    EXPECT_EQ(grf.SymbolTextAt(4), nullptr);
}

TEST(GrfFile, AddSymbolRefKeepsTheTableInTextOrder) {
    GrfBuilder b;
    b.AddSymbolWithHandle(16, "a");
    b.AddSymbolWithHandle(400, "c", 5);
    GrfFile grf;
    ASSERT_TRUE(grf.LoadFromBytes(b.Build()));

    EXPECT_EQ(grf.AddSymbolRef("c"), 400u);  // existing: only the count rises
    EXPECT_EQ(grf.Symbols()[1].referenceCount, 6u);
    EXPECT_EQ(grf.SymbolCount(), 2u);

    const uint32_t h = grf.AddSymbolRef("b");
    EXPECT_EQ(h, 400u + 32u);  // largest loaded handle + 32
    ASSERT_EQ(grf.SymbolCount(), 3u);
    EXPECT_STREQ(grf.SymbolTextAt(1), "b");
    EXPECT_EQ(grf.Symbols()[1].referenceCount, 1u);

    grf.AddSymbolRef("\xE9t\xE9");  // bytes compare unsigned: after every ASCII text
    grf.AddSymbolRef("A");          // upper case sorts before lower case
    grf.AddSymbolRef("");
    const char* expected[] = {"", "A", "a", "b", "c", "\xE9t\xE9"};
    ASSERT_EQ(grf.SymbolCount(), 6u);
    for (size_t i = 0; i < 6; ++i)
        EXPECT_STREQ(grf.SymbolTextAt(i), expected[i]) << i;
}

TEST(GrfFile, SymbolTextsKeepTheirAddressWhenTheTableGrows) {
    GrfFile grf;
    ASSERT_TRUE(grf.LoadFromBytes(SmallFile().Build()));
    const char* hut = grf.SymbolText(48);
    for (int i = 0; i < 200; ++i)
        grf.AddSymbolRef("aa" + std::to_string(i));
    EXPECT_EQ(grf.SymbolText(48), hut);
    EXPECT_STREQ(hut, "hut");
}

TEST(GrfFile, NewHandlesStayUniqueWhenLoadedHandlesWrapAround) {
    // 0xFFFFFFE0 + 16 puts the counter at 0xFFFFFFF0; the next step wraps to 0, which
    // the table already uses.
    GrfBuilder b;
    b.AddSymbolWithHandle(0, "zero");
    b.AddSymbolWithHandle(0xFFFFFFE0, "high");
    GrfFile grf;
    ASSERT_TRUE(grf.LoadFromBytes(b.Build()));
    EXPECT_EQ(grf.HandleCounter(), 0xFFFFFFF0u);
    const uint32_t h = grf.AddSymbolRef("new");
    EXPECT_EQ(h, 16u);
    EXPECT_STREQ(grf.SymbolText(h), "new");
}

TEST(GrfFile, DeleteBlockEmptiesTheSlotAndRenamesAnUnsharedName) {
    GrfBuilder b;
    const uint32_t once = b.AddSymbol("1door", 1);
    const uint32_t twice = b.AddSymbol("Tshared", 2);
    b.AddBlock(3, once, {1, 2, 3});
    b.AddBlock(3, twice, {4, 5});
    b.AddNamedBlock(9, "after", {6});
    GrfFile grf;
    ASSERT_TRUE(grf.LoadFromBytes(b.Build()));

    grf.DeleteBlock(0x10000000);
    const GrfBlock& gone = grf.Blocks()[0];
    EXPECT_EQ(gone.type, -1);
    EXPECT_EQ(gone.length, 0u);
    EXPECT_TRUE(gone.Payload().empty());
    EXPECT_EQ(gone.handle, 0u);
    EXPECT_EQ(gone.nameHandle, once);
    EXPECT_EQ(grf.BlockByName("1door"), nullptr);
    EXPECT_STREQ(grf.SymbolText(once), "deleted");
    EXPECT_EQ(grf.Symbols()[0].referenceCount, 1u);

    grf.DeleteBlock(1);
    EXPECT_STREQ(grf.SymbolText(twice), "Tshared");  // still referred to elsewhere
    EXPECT_EQ(grf.BlockByName("Tshared"), &grf.Blocks()[1]);

    grf.DeleteBlock(99);  // past the directory: ignored
    EXPECT_EQ(grf.BlockCount(), 3u);

    GrfFile again;
    ASSERT_TRUE(again.LoadFromBytes(grf.Serialize()));
    ASSERT_EQ(again.BlockCount(), 3u);
    EXPECT_EQ(again.Blocks()[0].type, -1);
    EXPECT_EQ(again.Blocks()[0].length, 0u);
    EXPECT_EQ(again.Blocks()[1].type, -1);
    EXPECT_EQ(again.BlockByName("after"), &again.Blocks()[2]);
    EXPECT_EQ(PayloadOf(again.Blocks()[2]), std::vector<uint8_t>({6}));
    EXPECT_EQ(again.Blocks()[2].fileOffset, 48u + 3u * 32u);  // deleted slots take no bytes
}

TEST(GrfFile, LookupsFollowEveryChangeOfTheSymbolTable) {
    // Lookups between the changes, so a stale index would answer from the old table.
    GrfBuilder b;
    const uint32_t door = b.AddSymbol("door", 1);
    const uint32_t wall = b.AddSymbol("wall", 1);
    b.AddBlock(4, door, {1});
    b.AddBlock(4, wall, {2});
    GrfFile grf;
    ASSERT_TRUE(grf.LoadFromBytes(b.Build()));
    EXPECT_EQ(grf.SymbolHandle("door"), door);
    EXPECT_EQ(grf.BlockByName("wall"), &grf.Blocks()[1]);

    // Inserting before them moves their positions.
    const uint32_t apple = grf.AddSymbolRef("apple");
    EXPECT_EQ(grf.SymbolHandle("apple"), apple);
    EXPECT_STREQ(grf.SymbolText(apple), "apple");
    EXPECT_STREQ(grf.SymbolText(wall), "wall");
    EXPECT_EQ(grf.BlockByName("wall"), &grf.Blocks()[1]);

    // Deleting renames "door": the old text is gone, "deleted" is found under its handle,
    // and interning "door" again makes a new symbol.
    grf.DeleteBlock(0);
    EXPECT_EQ(grf.SymbolHandle("door"), kGrfNone);
    EXPECT_EQ(grf.SymbolHandle("deleted"), door);
    EXPECT_EQ(grf.AddSymbolRef("deleted"), door);
    const uint32_t again = grf.AddSymbolRef("door");
    EXPECT_NE(again, door);
    EXPECT_EQ(grf.SymbolHandle("door"), again);
    EXPECT_STREQ(grf.SymbolText(door), "deleted");
    EXPECT_EQ(grf.BlockByName("door"), nullptr);  // no block carries the new handle

    // Texts are C strings: what follows an embedded zero is not looked at.
    EXPECT_EQ(grf.SymbolHandle(std::string_view("wall\0x", 6)), wall);
    EXPECT_EQ(grf.AddSymbolRef(std::string_view("wall\0y", 6)), wall);

    // Loading again replaces what the lookups see.
    GrfBuilder other;
    other.AddSymbolWithHandle(door, "gate");
    ASSERT_TRUE(grf.LoadFromBytes(other.Build()));
    EXPECT_STREQ(grf.SymbolText(door), "gate");
    EXPECT_EQ(grf.SymbolHandle("wall"), kGrfNone);
    EXPECT_EQ(grf.SymbolText(again), nullptr);
}

TEST(GrfFile, SymbolTextEndsAtItsZeroOrAfterItsLength) {
    // Record 1: L = 3, "abc" without a zero; record 2 follows right after it.
    // Record 3: L = 6, "ab\0cd\0": the text is "ab".
    std::vector<uint8_t> bytes = GrfBuilder().Build();
    const uint32_t at = static_cast<uint32_t>(bytes.size());
    for (auto [handle, text] : {std::pair<uint32_t, std::string_view>{16, "abc"},
                                {32, std::string_view("next\0", 5)},
                                {48, std::string_view("ab\0cd\0", 6)}}) {
        PutU32(bytes, handle);
        PutU32(bytes, static_cast<uint32_t>(text.size()));
        PutU32(bytes, 1);
        PutBytes(bytes, Bytes(text));
    }
    PatchU32(bytes, kGrfHeaderSymbolCount, 3);
    PatchU32(bytes, kGrfHeaderSymbolTableOffset, at);
    GrfFile grf;
    ASSERT_TRUE(grf.LoadFromBytes(bytes)) << grf.LastError();
    EXPECT_STREQ(grf.SymbolText(16), "abc");
    EXPECT_STREQ(grf.SymbolText(32), "next");
    EXPECT_STREQ(grf.SymbolText(48), "ab");
    // Saved with its proper terminator.
    GrfFile again;
    ASSERT_TRUE(again.LoadFromBytes(grf.Serialize()));
    EXPECT_STREQ(again.SymbolText(16), "abc");
}

TEST(GrfFile, LoadAgainReplacesEverything) {
    GrfFile grf;
    ASSERT_TRUE(grf.LoadFromBytes(SmallFile().Build()));
    grf.AddSymbolRef("zzz");
    GrfBuilder other;
    other.AddNamedBlock(2, "only", {7});
    ASSERT_TRUE(grf.LoadFromBytes(other.Build()));
    EXPECT_EQ(grf.BlockCount(), 1u);
    EXPECT_EQ(grf.SymbolCount(), 1u);
    EXPECT_EQ(grf.SymbolHandle("zzz"), kGrfNone);
    EXPECT_EQ(grf.HandleCounter(), 32u);
}

TEST(GrfFile, SerializeRefusesABlockWhoseLengthDisagreesWithItsPayload) {
    GrfFile grf;
    ASSERT_TRUE(grf.LoadFromBytes(SmallFile().Build()));
    grf.Blocks()[1].length = 1000;  // a caller changed the length without the bytes
    std::string error;
    EXPECT_TRUE(grf.Serialize(&error).empty());
    EXPECT_NE(error.find("block 1"), std::string::npos) << error;

    grf.Blocks()[1].SetPayload({1, 2, 3});
    const std::vector<uint8_t> out = grf.Serialize();
    GrfFile again;
    ASSERT_TRUE(again.LoadFromBytes(out));
    EXPECT_EQ(PayloadOf(again.Blocks()[1]), std::vector<uint8_t>({1, 2, 3}));
}

class GrfFileOnDisk : public testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("grf_file_test_" + std::to_string(::getpid()) + "_" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::permissions(dir_, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(dir_, ec);
    }
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }
    std::filesystem::path dir_;
};

TEST_F(GrfFileOnDisk, LoadAndSaveThroughFiles) {
    const std::vector<uint8_t> bytes = SmallFile().Build();
    ASSERT_TRUE(WriteTestFile(Path("level.grf"), bytes));
    GrfFile grf;
    ASSERT_TRUE(grf.Load(Path("level.grf"))) << grf.LastError();
    EXPECT_EQ(grf.Path(), Path("level.grf"));
    EXPECT_EQ(grf.BlockCount(), 6u);

    ASSERT_TRUE(grf.Save(Path("copy.grf"))) << grf.LastError();
    EXPECT_EQ(grf.Path(), Path("copy.grf"));
    GrfFile copy;
    ASSERT_TRUE(copy.Load(Path("copy.grf")));
    EXPECT_EQ(copy.Serialize(), bytes);

    EXPECT_FALSE(grf.Load(Path("missing.grf")));
    EXPECT_FALSE(grf.LastError().empty());
}

TEST_F(GrfFileOnDisk, FailedSaveLeavesTheOldFileAndNoLeftovers) {
    GrfFile grf;
    ASSERT_TRUE(grf.LoadFromBytes(SmallFile().Build()));
    EXPECT_FALSE(grf.Save(Path("no/such/folder/level.grf")));

    const std::vector<uint8_t> old = {1, 2, 3};
    ASSERT_TRUE(WriteTestFile(Path("level.grf"), old));
    grf.Blocks()[0].length = 99;  // cannot be written: nothing may change on disk
    EXPECT_FALSE(grf.Save(Path("level.grf")));
    GrfFile check;
    EXPECT_FALSE(check.Load(Path("level.grf")));  // still the 3 old bytes
    EXPECT_EQ(std::filesystem::file_size(Path("level.grf")), 3u);
    size_t files = 0;
    for (auto& e : std::filesystem::directory_iterator(dir_))
        files += e.is_regular_file();
    EXPECT_EQ(files, 1u);
}

TEST_F(GrfFileOnDisk, SzddCompressedFileLoadsLikeThePlainOne) {
    if (std::system("command -v mscompress >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "mscompress is not installed";
    GrfBuilder b = SmallFile();
    std::vector<uint8_t> filler(5000);
    for (size_t i = 0; i < filler.size(); ++i)
        filler[i] = static_cast<uint8_t>(i % 7);
    b.AddNamedBlock(4, "big", filler);
    const std::vector<uint8_t> bytes = b.Build();
    ASSERT_TRUE(WriteTestFile(Path("level.grf"), bytes));
    const std::string cmd = "cd '" + dir_.string() + "' && mscompress level.grf >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    ASSERT_LT(std::filesystem::file_size(Path("level.grf_")), bytes.size());

    GrfFile grf;
    ASSERT_TRUE(grf.Load(Path("level.grf_"))) << grf.LastError();
    EXPECT_EQ(grf.Serialize(), bytes);

    // A compressed stream cut short is a failed load, not a crash or a partial level.
    std::vector<uint8_t> cut(std::filesystem::file_size(Path("level.grf_")));
    FILE* f = std::fopen(Path("level.grf_").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fread(cut.data(), 1, cut.size(), f), cut.size());
    std::fclose(f);
    cut.resize(cut.size() / 2);
    ASSERT_TRUE(WriteTestFile(Path("cut.grf_"), cut));
    EXPECT_FALSE(grf.Load(Path("cut.grf_")));
    EXPECT_EQ(grf.BlockCount(), 0u);
}

TEST(GrfFile, LookupsBetweenAddedSymbolsFindWhatAScanFinds) {
    // Lookups and additions in turn, as a copy of many objects makes them: every text and
    // handle is found at the first place a scan of the table would find it.
    GrfBuilder b;
    b.AddSymbolWithHandle(16, "m");
    b.AddSymbolWithHandle(32, "m");  // a repeated text: the first one counts
    b.AddSymbolWithHandle(48, "t");
    GrfFile grf;
    ASSERT_TRUE(grf.LoadFromBytes(b.Build()));
    const std::string added[] = {"z", "a", "m-01", "t-01", "b", "m-02", "", "\xE9"};
    for (const std::string& text : added) {
        EXPECT_NE(grf.SymbolText(16), nullptr);  // the index is fresh before each addition
        const uint32_t handle = grf.AddSymbolRef(text);
        for (size_t i = 0; i < grf.SymbolCount(); ++i) {
            const GrfSymbol& s = grf.Symbols()[i];
            size_t first = 0;
            while (std::string_view(grf.Symbols()[first].Text()) != s.Text())
                ++first;
            EXPECT_EQ(grf.SymbolHandle(s.Text()), grf.Symbols()[first].handle) << text << i;
            EXPECT_STREQ(grf.SymbolText(s.handle), s.Text()) << text << i;
        }
        EXPECT_STREQ(grf.SymbolText(handle), text.c_str());
    }
    EXPECT_EQ(grf.SymbolHandle("m"), 16u);
    EXPECT_EQ(grf.SymbolCount(), 3u + std::size(added));
}
