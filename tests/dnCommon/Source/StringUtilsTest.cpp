/*
 * Checks the shared helpers: ResultStatus flags and messages, VersionInfo texts, host app names,
 * and StringUtils' conversions, splitting, number formatting, error texts, date formats and BSTR
 * handling.
 */
#include "StringUtils.h"

#include "ResultStatus.h"
#include "VersionInfo.h"

#include <gtest/gtest.h>
#include <regex>
#include <stdexcept>

TEST(ResultStatus, ClearedMeansSuccessAndSettersKeepFlagsComplementary)
{
    ResultStatus status;
    // A new status has both flags at zero, which counts as success; after each setter exactly one
    // of ok and failed is 1.
    EXPECT_EQ(status.failed, 0);
    EXPECT_EQ(status.ok, 0);
    setResult(status, L"fine", true);
    EXPECT_EQ(status.ok, 1);
    EXPECT_EQ(status.failed, 0);
    setResult(status, L"bad", false);
    EXPECT_EQ(status.ok, 0);
    EXPECT_EQ(status.failed, 1);
    EXPECT_EQ(getResultMessage(status), "bad");
    clearResult(status);
    EXPECT_EQ(status.failed, 0);
    EXPECT_EQ(status.message[0], L'\0');
}

TEST(ResultStatus, LongMessagesAreCutTo255Characters)
{
    ResultStatus wide;
    // The message holds 255 characters; longer texts are cut rather than rejected, and the narrow
    // setter widens before cutting.
    setResult(wide, std::wstring(300, L'w'), false);
    EXPECT_EQ(std::wstring(wide.message), std::wstring(255, L'w'));
    ResultStatus narrow;
    setResultFromNarrow(narrow, std::string(300, 'n'), true);
    EXPECT_EQ(std::wstring(narrow.message), std::wstring(255, L'n'));
    EXPECT_EQ(narrow.failed, 0);
}

