/*
 * Reads fixed-width integers and plain structs from a byte buffer in little-endian order through
 * ByteReader, with one cursor moving through the buffer. A read past the end throws
 * ByteReaderError naming the offset and leaves the cursor where it was, so later shorter reads
 * still succeed.
 */
#include "ByteReader.h"

#include <gtest/gtest.h>
#include <vector>

namespace
{
std::vector<std::byte> bytesOf(std::initializer_list<int> values)
{
    std::vector<std::byte> bytes;
    for (const int v : values)
        bytes.push_back(static_cast<std::byte>(v));
    return bytes;
}

struct Pair
{
    uint16_t a;
    uint16_t b;
};
} // namespace

TEST(ByteReader, ReadsLittleEndianValuesInOrder)
{
    // 01 gives u8 1, 34 12 gives 0x1234, 78 56 34 12 gives 0x12345678, and the last four bytes
    // fill Pair's two fields. The reads take 1+2+4+4 = 11 bytes, so nothing remains.
    const auto bytes = bytesOf({0x01, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0xAA, 0xBB, 0xCC, 0xDD});
    ByteReader reader(bytes);
    EXPECT_EQ(reader.u8(), 0x01);
    EXPECT_EQ(reader.u16(), 0x1234);
    EXPECT_EQ(reader.u32(), 0x12345678u);
    const Pair pair = reader.record<Pair>();
    EXPECT_EQ(pair.a, 0xBBAA);
    EXPECT_EQ(pair.b, 0xDDCC);
    EXPECT_EQ(reader.remaining(), 0u);
}

TEST(ByteReader, ReadPastTheEndNamesTheOffsetAndLeavesTheCursor)
{
    const auto bytes = bytesOf({1, 2, 3});
    ByteReader reader(bytes);
    reader.u16();
    try
    {
        reader.u16();
        FAIL() << "no error";
    }
    catch (const ByteReaderError& e)
    {
        // After the first u16 the cursor is at 2 with one byte left, so the error reports offset 2
        // and 1 byte found.
        EXPECT_EQ(e.offset(), 2u);
        EXPECT_STREQ(e.what(), "Damaged data at byte 2 : expected a u16, found 1 bytes");
    }
    EXPECT_EQ(reader.position(), 2u);
    EXPECT_THROW(reader.record<Pair>(), ByteReaderError);
    EXPECT_EQ(reader.u8(), 3);
}
