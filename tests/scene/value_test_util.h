// Helpers shared by the value table and value tree tests.
#pragma once

#include <cstddef>
#include <vector>

#include "scene/value_tree.h"

// Every node of the tree (top-level nodes and all members below them).
inline size_t CountNodes(const ValueTree& tree) {
    size_t count = 0;
    std::vector<const ValueNode*> pending;
    for (const auto& top : tree.nodes)
        pending.push_back(top.get());
    while (!pending.empty()) {
        const ValueNode* node = pending.back();
        pending.pop_back();
        ++count;
        for (const auto& member : node->members)
            pending.push_back(member.get());
    }
    return count;
}

inline std::vector<std::string> MemberNames(const ValueNode& node) {
    std::vector<std::string> names;
    for (const auto& member : node.members)
        names.push_back(member->name);
    return names;
}
