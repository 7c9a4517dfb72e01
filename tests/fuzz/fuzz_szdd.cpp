// Feeds arbitrary bytes to the SZDD expander, both as they are and behind the SZDD magic so
// that most inputs reach the decoder. Whatever the bytes, the expander either fails with a
// reason or gives exactly the length its header states, never more than the compressed
// bytes can hold. The input is also packed as an all-literal stream, which must expand back
// to the very same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "fuzz_support.h"
#include "platform/lz_read.h"

static const uint8_t kMagic[8] = {'S', 'Z', 'D', 'D', 0x88, 0xF0, 0x27, 0x33};

static void PutLength(std::vector<uint8_t>& out, uint32_t length) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(length >> (8 * i)));
}

static void CheckExpansion(const std::vector<uint8_t>& stream) {
    std::string error;
    const auto expanded = ExpandSzdd(stream, &error);
    if (!expanded) {
        CHECK(!error.empty());
        return;
    }
    CHECK(HasSzddMagic(stream) && stream.size() >= 14);
    const uint32_t claimed =
        static_cast<uint32_t>(stream[10]) | (static_cast<uint32_t>(stream[11]) << 8) |
        (static_cast<uint32_t>(stream[12]) << 16) | (static_cast<uint32_t>(stream[13]) << 24);
    CHECK(expanded->size() == claimed);
    // One flag byte and eight two-byte matches of 18 bytes each: the most 17 bytes can give.
    CHECK(expanded->size() <= ((stream.size() - 14) / 17 + 1) * 144);
}

// Every item a literal: flag byte 0xFF, then up to eight bytes as they are.
static std::vector<uint8_t> PackLiterals(const uint8_t* data, size_t size) {
    std::vector<uint8_t> out(kMagic, kMagic + 8);
    out.push_back('A');
    out.push_back(0);
    PutLength(out, static_cast<uint32_t>(size));
    for (size_t i = 0; i < size; i += 8) {
        out.push_back(0xFF);
        for (size_t j = i; j < size && j < i + 8; ++j)
            out.push_back(data[j]);
    }
    return out;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CheckExpansion(std::vector<uint8_t>(data, data + size));

    std::vector<uint8_t> behindMagic(kMagic, kMagic + 8);
    behindMagic.insert(behindMagic.end(), data, data + size);
    CheckExpansion(behindMagic);

    const std::vector<uint8_t> packed = PackLiterals(data, size);
    std::string error;
    const auto expanded = ExpandSzdd(packed, &error);
    CHECK(expanded.has_value());
    CHECK(*expanded == std::vector<uint8_t>(data, data + size));
    return 0;
}
