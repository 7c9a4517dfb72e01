// Malformed block files: each one is a failed load with a reason, never a crash, a read
// past the data or an allocation the file's size cannot justify (run under ASan in CI).
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "fixtures/grf_builder.h"
#include "levelfiles/grf_file.h"
#include "support/byte_reader.h"

// Two blocks and two symbols; every case below breaks one thing in it.
static std::vector<uint8_t> GoodFile(GrfLayout* layout) {
    GrfBuilder b;
    b.AddNamedBlock(4, "model", {1, 2, 3, 4, 5, 6, 7, 8});
    b.AddNamedBlock(7, ".region", {9, 9, 9, 9});
    return b.Build(layout);
}

struct BadCase {
    const char* name;
    std::function<void(std::vector<uint8_t>&, const GrfLayout&)> corrupt;
};

TEST(GrfBadInput, EveryMalformedFileFailsToLoad) {
    const BadCase cases[] = {
        {"empty", [](auto& f, auto&) { f.clear(); }},
        {"header cut short", [](auto& f, auto&) { f.resize(47); }},
        {"wrong magic", [](auto& f, auto&) { PatchU32(f, kGrfHeaderMagic, 0x0ACEBABF); }},
        {"block count one too many",
         [](auto& f, auto&) {
             f.resize(48 + 64);  // the directory exactly, then nothing
             PatchU32(f, kGrfHeaderBlockCount, 3);
         }},
        {"block count huge", [](auto& f, auto&) { PatchU32(f, kGrfHeaderBlockCount, 0xFFFFFFFF); }},
        {"block count past the file",
         [](auto& f, auto&) { PatchU32(f, kGrfHeaderBlockCount, 0x08000000); }},
        {"symbol count huge",
         [](auto& f, auto&) { PatchU32(f, kGrfHeaderSymbolCount, 0xFFFFFFFF); }},
        {"symbol count one too many",
         [](auto& f, auto&) { PatchU32(f, kGrfHeaderSymbolCount, 3); }},
        {"symbol table offset past the end",
         [](auto& f, auto&) {
             PatchU32(f, kGrfHeaderSymbolTableOffset, static_cast<uint32_t>(f.size() + 1));
         }},
        {"symbol table offset huge",
         [](auto& f, auto&) { PatchU32(f, kGrfHeaderSymbolTableOffset, 0xFFFFFFF0); }},
        {"data offset past the end",
         [](auto& f, auto& l) {
             PatchU32(f, l.entryOffsets[1] + kGrfEntryDataOffset, static_cast<uint32_t>(f.size()));
         }},
        {"data length past the end",
         [](auto& f, auto& l) {
             PatchU32(f, l.entryOffsets[0] + kGrfEntryDataLength, static_cast<uint32_t>(f.size()));
         }},
        {"offset plus length wraps around 2^32",
         [](auto& f, auto& l) {
             PatchU32(f, l.entryOffsets[0] + kGrfEntryDataOffset, 0xFFFFFFF0);
             PatchU32(f, l.entryOffsets[0] + kGrfEntryDataLength, 0x20);
         }},
        {"data length huge",
         [](auto& f, auto& l) {
             PatchU32(f, l.entryOffsets[0] + kGrfEntryDataLength, 0xFFFFFFFF);
         }},
        {"payloads overlap to claim more than the file",
         [](auto& f, auto& l) {
             const uint32_t whole = static_cast<uint32_t>(f.size());
             for (size_t e : l.entryOffsets) {
                 PatchU32(f, e + kGrfEntryDataOffset, 0);
                 PatchU32(f, e + kGrfEntryDataLength, whole);
             }
         }},
        {"block handle does not match its position",
         [](auto& f, auto& l) { PatchU32(f, l.entryOffsets[1] + kGrfEntryBlockHandle, 0); }},
        {"symbol length past the end",
         [](auto& f, auto& l) {
             PatchU32(f, l.symbolOffsets[1] + 4, static_cast<uint32_t>(f.size()));
         }},
        {"symbol length huge",
         [](auto& f, auto& l) { PatchU32(f, l.symbolOffsets[0] + 4, 0xFFFFFFFF); }},
        {"cut inside the directory", [](auto& f, auto&) { f.resize(48 + 40); }},
        {"cut inside a payload", [](auto& f, auto& l) { f.resize(l.payloadOffsets[1] + 2); }},
        {"cut inside a symbol record header",
         [](auto& f, auto& l) { f.resize(l.symbolOffsets[1] + 6); }},
        {"cut inside a symbol text", [](auto& f, auto&) { f.resize(f.size() - 1); }},
    };

    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.name);
        GrfLayout layout;
        std::vector<uint8_t> bytes = GoodFile(&layout);
        c.corrupt(bytes, layout);
        // An exactly-sized copy, so ASan sees any read past the end.
        std::vector<uint8_t> exact(bytes.begin(), bytes.end());
        exact.shrink_to_fit();

        GrfFile grf;
        testing::internal::CaptureStdout();
        const bool loaded = grf.LoadFromBytes(exact);
        testing::internal::GetCapturedStdout();
        EXPECT_FALSE(loaded);
        EXPECT_FALSE(grf.LastError().empty());
        EXPECT_EQ(grf.BlockCount(), 0u);
        EXPECT_EQ(grf.SymbolCount(), 0u);
    }
}

TEST(GrfBadInput, UnmodifiedFileLoads) {
    // The table above is only meaningful if the file it starts from is good.
    GrfLayout layout;
    GrfFile grf;
    ASSERT_TRUE(grf.LoadFromBytes(GoodFile(&layout))) << grf.LastError();
    EXPECT_EQ(grf.BlockCount(), 2u);
    EXPECT_EQ(grf.SymbolCount(), 2u);
}

TEST(GrfBadInput, OddButLegalLayoutsStillLoad) {
    // Things the format allows that a too-eager check would refuse.
    GrfLayout layout;
    std::vector<uint8_t> f = GoodFile(&layout);
    // A zero-length block may point anywhere up to the end of the data.
    PatchU32(f, layout.entryOffsets[1] + kGrfEntryDataLength, 0);
    PatchU32(f, layout.entryOffsets[1] + kGrfEntryDataOffset, static_cast<uint32_t>(f.size()));
    // The stored file length and symbol table length are not used.
    PatchU32(f, kGrfHeaderFileLength, 0);
    PatchU32(f, kGrfHeaderSymbolTableLength, 0xFFFFFFFF);
    // Trailing bytes after the symbol table are ignored.
    f.push_back(0x77);
    GrfFile grf;
    ASSERT_TRUE(grf.LoadFromBytes(f)) << grf.LastError();
    EXPECT_EQ(grf.Blocks()[1].length, 0u);

    // Zero symbols with the table offset at the very end.
    GrfBuilder empty;
    empty.AddBlock(0, 0, {});
    std::vector<uint8_t> e = empty.Build();
    EXPECT_TRUE(grf.LoadFromBytes(e)) << grf.LastError();
}
