// Decoding the flat value table from a ".valuetable" block.
#include "scene/value_table.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "support/byte_reader.h"

namespace {

constexpr size_t kEntryHeaderSize = 27;  // type, reserved, index, reserved, name id, 3 reserved
constexpr size_t kNameIdAt = 11;         // in the entry header
constexpr size_t kSmallestEntry = kEntryHeaderSize + 8;  // no payload, then the trailer

// Bytes up to a zero byte (consumed, not kept) or the end of the data.
std::string ReadZeroTerminated(ByteReader& in) {
    const size_t left = in.Remaining();
    if (left == 0)
        return {};
    const uint8_t* start = in.Data().data() + in.Position();
    const void* zero = std::memchr(start, 0, left);
    const size_t length =
        zero ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - start) : left;
    std::span<const uint8_t> text = in.Bytes(length);
    if (zero)
        in.Skip(1);
    return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

// Moves past what ReadZeroTerminated would read.
void SkipZeroTerminated(ByteReader& in) {
    const size_t left = in.Remaining();
    if (left == 0)
        return;
    const uint8_t* start = in.Data().data() + in.Position();
    const void* zero = std::memchr(start, 0, left);
    in.Skip(zero ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - start) + 1 : left);
}

void ReadNames(ValueTable& table, ByteReader& in, int32_t count) {
    for (int32_t k = 0; k < count; ++k) {
        if (in.Remaining() == 0)
            return;
        std::string name = ReadZeroTerminated(in);
        if (in.Remaining() < 4)
            return;  // the id is cut off: the block ends here
        int32_t id = in.I32();
        in.Skip(4);  // use count
        // A repeated id keeps the last name. Ids usually come in rising order: append.
        auto& names = table.names;
        if (names.empty() || names.rbegin()->first < id) {
            names.emplace_hint(names.end(), id, std::move(name));
        } else {
            names[id] = std::move(name);
        }
    }
}

// The entries' name lookups. A level numbers its names 0 ... N-1, so a vector indexed by id
// finds them without a search of the map; other ids go to the map, which adds an id it
// lacks with the empty name.
class NameIndex {
public:
    explicit NameIndex(ValueTable& table) : table_(table) {
        const size_t limit = 2 * table.names.size() + 64;
        for (auto& [id, name] : table.names) {
            if (id < 0 || static_cast<size_t>(id) >= limit)
                continue;
            if (byId_.size() <= static_cast<size_t>(id))
                byId_.resize(static_cast<size_t>(id) + 1, nullptr);
            byId_[static_cast<size_t>(id)] = &name;
        }
    }

    const std::string& operator()(int32_t id) {
        if (id >= 0 && static_cast<size_t>(id) < byId_.size()) {
            const std::string*& slot = byId_[static_cast<size_t>(id)];
            if (!slot)
                slot = &table_.names[id];  // map nodes stay where they are
            return *slot;
        }
        return table_.names[id];
    }

private:
    ValueTable& table_;
    std::vector<const std::string*> byId_;
};

// Reads a payload into `entry`, or, without one, only moves past it the same way. A
// group's members are read only when `members` is set.
void ReadPayload(ValueEntry* entry, int32_t type, ByteReader& in, bool members = true) {
    if (type == ValueType::Bool) {
        if (in.Remaining() >= 1) {
            const uint8_t value = in.U8();
            if (entry)
                entry->boolValue = value;
        }
    } else if (type == ValueType::Int) {
        if (in.Remaining() >= 4) {
            const int32_t value = in.I32();
            if (entry)
                entry->intValue = value;
        }
    } else if (type == ValueType::Float) {
        if (in.Remaining() >= 4) {
            const float value = in.F32();
            if (entry)
                entry->floatValue = value;
        }
    } else if (type == ValueType::String) {
        if (entry)
            entry->stringValue = ReadZeroTerminated(in);
        else
            SkipZeroTerminated(in);
    } else if (type == ValueType::Group) {
        if (!members || in.Remaining() < 4)
            return;
        int32_t count = in.I32();
        // Members are added as they are read, so a count larger than the data allocates
        // no more than the block holds.
        for (int32_t k = 0; k < count; ++k) {
            if (in.Remaining() < 4)
                return;
            const int32_t position = in.I32();
            if (entry)
                entry->members.push_back(position);
            in.Skip(4);  // reserved
        }
    }
}

}  // namespace

