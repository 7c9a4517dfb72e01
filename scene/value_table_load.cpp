// Decoding the level's flat value table from its block file.
#include "levelfiles/grf_file.h"
#include "platform/log.h"
#include "scene/value_table.h"

void DecodeValueTable(const GrfFile& grf) {
    ValueTable& table = GetValueTable();
    table = ValueTable{};  // lets go of the previous level's bytes
    const GrfBlock* block = grf.BlockByName(".valuetable");
    if (!block) {
        DebugMessage("\nValuetable not found");
        return;
    }
    // The entries are read from the block's own bytes, which the table shares.
    DecodeValueTable(table, block->Store(), block->Payload());
}
