// Decoding the flat value table from a ".valuetable" block.
#include "scene/value_table.h"

#include <algorithm>

#include "support/byte_reader.h"

namespace {

constexpr size_t kEntryHeaderSize = 27;  // type, reserved, index, reserved, name id, 3 reserved
constexpr size_t kSmallestEntry = kEntryHeaderSize + 8;  // no payload, then the trailer

// Bytes up to a zero byte (consumed, not kept) or the end of the data.
std::string ReadZeroTerminated(ByteReader& in) {
    std::string text;
    while (in.Remaining() > 0) {
        uint8_t c = in.U8();
        if (c == 0)
            break;
        text.push_back(static_cast<char>(c));
    }
    return text;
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
        table.names[id] = std::move(name);
    }
}

const std::string& NameOf(ValueTable& table, int32_t id) {
    // operator[] adds an id the table lacks with the empty name, as the lookups expect.
    return table.names[id];
}

void ReadPayload(ValueEntry& entry, ByteReader& in) {
    if (entry.type == ValueType::Bool) {
        if (in.Remaining() >= 1)
            entry.boolValue = in.U8();
    } else if (entry.type == ValueType::Int) {
        if (in.Remaining() >= 4)
            entry.intValue = in.I32();
    } else if (entry.type == ValueType::Float) {
        if (in.Remaining() >= 4)
            entry.floatValue = in.F32();
    } else if (entry.type == ValueType::String) {
        entry.stringValue = ReadZeroTerminated(in);
    } else if (entry.type == ValueType::Group) {
        if (in.Remaining() < 4)
            return;
        int32_t count = in.I32();
        // Members are added as they are read, so a count larger than the data allocates
        // no more than the block holds.
        for (int32_t k = 0; k < count; ++k) {
            if (in.Remaining() < 4)
                return;
            entry.members.push_back(in.I32());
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

void DecodeValueTable(ValueTable& table, std::span<const uint8_t> block) {
    table = ValueTable{};
    ByteReader in(block);

    in.Skip(6);
    int32_t nameCount = in.I32();
    in.Skip(6 + 4);
    ReadNames(table, in, nameCount);

    in.Skip(5);
    int32_t entryCount = in.I32();
    in.Skip(5 + 4);
    if (entryCount > 0) {
        // Never more than the block can hold, whatever the count says.
        table.entries.reserve(
            std::min(static_cast<size_t>(entryCount), in.Remaining() / kSmallestEntry));
    }
    for (int32_t i = 0; i < entryCount; ++i) {
        if (in.Remaining() < kEntryHeaderSize)
            break;
        ValueEntry entry;
        entry.type = in.I16();
        in.Skip(9);
        int32_t nameId = in.I32();
        in.Skip(12);
        entry.name = NameOf(table, nameId);
        ReadPayload(entry, in);
        in.Skip(8);
        table.entries.push_back(std::move(entry));
    }
}
