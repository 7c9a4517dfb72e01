// The value tree's nodes, its lookup, and the node operations of the object window.
#include "scene/value_tree.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <utility>

namespace {

// Destroys a whole subtree one node at a time: every node is taken out of its group
// before it dies, so no destructor ever recurses.
void DestroyMembers(ValueNodeList& members) {
    if (members.empty())
        return;
    std::vector<std::unique_ptr<ValueNode>> pending = members.TakeAll();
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

// Slots of the size of a node, handed out from slabs of many and taken back onto a free
// list for the next node. The slabs are kept for the next level. Under the address
// sanitizer every node is its own allocation, so a use after free is still caught.
class NodeSlabs {
public:
    void* Take() {
        if (free_) {
            FreeSlot* slot = free_;
            free_ = slot->next;
            return slot;
        }
        if (next_ == end_) {
            slabs_.push_back(std::make_unique<Slot[]>(kSlotsPerSlab));
            next_ = slabs_.back().get();
            end_ = next_ + kSlotsPerSlab;
        }
        return next_++;
    }

    void Give(void* node) {
        FreeSlot* slot = static_cast<FreeSlot*>(node);
        slot->next = free_;
        free_ = slot;
    }

private:
    struct alignas(ValueNode) Slot {
        std::byte bytes[sizeof(ValueNode)];
    };
    struct FreeSlot {
        FreeSlot* next;
    };
    static constexpr size_t kSlotsPerSlab = 4096;

    std::vector<std::unique_ptr<Slot[]>> slabs_;
    Slot* next_ = nullptr;
    Slot* end_ = nullptr;
    FreeSlot* free_ = nullptr;
};

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSlabs = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSlabs = false;
#else
constexpr bool kSlabs = true;
#endif
#else
constexpr bool kSlabs = true;
#endif

// Never destroyed: nodes of the program-wide tree are destroyed at exit after it would be.
NodeSlabs& Slabs() {
    static NodeSlabs* slabs = new NodeSlabs;
    return *slabs;
}

}  // namespace

void* ValueNode::operator new(size_t size) {
    if (!kSlabs || size != sizeof(ValueNode))
        return ::operator new(size);
    return Slabs().Take();
}

void ValueNode::operator delete(void* node, size_t size) noexcept {
    if (!node)
        return;
    if (!kSlabs || size != sizeof(ValueNode)) {
        ::operator delete(node);
        return;
    }
    Slabs().Give(node);
}

ValueNodeList& ValueNodeList::operator=(ValueNodeList&& other) noexcept {
    if (this != &other) {
        clear();
        Swap(other);
    }
    return *this;
}

ValueNodeList& ValueNodeList::operator=(std::vector<value_type>&& nodes) {
    clear();
    reserve(nodes.size());
    for (auto& node : nodes)
        push_back(std::move(node));
    nodes.clear();
    return *this;
}

ValueNodeList::~ValueNodeList() {
    clear();
    std::allocator<value_type>().deallocate(items_, capacity_);
}

void ValueNodeList::Swap(ValueNodeList& other) noexcept {
    std::swap(items_, other.items_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
}

void ValueNodeList::Reallocate(size_t capacity) {
    std::allocator<value_type> allocator;
    value_type* items = allocator.allocate(capacity);
    for (uint32_t i = 0; i < size_; ++i) {
        new (items + i) value_type(std::move(items_[i]));
        items_[i].~value_type();
    }
    if (items_)
        allocator.deallocate(items_, capacity_);
    items_ = items;
    capacity_ = static_cast<uint32_t>(capacity);
}

void ValueNodeList::reserve(size_t count) {
    if (count > capacity_)
        Reallocate(count);
}

void ValueNodeList::push_back(value_type node) {
    if (size_ == capacity_)
        Reallocate(capacity_ ? 2 * static_cast<size_t>(capacity_) : 1);
    new (items_ + size_) value_type(std::move(node));
    ++size_;
}

void ValueNodeList::pop_back() {
    items_[--size_].~value_type();
}

ValueNodeList::iterator ValueNodeList::insert(const_iterator at, value_type node) {
    const size_t k = static_cast<size_t>(at - items_);
    push_back(std::move(node));
    std::rotate(items_ + k, items_ + size_ - 1, items_ + size_);
    return items_ + k;
}

ValueNodeList::iterator ValueNodeList::erase(const_iterator at) {
    const size_t k = static_cast<size_t>(at - items_);
    std::move(items_ + k + 1, items_ + size_, items_ + k);
    pop_back();
    return items_ + k;
}

void ValueNodeList::resize(size_t count) {
    while (size_ > count)
        pop_back();
    reserve(count);
    while (size_ < count)
        new (items_ + size_++) value_type();
}

void ValueNodeList::clear() {
    while (size_ > 0)
        pop_back();
}

std::vector<ValueNodeList::value_type> ValueNodeList::TakeAll() {
    std::vector<value_type> nodes;
    nodes.reserve(size_);
    for (auto& node : *this)
        nodes.push_back(std::move(node));
    clear();
    return nodes;
}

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
