// The type codes of the script value table, shared by the flat table and the tree.
//
// An entry's type is kept as the plain 32-bit code read from the block (sign-extended from
// 16 bits) because the game's files may hold codes outside this list (258, for one); such
// entries carry no payload. Compare a stored code with a ValueType directly:
// `entry.type == ValueType::Group`.
#pragma once

#include <cstdint>

enum class ValueType : int32_t {
    Bool = 257,
    Int = 259,
    Float = 260,
    String = 261,
    Group = 262,
};

constexpr int32_t ValueTypeCode(ValueType type) {
    return static_cast<int32_t>(type);
}

constexpr bool operator==(int32_t code, ValueType type) {
    return code == ValueTypeCode(type);
}
