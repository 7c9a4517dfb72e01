// Writing the value tree as a ".valuetable" block.
#include "scene/value_encode.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_map>

#include "scene/value_tree.h"
#include "support/byte_reader.h"

namespace {

// The nodes to write, members before their group, in file order; the top-level nodes that
// are not groups are left out. Walks with an explicit stack so depth costs no stack.
std::vector<ValueNode*> WriteOrder(ValueTree& tree) {
    std::vector<ValueNode*> order;
    std::vector<std::pair<ValueNode*, size_t>> stack;  // node, next member to visit
    for (auto& top : tree.nodes) {
        if (top->type != ValueType::Group)
            continue;
        stack.emplace_back(top.get(), 0);
        while (!stack.empty()) {
            auto& [node, next] = stack.back();
            if (node->type == ValueType::Group && next < node->members.size()) {
                ValueNode* member = node->members[next++].get();
                stack.emplace_back(member, 0);
                continue;
            }
            order.push_back(node);
            stack.pop_back();
        }
    }
    return order;
}

size_t PayloadSize(const ValueNode& node) {
    if (node.type == ValueType::Bool)
        return 1;
    if (node.type == ValueType::Int || node.type == ValueType::Float)
        return 4;
    if (node.type == ValueType::String)
        return node.stringValue.size() + 1;
    if (node.type == ValueType::Group)
        return 4 + 8 * node.members.size();
    return 0;
}

void PutZeros(std::vector<uint8_t>& out, size_t n) {
    out.insert(out.end(), n, 0);
}

void PutText(std::vector<uint8_t>& out, std::string_view text) {
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
}

}  // namespace

std::vector<uint8_t> EncodeValueTree(ValueTree& tree) {
    std::vector<ValueNode*> order = WriteOrder(tree);

    // Count names with a hash map, then order the distinct ones byte-wise for their ids.
    std::unordered_map<std::string_view, size_t> slotOf;
    std::vector<std::pair<std::string_view, int32_t>> names;  // name, count
    std::vector<size_t> nameSlot;
    nameSlot.reserve(order.size());
    size_t size = 20 + 18;
    for (ValueNode* node : order) {
        auto [it, added] = slotOf.try_emplace(node->name, names.size());
        if (added)
            names.emplace_back(node->name, 0);
        ++names[it->second].second;
        nameSlot.push_back(it->second);
        size += 35 + PayloadSize(*node);
    }
    std::vector<size_t> sorted(names.size());
    for (size_t i = 0; i < sorted.size(); ++i)
        sorted[i] = i;
    std::sort(sorted.begin(), sorted.end(),
              [&](size_t a, size_t b) { return names[a].first < names[b].first; });
    std::vector<int32_t> idOfSlot(names.size());
    for (size_t id = 0; id < sorted.size(); ++id) {
        idOfSlot[sorted[id]] = static_cast<int32_t>(id);
        size += names[sorted[id]].first.size() + 1 + 8;
    }

    std::vector<uint8_t> out;
    out.reserve(size);
    const int32_t nameCount = static_cast<int32_t>(names.size());
    PutZeros(out, 6);
    PutI32(out, nameCount);
    PutZeros(out, 6);
    PutI32(out, nameCount);
    for (size_t slot : sorted) {
        PutText(out, names[slot].first);
        PutI32(out, idOfSlot[slot]);
        PutI32(out, names[slot].second);
    }

    const int32_t total = static_cast<int32_t>(order.size());
    PutZeros(out, 5);
    PutI32(out, total);
    PutZeros(out, 5);
    PutI32(out, total);

    // Members come before their group in `order`, so a group's member indices are set by
    // the time the group is written.
    for (size_t i = 0; i < order.size(); ++i) {
        ValueNode& node = *order[i];
        node.entryIndex = static_cast<int32_t>(i);
        PutU16(out, static_cast<uint16_t>(node.type));
        PutU8(out, 0);
        PutI32(out, node.entryIndex);
        PutI32(out, 1);
        PutI32(out, idOfSlot[nameSlot[i]]);
        PutZeros(out, 12);
        if (node.type == ValueType::Bool) {
            PutU8(out, node.BoolValue() ? 1 : 0);
        } else if (node.type == ValueType::Int || node.type == ValueType::Float) {
            PutU32(out, node.scalar);
        } else if (node.type == ValueType::String) {
            PutText(out, node.stringValue);
        } else if (node.type == ValueType::Group) {
            PutI32(out, static_cast<int32_t>(node.members.size()));
            for (const auto& member : node.members) {
                PutI32(out, member->entryIndex);
                PutI32(out, 1);
            }
        }
        PutI32(out, node.entryIndex);
        PutI32(out, 0);
    }
    return out;
}

std::vector<uint8_t> EncodeValueTree() {
    return EncodeValueTree(GetValueTree());
}