ValueTable& GetValueTable() {
    static ValueTable table;
    return table;
}

void ResetValueTable() {
    GetValueTable() = ValueTable{};
}

void ValueEntryList::Reset(Bytes bytes, std::span<const uint8_t> block) {
    bytes_ = std::move(bytes);
    block_ = block;
    starts_.clear();
    nameOfId_.clear();
    nameById_.clear();
    Changed();
}

void ValueEntryList::Add(size_t offset, int32_t nameId, const std::string& name) {
    starts_.push_back(static_cast<uint32_t>(offset));
    generation_.value = 0;  // a member position passed over may now be held
    const size_t id = static_cast<size_t>(nameId);
    if (nameId >= 0 && id < nameById_.size() && nameById_[id])
        return;  // the map has it already
    const std::string* kept;
    if (nameOfId_.empty() || nameOfId_.rbegin()->first < nameId)
        kept = &nameOfId_.emplace_hint(nameOfId_.end(), nameId, name)->second;
    else
        kept = &nameOfId_.try_emplace(nameId, name).first->second;
    // Ids far above the entry count (a damaged or hand-made block) stay in the map alone,
    // so the vector never grows past a few slots per entry.
    if (nameId >= 0 && id < 2 * starts_.size() + 64) {
        if (nameById_.size() <= id)
            nameById_.resize(id + 1, nullptr);
        nameById_[id] = kept;
    }
}

int32_t ValueEntryList::Type(size_t i) const {
    ByteReader in(block_);
    in.Seek(starts_[i]);
    return in.I16();
}

const std::string& ValueEntryList::Name(size_t i) const {
    const int32_t id = I32At(starts_[i] + kNameIdAt);
    if (id >= 0 && static_cast<size_t>(id) < nameById_.size() && nameById_[static_cast<size_t>(id)])
        return *nameById_[static_cast<size_t>(id)];
    return nameOfId_.find(id)->second;
}

int32_t ValueEntryList::I32At(size_t at) const {
    // Every caller asks for a word inside the block (each entry's 27-byte header lies in
    // it, and MemberCount counts only the positions it holds); one past it reads as 0.
    if (at > block_.size() || block_.size() - at < 4)
        return 0;
    const uint8_t* b = block_.data() + at;
    return static_cast<int32_t>(static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
                                (static_cast<uint32_t>(b[2]) << 16) |
                                (static_cast<uint32_t>(b[3]) << 24));
}

namespace {

std::atomic<uint64_t> g_generations{0};

// What one thread's lookups keep for the next: the scene build asks several names of one
// group in a row, and the same few names of every group. Each thread keeps its own, so
// lookups may run side by side on a list that does not change meanwhile.
struct LookupMemo {
    const ValueEntryList* list = nullptr;
    uint64_t generation = 0;
    // The members of the group walked last, with their names' addresses (null for an id
    // outside the dense ids), in stored order.
    struct MemberName {
        const std::string* text;
        int32_t position;
    };
    size_t group = static_cast<size_t>(-1);
    std::vector<MemberName> members;

    // Forgets what it kept of another list or of this one before a change.
    void For(const ValueEntryList* l, uint64_t g) {
        if (list == l && generation == g && g != 0)
            return;
        list = l;
        generation = g;
        group = static_cast<size_t>(-1);
        members.clear();
    }
};

thread_local LookupMemo t_memo;

}  // namespace

void ValueEntryList::Changed() {
    generation_.value = ++g_generations;
}

