// Writing the script value tree back as a ".valuetable" block.
//
// Only top-level groups are written, each after its members (depth first, members in
// order), so entry indices run 0 ... total-1 in file order. The name table lists every
// written name once, sorted byte-wise, with ids 0, 1, 2, ... in that order and the number
// of written entries that bear it. Every written node's entryIndex is set to its new index;
// the level save then stores each instance's group index from its node.
//
// Decoding the bytes written here and encoding again gives the same bytes.
#pragma once

#include <cstdint>
#include <vector>

struct ValueTree;

// The block bytes for the level's tree; renumbers its written nodes.
std::vector<uint8_t> EncodeValueTree();
// The block bytes for `tree`; renumbers its written nodes.
std::vector<uint8_t> EncodeValueTree(ValueTree& tree);
