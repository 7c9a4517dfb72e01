// Fuzz target for the text form of script values: any text either parses or fails without
// harm, and whatever parses prints to a text that reads back and prints the same again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "scene/value_text_parse.h"
#include "scene/value_text_print.h"
#include "scene/value_tree.h"

namespace {

void Check(bool holds) {
    if (!holds)
        __builtin_trap();
}

// The printout of a nested text grows with the square of its depth; this keeps each run
// quick while still allowing a couple of thousand levels.
constexpr size_t kMaxInput = 16384;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxInput)
        return 0;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    ValueTextReader reader(text);
    ValueNode node;
    const bool parsed = ParseNode(reader, node);
    Check(reader.Position() <= text.size());
    if (!parsed)
        return 0;

    std::string once;
    PrintNode(node, once, false, 0);
    ValueTextReader again(once);
    ValueNode reread;
    Check(ParseNode(again, reread));
    std::string twice;
    PrintNode(reread, twice, false, 0);
    Check(once == twice);

    // The object window's copy into the instance's group gives the same text as well.
    ValueNode target;
    AssignNode(target, reread);
    std::string copied;
    PrintNode(target, copied, false, 0);
    Check(copied == once);
    return 0;
}
