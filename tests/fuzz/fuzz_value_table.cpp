// Fuzz target for the script value table: both decoders on any bytes, then the property
// that what the tree writes reads back and writes again to the same bytes.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "scene/value_encode.h"
#include "scene/value_table.h"
#include "scene/value_test_util.h"
#include "scene/value_tree.h"

namespace {

void Check(bool holds) {
    if (!holds)
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::span<const uint8_t> bytes(data, size);
    ValueTable table;
    DecodeValueTable(table, bytes);
    ValueTree tree;
    DecodeValueTree(tree, bytes);
    // Both forms stop at the same place, and the tree keeps every entry exactly once.
    Check(CountNodes(tree) == table.entries.size());

    std::vector<uint8_t> once = EncodeValueTree(tree);
    ValueTree again;
    DecodeValueTree(again, once);
    std::vector<uint8_t> twice = EncodeValueTree(again);
    Check(once == twice);

    ValueTable written;
    DecodeValueTable(written, once);
    Check(written.entries.size() == CountNodes(again));
    return 0;
}