TEST(VersionInfo, Texts)
{
    struct Case
    {
        VersionInfo version;
        const char* text;
    };
    // A nonzero fourth field adds a beta suffix; a major of 255 gives the unknown text followed by
    // the minor and patch values.
    const Case cases[] = {
        {{2, 5, 3, 0}, "2.5.3"},
        {{2, 5, 3, 1}, "2.5.3.beta1"},
        {{2, 6, 0, 3}, "2.6.0.beta3"},
        {{255, 4, 7, 0}, "Unknown Version. Infos : 4.7"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(versionToString(c.version), c.text);
        EXPECT_EQ(versionToWString(c.version), stringToWString(c.text));
    }
}

TEST(HostApp, NamesAndUnknownNumbers)
{
    // Numbers with no name come back as their decimal text.
    EXPECT_EQ(getHostAppName(0), "Unknown");
    EXPECT_EQ(getHostAppName(4), "Adobe Media Encoder");
    EXPECT_EQ(getHostAppName(10), "Desktop");
    EXPECT_EQ(getHostAppName(11), "11");
    EXPECT_EQ(getHostAppNameW(42), L"42");
}

TEST(StringUtils, NarrowingAndWidening)
{
    // Characters that fit in one byte keep their value and the others are dropped.
    EXPECT_EQ(wstringToString(L"a\u00e9\u4e2db"), "a\xe9"
                                                  "b");
    EXPECT_EQ(stringToWString("a\xe9"), L"a\u00e9");
    EXPECT_EQ(wstringToUtf8(L"\u00e9\U0001F3AC"), "\xC3\xA9\xF0\x9F\x8E\xAC");
    EXPECT_EQ(utf8ToWString("\xC3\xA9\xF0\x9F\x8E\xAC"), L"\u00e9\U0001F3AC");
    // Invalid UTF-8 throws range_error instead of being replaced.
    EXPECT_THROW(utf8ToWString("bad \xFF"), std::range_error);

    char buffer[8];
    // The 8-byte buffer takes "abc" and returns 0; the 13 characters of "much too long" do not
    // fit, so a nonzero result comes back and the buffer holds an empty string.
    EXPECT_EQ(wstringToMultiByte(buffer, sizeof(buffer), L"abc"), 0);
    EXPECT_STREQ(buffer, "abc");
    EXPECT_NE(wstringToMultiByte(buffer, sizeof(buffer), L"much too long"), 0);
    EXPECT_STREQ(buffer, "");
}

TEST(StringUtils, WcharArrayStopsAt2048Characters)
{
    std::wstring out = L"previous";
    const std::wstring unterminated(5000, L'x');
    // Reading stops after 2048 characters when no terminator comes; a null source leaves out as it
    // was, and a null out is ignored.
    wcharArrayToWString(&out, unterminated.c_str());
    EXPECT_EQ(out.size(), 2048u);
    wcharArrayToWString(&out, nullptr);
    EXPECT_EQ(out.size(), 2048u);
    wcharArrayToWString(nullptr, L"ignored");
}

TEST(StringUtils, Numbers)
{
    EXPECT_EQ(doubleToString(0.5), "0.5000000000");
    EXPECT_EQ(doubleToString(-2.25), "-2.2500000000");
    // Padding only adds zeros, so 123 with width 2 stays 123.
    EXPECT_EQ(toZeroPaddedString(7, 2), "07");
    EXPECT_EQ(toZeroPaddedString(123, 2), "123");
    std::string piped = "a|b||c";
    removePipeChars(piped);
    EXPECT_EQ(piped, "abc");
}

TEST(StringUtils, SplitKeepsEmptyPieces)
{
    using Pieces = std::vector<std::wstring>;
    // Each character of the delimiter text separates on its own, empty pieces are kept, and an
    // empty input gives one empty piece.
    EXPECT_EQ(splitString(L"a,b,,c", L","), (Pieces{L"a", L"b", L"", L"c"}));
    EXPECT_EQ(splitString(L"a,", L","), (Pieces{L"a", L""}));
    EXPECT_EQ(splitString(L"", L","), (Pieces{L""}));
    EXPECT_EQ(splitString(L",x", L","), (Pieces{L"", L"x"}));
    EXPECT_EQ(splitString(L"a;b,c", L";,"), (Pieces{L"a", L"b", L"c"}));
}

TEST(StringUtils, HresultTexts)
{
    // Codes past 0x80040200 give their offset from it: 0x205 gives 5, and 0xFFFF gives 65535 - 512
    // = 65023; 0x200 itself gets the generic unknown text.
    EXPECT_EQ(hresultToString(static_cast<HRESULT>(0x80040200u)), L"Unknown error 0x80040200");
    EXPECT_EQ(hresultToString(static_cast<HRESULT>(0x80040205u)), L"IDispatch error #5");
    EXPECT_EQ(hresultToString(static_cast<HRESULT>(0x8004FFFFu)), L"IDispatch error #65023");
    EXPECT_EQ(hresultToString(E_FAIL), L"Unspecified error");
    EXPECT_EQ(hresultToString(E_INVALIDARG), L"The parameter is incorrect.");
}

TEST(StringUtils, DateTimeFormats)
{
    // Format 0 is readable, 1 is safe in file names, and any other value gives an empty string.
    const std::string readable = wstringToString(getDateTimeString(0));
    const std::string fileName = wstringToString(getDateTimeString(1));
    EXPECT_TRUE(std::regex_match(readable, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)"))) << readable;
    EXPECT_TRUE(std::regex_match(fileName, std::regex(R"(\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d)"))) << fileName;
    EXPECT_EQ(getDateTimeString(2), L"");
}

TEST(StringUtils, FillWChar64)
{
    char16_t field[64];
    // All 64 entries are filled, the first and the last included.
    fillWChar64(field, u'z');
    EXPECT_EQ(field[0], u'z');
    EXPECT_EQ(field[63], u'z');
    fillWChar64(field, 0);
    EXPECT_EQ(field[63], 0);
}

TEST(StringUtils, BstrConversions)
{
    BSTR text = nullptr;
    // Each narrow byte becomes one wide character, so the four bytes give length 4.
    stringToBSTR(&text, "caf\xe9");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(SysStringLen(text), 4u);
    EXPECT_EQ(bstrToWString(text), L"caf\u00e9");
    EXPECT_EQ(bstrToString(text), "caf\xe9");
    SysFreeString(text);

    const wchar_t withNul[] = {L'a', L'\0', L'b'};
    BSTR embedded = SysAllocStringLen(withNul, 3);
    // Conversion stops at the first nul and ignores the stored length of 3; a null BSTR gives an
    // empty string.
    EXPECT_EQ(bstrToWString(embedded), L"a");
    SysFreeString(embedded);
    EXPECT_EQ(bstrToWString(nullptr), L"");
    EXPECT_EQ(bstrToString(nullptr), "");
}
