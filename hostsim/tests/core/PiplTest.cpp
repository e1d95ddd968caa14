/*
 * Round-trip tests for PiPL property lists. write lays properties out behind a 10-byte header, and
 * read parses them back. find and the typed accessors then pull out values. Damaged input must be
 * refused rather than read out of bounds.
 */
#include "host/common/pipl.h"

#include <gtest/gtest.h>

namespace host::pipl
{
namespace
{
std::vector<Property> sample()
{
    // One property of each accessor's type, so a single round trip covers u32, Pascal string, C
    // string, u16 pair and u16.
    return {u32Property(fourCC("kind"), fourCC("eFKT")),
            pascalProperty(fourCC("name"), "Corvanta Layer Settings"),
            cStringProperty(fourCC("8664"), "EffectMain"), u16PairProperty(fourCC("eSVR"), 13, 25),
            u16Property(fourCC("eINF"), 0)};
}

TEST(Pipl, WritesTheWindowsLayoutAndReadsItBack)
{
    const auto bytes = write(sample());
    // header 10, kind 16+4, name 16+24, entry 16+12 (11 padded), eSVR 16+4, eINF 16+4 (2 padded)
    EXPECT_EQ(bytes.size(), 10u + 20 + 40 + 28 + 20 + 20);
    EXPECT_EQ(bytes[0], 1);
    // Byte 0 is the version that read checks, and byte 6 holds the property count, 5.
    EXPECT_EQ(bytes[6], 5);

    std::string error;
    const auto read = pipl::read(bytes.data(), bytes.size(), error);
    ASSERT_TRUE(read) << error;
    ASSERT_EQ(read->size(), 5u);
    EXPECT_EQ(u32Value(*find(*read, fourCC("kind"))), fourCC("eFKT"));
    EXPECT_EQ(pascalText(*find(*read, fourCC("name"))), "Corvanta Layer Settings");
    EXPECT_EQ(cStringText(*find(*read, fourCC("8664"))), "EffectMain");
    EXPECT_EQ(u16PairValue(*find(*read, fourCC("eSVR"))), (std::pair<uint16_t, uint16_t>{13, 25}));
    EXPECT_EQ(u16Value(*find(*read, fourCC("eINF"))), 0);
    EXPECT_EQ(find(*read, fourCC("eMNA")), nullptr);
}

TEST(Pipl, DamagedResourcesAreRefusedNotOverread)
{
    const auto whole = write(sample());
    // Every shorter prefix of a valid resource, down to zero bytes, must be refused.
    for (size_t cut = 0; cut < whole.size(); ++cut)
    {
        std::string error;
        EXPECT_FALSE(read(whole.data(), cut, error)) << cut;
    }
    auto badVendor = whole;
    // Byte 10 is the first byte after the header, where read expects the vendor 8BIM; the error
    // names it.
    badVendor[10] = 'X';
    std::string error;
    EXPECT_FALSE(read(badVendor.data(), badVendor.size(), error));
    EXPECT_NE(error.find("8BIM"), std::string::npos);
    auto badVersion = whole;
    badVersion[0] = 2;
    EXPECT_FALSE(read(badVersion.data(), badVersion.size(), error));

    // Two bytes: a length byte of 200 followed by one character, so the stated length runs past
    // the data.
    const Property longPascal{fourCC("name"), {200, 'a'}};
    EXPECT_FALSE(pascalText(longPascal));
    // There is no NUL terminator, so cStringText returns nothing.
    const Property unterminated{fourCC("8664"), {'a', 'b'}};
    EXPECT_FALSE(cStringText(unterminated));
}
} // namespace
} // namespace host::pipl
