// Feeds arbitrary bytes to the block-file loader. A file that loads must also survive every
// lookup and edit, and saving it must be stable: what Save writes loads again and saves
// to the very same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "fuzz_support.h"
#include "levelfiles/grf_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    GrfFile grf;
    if (!grf.LoadFromBytes(std::span<const uint8_t>(data, size))) {
        CHECK(grf.BlockCount() == 0 && grf.SymbolCount() == 0 && !grf.LastError().empty());
        return 0;
    }
    // Nothing loaded can claim more memory than the input had.
    size_t payload = 0;
    for (const GrfBlock& b : grf.Blocks()) {
        CHECK(b.length == b.Payload().size());
        payload += b.Payload().size();
    }
    CHECK(payload <= size);

    for (size_t i = 0; i < grf.BlockCount(); ++i) {
        const GrfBlock& b = grf.Blocks()[i];
        CHECK(grf.BlockByHandle(b.handle) == &b);
        if (const char* name = b.BlockName()) {
            const GrfBlock* found = grf.BlockByName(name);
            // Found through the first symbol with that text (texts may repeat).
            CHECK(found == nullptr || found->nameHandle == grf.SymbolHandle(name));
        }
    }
    for (size_t i = 0; i < grf.SymbolCount(); ++i) {
        const char* text = grf.SymbolTextAt(i);
        CHECK(text != nullptr);
        // A symbol stored with the handle 0xFFFFFFFF is found as "none".
        const uint32_t h = grf.SymbolHandle(text);
        CHECK(h == kGrfNone || grf.SymbolText(h) != nullptr);
    }

    const std::vector<uint8_t> first = grf.Serialize();
    GrfFile again;
    CHECK(!first.empty() && again.LoadFromBytes(first));
    CHECK(again.Serialize() == first);

    // Edits keep the file consistent and saveable.
    bool existed = false;
    for (const GrfSymbol& sym : again.Symbols())
        existed |= std::strcmp(sym.Text(), "fuzz") == 0;
    const uint32_t h = again.AddSymbolRef("fuzz");
    // A new symbol gets a handle no other symbol has, whatever handles the file holds.
    if (!existed)
        CHECK(h != kGrfNone && std::strcmp(again.SymbolText(h), "fuzz") == 0);
    if (again.BlockCount() > 0)
        again.DeleteBlock(static_cast<uint32_t>(data[0]) % again.BlockCount());
    const std::vector<uint8_t> edited = again.Serialize();
    GrfFile third;
    CHECK(!edited.empty() && third.LoadFromBytes(edited));
    return 0;
}
