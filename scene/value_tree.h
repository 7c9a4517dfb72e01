// The editable form of the script value table: heap nodes whose groups own their members.
//
// DecodeValueTree builds it from the ".valuetable" block right after the flat table; each
// instance links to its own top-level group node (FindTopLevel); the object window prints
// and replaces such a node (AssignNode); the level save writes the block back from the
// tree (EncodeValueTree, in value_encode.h).
//
// Every node has exactly one owner: its group, or the tree for a top-level node. The
// decoder keeps it that way on blocks the program's own writer never makes:
// - a member position outside the entry list is skipped;
// - a node listed more than once (by two groups, or twice by one) stays with the first
//   listing in position order, and the later listings are skipped;
// - a loop of groups (a group that lists itself or one of its owners) is cut where it
//   reaches the loop's lowest-positioned node, which becomes top-level.
// So every decoded node is reachable from exactly one top-level node. Destroying, copying
// and encoding work without recursion, so a deeply nested block cannot exhaust the stack.
//
// Truncated blocks stop where the flat decoder stops (value_table.h), so both forms hold
// the same entries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "scene/pooled_text.h"
#include "scene/value_type.h"

struct GrfBlock;

struct ValueNode;

// A group's members, owned, in order: the vector operations the tree needs, in 16 bytes
// (a std::vector takes 24, and a level holds one list per node, most of them empty).
class ValueNodeList {
public:
    using value_type = std::unique_ptr<ValueNode>;
    using iterator = value_type*;
    using const_iterator = const value_type*;
    using reverse_iterator = std::reverse_iterator<iterator>;
    using const_reverse_iterator = std::reverse_iterator<const_iterator>;
    using size_type = size_t;
    using difference_type = std::ptrdiff_t;
    using reference = value_type&;
    using const_reference = const value_type&;

    ValueNodeList() = default;
    ValueNodeList(const ValueNodeList&) = delete;
    ValueNodeList& operator=(const ValueNodeList&) = delete;
    ValueNodeList(ValueNodeList&& other) noexcept { Swap(other); }
    ValueNodeList& operator=(ValueNodeList&& other) noexcept;
    // Takes the nodes of `nodes` (left empty).
    ValueNodeList& operator=(std::vector<value_type>&& nodes);
    ~ValueNodeList();

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    iterator begin() { return items_; }
    iterator end() { return items_ + size_; }
    const_iterator begin() const { return items_; }
    const_iterator end() const { return items_ + size_; }
    reverse_iterator rbegin() { return reverse_iterator(end()); }
    reverse_iterator rend() { return reverse_iterator(begin()); }
    const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
    const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }
    value_type& operator[](size_t i) { return items_[i]; }
    const value_type& operator[](size_t i) const { return items_[i]; }
    value_type& front() { return items_[0]; }
    const value_type& front() const { return items_[0]; }
    value_type& back() { return items_[size_ - 1]; }
    const value_type& back() const { return items_[size_ - 1]; }

    void push_back(value_type node);
    void pop_back();
    iterator insert(const_iterator at, value_type node);
    iterator erase(const_iterator at);
    // Grows with empty pointers or destroys the nodes past `count`.
    void resize(size_t count);
    void reserve(size_t count);
    void clear();
    // Hands every node over, in order; the list is left empty.
    std::vector<value_type> TakeAll();

private:
    void Swap(ValueNodeList& other) noexcept;
    void Reallocate(size_t capacity);

    value_type* items_ = nullptr;
    uint32_t size_ = 0;
    uint32_t capacity_ = 0;
};

// A level holds several nodes per object, so a node is kept small: its texts are pooled
// (pooled_text.h), the fields are ordered to leave no padding, and nodes come from slabs.
struct ValueNode {
    int32_t type = ValueTypeCode(ValueType::Int);
    int32_t entryIndex = -1;  // index read from the block; -1 until a save numbers the node
    PooledText name;
    PooledText stringValue;  // a String's text
    ValueNodeList members;   // a Group's members, owned, in order
    uint32_t scalar = 0;     // Bool: low byte 0 or 1; Int: i32 bits; Float: f32 bits

    ValueNode() = default;
    ValueNode(const ValueNode&) = delete;
    ValueNode& operator=(const ValueNode&) = delete;
    ValueNode(ValueNode&&) = default;
    ValueNode& operator=(ValueNode&&) = default;
    ~ValueNode();  // destroys the members without recursion

    // Nodes are taken from slabs of their own (value_tree.cpp), without a heap header each.
    static void* operator new(size_t size);
    static void operator delete(void* node, size_t size) noexcept;

    bool BoolValue() const { return (scalar & 0xFF) != 0; }
    int32_t IntValue() const { return static_cast<int32_t>(scalar); }
    float FloatValue() const;
    void SetBool(bool value) { scalar = value ? 1u : 0u; }
    void SetInt(int32_t value) { scalar = static_cast<uint32_t>(value); }
    void SetFloat(float value);
};

struct ValueTree {
    std::vector<std::unique_ptr<ValueNode>> nodes;  // top-level nodes, in entry order

    // The first top-level node whose entryIndex equals `index`; nullptr if none.
    ValueNode* FindTopLevel(int32_t index) const;
};

// The level's tree (one per process).
ValueTree& GetValueTree();
// Destroys all its nodes.
void ResetValueTree();

// The cursor the tree decoder reads a block with. Read(n) copies n bytes and advances, or,
// when fewer than n remain, copies nothing, leaves the target unchanged and returns false.
// ReadByte() gives the next byte and advances, or 0 at the end. Skip(n) moves by n unless
// the position would become negative; it may move past the end, after which reads fail.
class BlockReader {
public:
    explicit BlockReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    bool Read(void* target, size_t n);
    uint8_t ReadByte();
    void Skip(int64_t n);

    // Little-endian helpers over Read; on failure `value` is unchanged.
    bool ReadI16(int16_t& value);
    bool ReadI32(int32_t& value);
    bool ReadU32(uint32_t& value);
    // Bytes up to a zero byte (not included) or the end of the block.
    std::string ReadString();
    // The same text as a view into the block (valid as long as the block's bytes are).
    std::string_view ReadStringView();

    size_t Position() const { return position_; }
    size_t Remaining() const { return position_ < bytes_.size() ? bytes_.size() - position_ : 0; }

private:
    std::span<const uint8_t> bytes_;
    size_t position_ = 0;
};

// Rebuilds the level's tree from a ".valuetable" block; a null block leaves it empty.
void DecodeValueTree(const GrfBlock* block);
// Rebuilds the level's tree from the block's bytes.
void DecodeValueTree(std::span<const uint8_t> block);
// Rebuilds `tree` from the block's bytes (see the promises above).
void DecodeValueTree(ValueTree& tree, std::span<const uint8_t> block);

// Destroys a group's members, then makes the node an Int with scalar 0 and entryIndex -1;
// its name and stringValue stay.
void ClearNode(ValueNode& node);
// ClearNode(target), then copies type, name and entryIndex and, by type, a Bool's byte, an
// Int's or Float's scalar, a String's text, or a Group's members as new nodes copied the
// same way, in order. `source` may lie inside `target` (it is copied before the clear).
void AssignNode(ValueNode& target, const ValueNode& source);
