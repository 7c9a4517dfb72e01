// Writing the value tree as a ".valuetable" block.
#include "scene/value_encode.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>

#include "scene/value_tree.h"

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

// Writes into a buffer sized in advance: the encoder knows every byte count before it
// writes, so no write needs a bounds check or a growth step.
class BlockWriter {
public:
    explicit BlockWriter(uint8_t* at) : at_(at) {}

    void Zeros(size_t n) {
        std::memset(at_, 0, n);
        at_ += n;
    }
    void U8(uint8_t v) { *at_++ = v; }
    void U16(uint16_t v) {
        at_[0] = static_cast<uint8_t>(v);
        at_[1] = static_cast<uint8_t>(v >> 8);
        at_ += 2;
    }
    void U32(uint32_t v) {
        at_[0] = static_cast<uint8_t>(v);
        at_[1] = static_cast<uint8_t>(v >> 8);
        at_[2] = static_cast<uint8_t>(v >> 16);
        at_[3] = static_cast<uint8_t>(v >> 24);
        at_ += 4;
    }
    void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
    // The text and its terminating zero byte.
    void Text(std::string_view text) {
        if (!text.empty())
            std::memcpy(at_, text.data(), text.size());
        at_ += text.size();
        *at_++ = 0;
    }
    const uint8_t* At() const { return at_; }

private:
    uint8_t* at_;
};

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

    std::vector<uint8_t> out(size);
    BlockWriter w(out.data());
    const int32_t nameCount = static_cast<int32_t>(names.size());
    w.Zeros(6);
    w.I32(nameCount);
    w.Zeros(6);
    w.I32(nameCount);
    for (size_t slot : sorted) {
        w.Text(names[slot].first);
        w.I32(idOfSlot[slot]);
        w.I32(names[slot].second);
    }

    const int32_t total = static_cast<int32_t>(order.size());
    w.Zeros(5);
    w.I32(total);
    w.Zeros(5);
    w.I32(total);

    // Members come before their group in `order`, so a group's member indices are set by
    // the time the group is written.
    for (size_t i = 0; i < order.size(); ++i) {
        ValueNode& node = *order[i];
        node.entryIndex = static_cast<int32_t>(i);
        w.U16(static_cast<uint16_t>(node.type));
        w.U8(0);
        w.I32(node.entryIndex);
        w.I32(1);
        w.I32(idOfSlot[nameSlot[i]]);
        w.Zeros(12);
        if (node.type == ValueType::Bool) {
            w.U8(node.BoolValue() ? 1 : 0);
        } else if (node.type == ValueType::Int || node.type == ValueType::Float) {
            w.U32(node.scalar);
        } else if (node.type == ValueType::String) {
            w.Text(node.stringValue);
        } else if (node.type == ValueType::Group) {
            w.I32(static_cast<int32_t>(node.members.size()));
            for (const auto& member : node.members) {
                w.I32(member->entryIndex);
                w.I32(1);
            }
        }
        w.I32(node.entryIndex);
        w.I32(0);
    }
    assert(w.At() == out.data() + out.size());
    return out;
}

std::vector<uint8_t> EncodeValueTree() {
    return EncodeValueTree(GetValueTree());
}