int64_t ValueEntryList::FindMember(size_t i, std::string_view name) const {
    t_memo.For(this, generation_.value);
    size_t& memoGroup_ = t_memo.group;
    std::vector<LookupMemo::MemberName>& memo_ = t_memo.members;
    if (memoGroup_ != i) {
        memo_.clear();
        size_t first = 0;
        const size_t count = MemberCount(i, &first);
        for (size_t k = 0; k < count; ++k) {
            const int32_t member = I32At(first + 8 * k);
            if (member < 0 || static_cast<size_t>(member) >= starts_.size())
                continue;
            const int32_t id = I32At(starts_[static_cast<size_t>(member)] + kNameIdAt);
            const size_t slot = static_cast<size_t>(id);
            memo_.push_back(
                {id >= 0 && slot < nameById_.size() ? nameById_[slot] : nullptr, member});
        }
        memoGroup_ = i;
    }
    for (const LookupMemo::MemberName& member : memo_) {
        if (member.text ? *member.text == name : Name(static_cast<size_t>(member.position)) == name)
            return member.position;
    }
    return -1;
}

size_t ValueEntryList::MemberCount(size_t i, size_t* firstPosition) const {
    if (Type(i) != ValueType::Group)
        return 0;
    const size_t countAt = starts_[i] + kEntryHeaderSize;
    if (countAt + 4 > block_.size())
        return 0;
    const int32_t count = I32At(countAt);
    *firstPosition = countAt + 4;
    if (count <= 0 || *firstPosition + 4 > block_.size())
        return 0;
    // A position is read when its four bytes are there, the reserved word after it or not.
    const size_t held = (block_.size() - *firstPosition - 4) / 8 + 1;
    return std::min(static_cast<size_t>(count), held);
}

std::vector<int32_t> ValueEntryList::Members(size_t i) const {
    std::vector<int32_t> members;
    ForEachMember(i, [&](int32_t member) { members.push_back(member); });
    return members;
}

ValueEntry ValueEntryList::operator[](size_t i) const {
    ValueEntry entry;
    entry.type = Type(i);
    entry.name = Name(i);
    ByteReader in(block_);
    in.Seek(starts_[i] + kEntryHeaderSize);
    ReadPayload(&entry, entry.type, in);
    return entry;
}

ValueEntry ValueEntryList::ScalarValue(size_t i) const {
    ValueEntry entry;
    entry.type = Type(i);
    ByteReader in(block_);
    in.Seek(starts_[i] + kEntryHeaderSize);
    ReadPayload(&entry, entry.type, in, false);
    return entry;
}

void DecodeValueTable(ValueTable& table, ValueEntryList::Bytes bytes,
                      std::span<const uint8_t> block) {
    // Emptied in place: a reload of the same level needs no new room for its entries.
    table.names.clear();
    table.entries.Reset(std::move(bytes), block);
    ByteReader in(block);

    in.Skip(6);
    int32_t nameCount = in.I32();
    in.Skip(6 + 4);
    ReadNames(table, in, nameCount);
    NameIndex nameOf(table);

    in.Skip(5);
    int32_t entryCount = in.I32();
    in.Skip(5 + 4);
    if (entryCount > 0) {
        // Never more than the block can hold, whatever the count says.
        table.entries.Reserve(
            std::min(static_cast<size_t>(entryCount), in.Remaining() / kSmallestEntry));
    }
    for (int32_t i = 0; i < entryCount; ++i) {
        if (in.Remaining() < kEntryHeaderSize)
            break;
        const size_t offset = in.Position();
        const int32_t type = in.I16();
        in.Skip(9);
        int32_t nameId = in.I32();
        in.Skip(12);
        table.entries.Add(offset, nameId, nameOf(nameId));
        ReadPayload(nullptr, type, in);
        in.Skip(8);
    }
    table.entries.Finish();
}

void DecodeValueTable(ValueTable& table, std::span<const uint8_t> block) {
    auto bytes = std::make_shared<const std::vector<uint8_t>>(block.begin(), block.end());
    const std::span<const uint8_t> copy(*bytes);
    DecodeValueTable(table, std::move(bytes), copy);
}
