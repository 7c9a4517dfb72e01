/*
 * Checks the bounded little-endian byte reader and the Put functions that append values to a byte
 * vector. The reader keeps a position and a failure state: a read that goes too far yields zeros,
 * and from then on the reader stays failed, so a caller can read several values and check once at
 * the end.
 */
#include "support/byte_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

TEST(ByteReader, ReadsLittleEndianValues) {
    const std::vector<uint8_t> bytes = {0x01, 0x02, 0x03, 0x04, 0xFE, 0xFF, 0x00,
                                        0x00, 0x80, 0x3F, 0xFF, 0xFF, 0xFF, 0xFF};
    ByteReader r(bytes);
    EXPECT_EQ(r.U32(), 0x04030201u);
    EXPECT_EQ(r.I16(), -2);
    EXPECT_EQ(r.U16(), 0u);
    // Bytes 6 to 9 hold 0x3F800000, which is 1.0f.
    ByteReader f(bytes.data() + 6, 4);
    EXPECT_EQ(f.F32(), 1.0f);
    // The reads so far took 4 + 2 + 2 bytes, so skipping two reaches offset 10, where the last
    // four bytes are all 0xFF.
    r.Skip(2);
    EXPECT_EQ(r.I32(), -1);
    EXPECT_TRUE(r.Ok());
    EXPECT_EQ(r.Remaining(), 0u);
}

TEST(ByteReader, AReadPastTheEndFailsAndStaysFailed) {
    const std::vector<uint8_t> bytes = {1, 2, 3};
    ByteReader r(bytes);
    EXPECT_EQ(r.U16(), 0x0201u);
    EXPECT_EQ(r.U32(), 0u);  // only one byte left: zero, and failed
    EXPECT_TRUE(r.Failed());
    EXPECT_EQ(r.Remaining(), 0u);
    EXPECT_EQ(r.U8(), 0u);  // the last byte is not handed out after a failure
    EXPECT_FALSE(r.Seek(0));
    EXPECT_TRUE(r.Bytes(0).empty());

    uint8_t out[4] = {9, 9, 9, 9};
    ByteReader s(bytes);
    EXPECT_FALSE(s.Raw(out, 4));
    EXPECT_EQ(out[0] | out[1] | out[2] | out[3], 0);
    EXPECT_FALSE(s.Raw(nullptr, 0));  // failed already: nothing to copy, nothing touched
}

TEST(ByteReader, CountsAreCheckedWithoutOverflow) {
    const std::vector<uint8_t> bytes(16);
    ByteReader r(bytes);
    r.Skip(4);
    struct Case {
        uint64_t count, itemSize;
        bool fits;
    };
    // Twelve bytes are left after the skip: 3 x 4 fits exactly, 4 x 4 does not, and items of size
    // 0 fit in any number.
    const Case cases[] = {
        {3, 4, true},
        {12, 1, true},
        {13, 1, false},
        {4, 4, false},
        {std::numeric_limits<uint64_t>::max(), 2, false},
        {2, std::numeric_limits<uint64_t>::max(), false},
        {std::numeric_limits<uint64_t>::max(), 0, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(r.CanHold(c.count, c.itemSize), c.fits) << c.count << " x " << c.itemSize;
    // Adding this size to position 4 would wrap round to 3 and look valid, so it has to be checked
    // against what is left.
    EXPECT_FALSE(r.Skip(std::numeric_limits<size_t>::max()));
    EXPECT_TRUE(r.Failed());
}

TEST(ByteReader, SubReadersCoverOneChunk) {
    const std::vector<uint8_t> bytes = {1, 0, 0, 0, 2, 0, 0, 0, 3};
    ByteReader r(bytes);
    // Sub moves r past the chunk, and a failure inside the chunk does not reach r.
    ByteReader chunk = r.Sub(4);
    EXPECT_EQ(chunk.Size(), 4u);
    EXPECT_EQ(chunk.U32(), 1u);
    EXPECT_EQ(chunk.U8(), 0u);
    EXPECT_TRUE(chunk.Failed());  // the chunk ends where it ends, whatever follows
    EXPECT_TRUE(r.Ok());
    EXPECT_EQ(r.U32(), 2u);
    ByteReader tooLong = r.Sub(2);  // one byte left
    EXPECT_TRUE(tooLong.Failed());
    EXPECT_TRUE(r.Failed());
}

TEST(ByteWriter, AppendsTheLayoutTheReaderReads) {
    std::vector<uint8_t> out;
    PutU8(out, 7);
    PutU16(out, 0xBEEF);
    PutI32(out, -5);
    PutF32(out, -2.5f);
    PutU32(out, 0);
    // Offset 11 is 1 + 2 + 4 + 4, the start of the zero written last.
    PatchU32(out, 11, 0x11223344);
    ByteReader r(out);
    EXPECT_EQ(r.U8(), 7u);
    EXPECT_EQ(r.U16(), 0xBEEFu);
    EXPECT_EQ(r.I32(), -5);
    EXPECT_EQ(r.F32(), -2.5f);
    EXPECT_EQ(r.U32(), 0x11223344u);
    EXPECT_EQ(r.Remaining(), 0u);
}
