// The flat script value table: the ".valuetable" block of a level as loaded.
//
// DecodeValueTable fills the program-wide ValueTable with the block's name table and its
// entries in file order; a group refers to its members by entry position. The scene build
// reads class names, flags, colours and heights from it through the lookups below, and the
// level info export prints it. It is never changed after the load: edits go to the
// ValueTree (value_tree.h), so the scene and the export always see the values as loaded.
//
// What the decoder promises about bad blocks:
// - It never reads past the block. Decoding stops at the block's end: a name record whose
//   id is cut off ends the name table, and an entry whose fixed 27-byte header does not fit
//   ends the entry list, so `entries` holds only entries that start inside the block (never
//   more than the block can hold, whatever its counts say). A payload cut by the end keeps
//   what was read (an unread number stays 0, a string ends at the block's end).
// - Negative counts read as 0.
// - Group members are stored as read, positions out of range included; the lookups skip
//   such members. A reader that walks groups recursively must guard against a group that
//   lists itself or an ancestor (the tree decoder breaks such loops; the flat table keeps
//   the block's own numbers).
#pragma once

#include <cstdint>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "scene/value_type.h"

class GrfFile;

// One entry as the block holds it, read out when asked for.
struct ValueEntry {
    int32_t type = 0;              // type code, sign-extended from 16 bits
    std::string name;              // text of the entry's name id ("" when the id has none)
    uint8_t boolValue = 0;         // a Bool's payload byte as stored (nonzero is true)
    int32_t intValue = 0;          // an Int's payload
    float floatValue = 0.0f;       // a Float's payload
    std::string stringValue;       // a String's payload; empty for every other type
    std::vector<int32_t> members;  // a Group's member entry positions, in stored order
};

// The entries in file order. The table keeps the block's bytes (shared with the block file
// that holds them, never a copy of a loaded level's block) and where each entry starts, so
// a level's table costs a few bytes per entry; an entry is read from the bytes when it is
// asked for, and the lookups below compare names without reading one out.
class ValueEntryList {
public:
    using Bytes = std::shared_ptr<const std::vector<uint8_t>>;

    class Iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = ValueEntry;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = ValueEntry;

        Iterator() = default;
        Iterator(const ValueEntryList* list, size_t at) : list_(list), at_(at) {}
        ValueEntry operator*() const { return (*list_)[at_]; }
        Iterator& operator++() {
            ++at_;
            return *this;
        }
        Iterator operator++(int) {
            Iterator was = *this;
            ++at_;
            return was;
        }
        bool operator==(const Iterator& other) const { return at_ == other.at_; }

    private:
        const ValueEntryList* list_ = nullptr;
        size_t at_ = 0;
    };

    ValueEntryList() = default;
    // The name pointers lead into the list's own map: a move takes the map's nodes along,
    // a copy would leave them pointing into the original.
    ValueEntryList(const ValueEntryList&) = delete;
    ValueEntryList& operator=(const ValueEntryList&) = delete;
    ValueEntryList(ValueEntryList&&) noexcept = default;
    ValueEntryList& operator=(ValueEntryList&&) noexcept = default;

    size_t size() const { return starts_.size(); }
    bool empty() const { return starts_.empty(); }
    ValueEntry operator[](size_t i) const;
    // Entry `i` without its name and members: what a lookup of one value reads.
    ValueEntry ScalarValue(size_t i) const;
    Iterator begin() const { return {this, 0}; }
    Iterator end() const { return {this, size()}; }

    // Entry `i`'s type code and name, without reading the rest.
    int32_t Type(size_t i) const;
    const std::string& Name(size_t i) const;
    // Entry `i`'s member positions (none for an entry that is not a group), in stored order.
    template <typename Visit>
    void ForEachMember(size_t i, Visit visit) const;
    std::vector<int32_t> Members(size_t i) const;
    // The position of the first member of entry `i` (in stored order, positions the list
    // does not hold passed over) whose name is `name`, or -1.
    int64_t FindMember(size_t i, std::string_view name) const;

    // Empties the list and keeps `bytes` (`block` lies inside it) for the entries to come.
    void Reset(Bytes bytes, std::span<const uint8_t> block);
    // Appends the entry whose 27-byte header starts at `offset` of the block; its name id
    // stands for `name`.
    void Add(size_t offset, int32_t nameId, const std::string& name);
    void Reserve(size_t count) { starts_.reserve(count); }
    // Says the last Add is done: lookups keep what they find of the list from here on (until
    // the next change), where after an Add they find everything anew.
    void Finish() { Changed(); }

