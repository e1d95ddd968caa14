/*
 * Checks the conversions between UTF-8, UTF-16 and wide strings: lossless round trips across
 * planes, U+FFFD for malformed input, and cutting text into fixed-size UTF-16 fields.
 */
#include "os/Text.h"

#include <gtest/gtest.h>

using namespace corvanta::text;

TEST(Text, RoundTripsEveryPlane)
{
    const std::wstring wide = L"Caf\u00e9 \u65e5\u672c \U0001F3AC end";
    EXPECT_EQ(utf8ToWide(wideToUtf8(wide)), wide);
    EXPECT_EQ(utf16ToWide(wideToUtf16(wide)), wide);
    // U+1F3AC lies outside the basic plane, so UTF-16 needs the surrogate pair D83C DFAC.
    EXPECT_EQ(wideToUtf16(L"\U0001F3AC"), u"\xD83C\xDFAC");
}

TEST(Text, InvalidInputBecomesReplacementCharacter)
{
    struct Case
    {
        std::string bytes;
        std::wstring expected;
    };
    // Each byte that cannot begin or continue a valid sequence becomes its own U+FFFD, so the
    // overlong pair gives two and the encoded surrogate gives three.
    const Case cases[] = {
        {"a\xFF"
         "b",
         L"a\uFFFDb"},
        {"\xC3", L"\uFFFD"},                     // truncated sequence
        {"\xC0\xAF", L"\uFFFD\uFFFD"},           // overlong
        {"\xED\xA0\x80", L"\uFFFD\uFFFD\uFFFD"}, // encoded surrogate
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(utf8ToWide(c.bytes), c.expected);
        EXPECT_FALSE(isValidUtf8(c.bytes));
    }
    EXPECT_TRUE(isValidUtf8("plain \xC3\xA9"));
    // A lone high surrogate becomes one U+FFFD, and the character after it is kept.
    EXPECT_EQ(utf16ToWide(u"\xD800x"), L"\uFFFDx");
}

TEST(Text, FixedFieldsCutWithoutSplittingPairs)
{
    char16_t field[4];
    // The field holds 3 units plus a terminator, and the pair would need units 3 and 4, so it is
    // dropped whole and "ab" remains.
    copyToUtf16Field(L"ab\U0001F3AC", field, 4);
    EXPECT_EQ(std::u16string(field), u"ab");
    copyToUtf16Field(L"abcdef", field, 4);
    EXPECT_EQ(utf16FieldToWide(field, 4), L"abc");
    // With no terminator, reading stops at the given length of 3.
    const char16_t unterminated[3] = {u'x', u'y', u'z'};
    EXPECT_EQ(utf16FieldToWide(unterminated, 3), L"xyz");
}
