// The tree decoder's cursor over a ".valuetable" block.
#include <cstring>
#include <limits>

#include "scene/value_tree.h"

bool BlockReader::Read(void* target, size_t n) {
    if (n > Remaining())
        return false;
    if (n)
        std::memcpy(target, bytes_.data() + position_, n);
    position_ += n;
    return true;
}

uint8_t BlockReader::ReadByte() {
    if (Remaining() == 0)
        return 0;
    return bytes_[position_++];
}

void BlockReader::Skip(int64_t n) {
    if (n < 0) {
        uint64_t back = static_cast<uint64_t>(-(n + 1)) + 1;  // |n| without overflow
        if (back <= position_)
            position_ -= static_cast<size_t>(back);
        return;
    }
    // Past the end is allowed (reads then fail); saturate instead of wrapping around.
    uint64_t forward = static_cast<uint64_t>(n);
    if (forward > std::numeric_limits<size_t>::max() - position_) {
        position_ = std::numeric_limits<size_t>::max();
    } else {
        position_ += static_cast<size_t>(forward);
    }
}

bool BlockReader::ReadI16(int16_t& value) {
    uint8_t b[2];
    if (!Read(b, 2))
        return false;
    value = static_cast<int16_t>(static_cast<uint16_t>(b[0] | (b[1] << 8)));
    return true;
}

bool BlockReader::ReadU32(uint32_t& value) {
    uint8_t b[4];
    if (!Read(b, 4))
        return false;
    value = static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
            (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
    return true;
}

bool BlockReader::ReadI32(int32_t& value) {
    uint32_t bits;
    if (!ReadU32(bits))
        return false;
    value = static_cast<int32_t>(bits);
    return true;
}

std::string BlockReader::ReadString() {
    return std::string(ReadStringView());
}

std::string_view BlockReader::ReadStringView() {
    // Same as ReadByte up to a zero byte (which ReadByte also yields at the end), done a
    // run at a time.
    size_t left = Remaining();
    if (left == 0)
        return {};
    const uint8_t* start = bytes_.data() + position_;
    const void* zero = std::memchr(start, 0, left);
    size_t length = zero ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - start) : left;
    position_ += zero ? length + 1 : length;
    return {reinterpret_cast<const char*>(start), length};
}
