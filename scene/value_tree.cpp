// The value tree's nodes, its lookup, and the node operations of the object window.
#include "scene/value_tree.h"

#include <cstring>
#include <utility>

namespace {

using NodeList = std::vector<std::unique_ptr<ValueNode>>;

// Destroys a whole subtree one node at a time: every node is taken out of its group
// before it dies, so no destructor ever recurses.
void DestroyMembers(NodeList& members) {
    if (members.empty())
        return;
    NodeList pending = std::move(members);
    members.clear();
    constexpr size_t kAhead = 4;  // nodes fetched ahead: a big tree is not in the cache
    while (!pending.empty()) {
        if (pending.size() > kAhead)
            __builtin_prefetch(pending[pending.size() - 1 - kAhead].get());
        std::unique_ptr<ValueNode> node = std::move(pending.back());
        pending.pop_back();
        for (auto& member : node->members)
            pending.push_back(std::move(member));
        node->members.clear();
    }
}

// The fields AssignNode copies for one node, without its members.
void CopyOwnFields(ValueNode& target, const ValueNode& source) {
    target.type = source.type;
    target.name = source.name;
    target.entryIndex = source.entryIndex;
    if (source.type == ValueType::Bool) {
        target.scalar = source.scalar & 0xFF;
    } else if (source.type == ValueType::Int || source.type == ValueType::Float) {
        target.scalar = source.scalar;
    } else if (source.type == ValueType::String) {
        target.stringValue = source.stringValue;
    }
}

// What AssignNode makes of `source` in a new node, members included, built with an explicit
// stack of (source, copy) pairs.
std::unique_ptr<ValueNode> CopySubtree(const ValueNode& source) {
    auto root = std::make_unique<ValueNode>();
    CopyOwnFields(*root, source);
    std::vector<std::pair<const ValueNode*, ValueNode*>> pending{{&source, root.get()}};
    while (!pending.empty()) {
        auto [from, to] = pending.back();
        pending.pop_back();
        if (from->type != ValueType::Group)
            continue;
        for (const auto& member : from->members) {
            auto copy = std::make_unique<ValueNode>();
            CopyOwnFields(*copy, *member);
            pending.emplace_back(member.get(), copy.get());
            to->members.push_back(std::move(copy));
        }
    }
    return root;
}

}  // namespace

ValueNode::~ValueNode() {
    DestroyMembers(members);
}

float ValueNode::FloatValue() const {
    float value;
    std::memcpy(&value, &scalar, sizeof value);
    return value;
}

void ValueNode::SetFloat(float value) {
    std::memcpy(&scalar, &value, sizeof scalar);
}

ValueNode* ValueTree::FindTopLevel(int32_t index) const {
    for (const auto& node : nodes) {
        if (node->entryIndex == index)
            return node.get();
    }
    return nullptr;
}

ValueTree& GetValueTree() {
    static ValueTree tree;
    return tree;
}

void ResetValueTree() {
    GetValueTree().nodes.clear();
}

void ClearNode(ValueNode& node) {
    DestroyMembers(node.members);
    node.type = ValueTypeCode(ValueType::Int);
    node.scalar = 0;
    node.entryIndex = -1;
}

void AssignNode(ValueNode& target, const ValueNode& source) {
    // Copy first: `source` may be `target` itself or lie among its members, which the
    // clear destroys.
    std::unique_ptr<ValueNode> copy = CopySubtree(source);
    ClearNode(target);
    CopyOwnFields(target, *copy);
    target.members = std::move(copy->members);
}