private:
    // Where a group's count word lies, and how many member positions the block holds.
    size_t MemberCount(size_t i, size_t* firstPosition) const;
    int32_t I32At(size_t at) const;

    Bytes bytes_;
    std::span<const uint8_t> block_;
    std::vector<uint32_t> starts_;  // where each entry's header lies in the block
    // The entries' names by the ids their headers hold.
    std::map<int32_t, std::string> nameOfId_;
    // The same names by id for the ids a level uses (0 ... N-1), pointing into the map, so
    // that the lookups, which read a name for every member they pass, need no map search.
    std::vector<const std::string*> nameById_;
    // Changes with every change of the list (unique among all lists; 0 after an Add, until
    // Finish): what a lookup keeps of it for the next one (value_table.cpp, one store per
    // thread) is good while it holds.
    // A list moved from has none: what was kept of it went with its content.
    struct Generation {
        uint64_t value = 0;
        Generation() = default;
        Generation(Generation&& other) noexcept : value(std::exchange(other.value, 0)) {}
        Generation& operator=(Generation&& other) noexcept {
            value = std::exchange(other.value, 0);
            return *this;
        }
    };
    Generation generation_;
    void Changed();
};

struct ValueTable {
    std::map<int32_t, std::string> names;  // name id -> name
    ValueEntryList entries;                // index = entry position
};

template <typename Visit>
void ValueEntryList::ForEachMember(size_t i, Visit visit) const {
    size_t first = 0;
    const size_t count = MemberCount(i, &first);
    for (size_t k = 0; k < count; ++k)
        visit(I32At(first + 8 * k));
}

// The level's table (one per process).
ValueTable& GetValueTable();
// Empties it.
void ResetValueTable();

// Rebuilds the level's table from the block ".valuetable" of `grf`. Without that block it
// sends "\nValuetable not found" to the debugger output and leaves the table empty.
void DecodeValueTable(const GrfFile& grf);
// Rebuilds `table` from the bytes of a ".valuetable" block (see the promises above); keeps a
// copy of them.
void DecodeValueTable(ValueTable& table, std::span<const uint8_t> block);
// The same for a block that lies inside `bytes`, which the table then shares.
void DecodeValueTable(ValueTable& table, ValueEntryList::Bytes bytes,
                      std::span<const uint8_t> block);

// Lookups on the members of group `g` (an entry position) of the level's table. Names are
// compared exactly. A `g` outside the table or an entry that is not a group has no members.
//
// FindMember: the first member, in stored order, named `name`; none if none.
std::optional<ValueEntry> FindMember(int32_t g, std::string_view name);
bool HasMember(int32_t g, std::string_view name);
// GetString, GetFloat and GetBool first check `name` against their list of known names
// ("Class", "Mesh", "Model00"; "Diffuse", "DeltaX", "DeltaY"; "Visible", "Tangible",
// "AlwaysFace", "Shadow", "Unlit"). An unknown name shows the message box
// "Warning: Valuetable name not known" (empty caption, OK) every time, and its default is
// "" / 0.0 / false. Then the member is searched; without one the name's default is given.
//
// GetString: the member's stringValue whatever its type ("" for a non-string).
// Defaults: "Class" -> "CInstance", others "".
std::string GetString(int32_t g, std::string_view name);
// GetFloat: a Float's value, an Int's value converted, 0.0 for any other type.
// Defaults: "Diffuse" -> 1.0, others 0.0.
float GetFloat(int32_t g, std::string_view name);
// GetBool: the member's boolValue (so false for a member that is not a Bool).
// Defaults: "Visible" and "Shadow" -> true, others false.
bool GetBool(int32_t g, std::string_view name);
// GetInt: the member's intValue (0 for a member that is not an Int). Without a member:
// message box "Warning: Valuetable name not found" (empty caption, OK) and 0.
int32_t GetInt(int32_t g, std::string_view name);
