// Bounds-checked little-endian reading of a byte buffer.
//
// Every binary decoder of the program reads through this one class. A read that would
// pass the end of the buffer fails and leaves the reader in a failed state; later reads
// fail too, so a decoder can read a whole record and check once. Counts taken from a file
// are checked with CanHold() against what remains before anything is allocated for them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

class ByteReader {
public:
    ByteReader() = default;
    explicit ByteReader(std::span<const uint8_t> data) : data_(data) {}
    ByteReader(const uint8_t* data, size_t size) : data_(data, size) {}

    size_t Size() const { return data_.size(); }
    size_t Position() const { return pos_; }
    size_t Remaining() const { return failed_ ? 0 : data_.size() - pos_; }
    bool Failed() const { return failed_; }
    bool Ok() const { return !failed_; }
    std::span<const uint8_t> Data() const { return data_; }

    // True when `count` items of `itemSize` bytes fit in what remains (overflow-safe).
    bool CanHold(uint64_t count, uint64_t itemSize) const {
        if (failed_)
            return false;
        if (itemSize == 0)
            return true;
        return count <= Remaining() / itemSize;
    }

    bool Seek(size_t pos) {
        if (failed_ || pos > data_.size())
            return Fail();
        pos_ = pos;
        return true;
    }
    bool Skip(size_t n) {
        if (!CanHold(n, 1))
            return Fail();
        pos_ += n;
        return true;
    }

    uint8_t U8() {
        uint8_t v = 0;
        Raw(&v, 1);
        return v;
    }
    uint16_t U16() {
        uint8_t b[2] = {};
        Raw(b, 2);
        return static_cast<uint16_t>(b[0] | (b[1] << 8));
    }
    uint32_t U32() {
        uint8_t b[4] = {};
        Raw(b, 4);
        return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
               (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
    }
    int16_t I16() { return static_cast<int16_t>(U16()); }
    int32_t I32() { return static_cast<int32_t>(U32()); }
    float F32() {
        uint32_t bits = U32();
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }

    // Copies n bytes out; on failure the destination is zero-filled.
    bool Raw(void* out, size_t n) {
        if (!CanHold(n, 1)) {
            if (n)
                std::memset(out, 0, n);
            return Fail();
        }
        if (n)
            std::memcpy(out, data_.data() + pos_, n);
        pos_ += n;
        return true;
    }

    // A view of the next n bytes, advancing past them; empty and failed when they do not fit.
    std::span<const uint8_t> Bytes(size_t n) {
        if (!CanHold(n, 1)) {
            Fail();
            return {};
        }
        auto s = data_.subspan(pos_, n);
        pos_ += n;
        return s;
    }

    // A reader over the next n bytes (a chunk); this reader moves past them.
    ByteReader Sub(size_t n) {
        auto s = Bytes(n);
        ByteReader r(s);
        if (failed_)
            r.failed_ = true;
        return r;
    }

private:
    bool Fail() {
        failed_ = true;
        return false;
    }

    std::span<const uint8_t> data_;
    size_t pos_ = 0;
    bool failed_ = false;
};

// Little-endian appends for writers (the counterpart of ByteReader).
#include <vector>
inline void PutU8(std::vector<uint8_t>& out, uint8_t v) {
    out.push_back(v);
}
inline void PutU16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
inline void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline void PutI32(std::vector<uint8_t>& out, int32_t v) {
    PutU32(out, static_cast<uint32_t>(v));
}
inline void PutF32(std::vector<uint8_t>& out, float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    PutU32(out, bits);
}
inline void PutBytes(std::vector<uint8_t>& out, std::span<const uint8_t> bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
}
inline void PatchU32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
