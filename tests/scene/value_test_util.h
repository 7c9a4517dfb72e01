// Helpers shared by the value table and value tree tests.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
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

// A fresh node of `type` named `name`: no value, no members.
inline std::unique_ptr<ValueNode> Node(ValueType type, std::string name) {
    auto node = std::make_unique<ValueNode>();
    node->type = ValueTypeCode(type);
    node->name = std::move(name);
    return node;
}

// Appends `member` to `group`; returns the member in its new place.
inline ValueNode& Add(ValueNode& group, std::unique_ptr<ValueNode> member) {
    group.members.push_back(std::move(member));
    return *group.members.back();
}
