/*
 * Checks the sidecar LUT helpers. fromLUTStringToFloatVector turns LUT text into numbers.
 * rewriteSidecarLutText rewrites the root post_3dlut_sidecar_data member of a sidecar's JSON text
 * as fixed-precision numbers, three per line. updateSidecarWithGoodLUTSyntax does the same to a
 * file on disk. When a rewrite is refused, the message says why and the file must stay byte for
 * byte as it was.
 */
#include "LutUtility.h"

#include "JsonFile.h"
#include "TempProfile.h"

#include <gtest/gtest.h>

using corvanta::test::readFile;
using corvanta::test::writeFile;

namespace
{
// Each continuation line of a rewritten LUT starts with these 32 spaces.
const std::string kIndent(32, ' ');
} // namespace

TEST(LutUtility, NumbersAreTakenFromSpaceSeparatedPieces)
{
    struct Case
    {
        const wchar_t* text;
        std::vector<double> expected;
    };
    const Case cases[] = {
        {L"0.5 1 -2.25", {0.5, 1.0, -2.25}},
        {L"1  2   3 ", {1.0, 2.0, 3.0}},
        {L"1 abc 2 3", {1.0, 2.0, 3.0}},
        {L"+4 5x \t6", {4.0, 5.0, 6.0}},
        {L"", {}},
        {L"   ", {}},
    };
    // Text is split on spaces; a piece without a number, such as "abc", is dropped and "5x" yields
    // 5, so this parser never reports a failure.
    for (const Case& c : cases)
    {
        // The vector starts with 99 so the test shows that it is replaced, not appended to.
        std::vector<double> values = {99.0};
        const ResultStatus status = fromLUTStringToFloatVector(c.text, values);
        EXPECT_EQ(status.failed, 0);
        EXPECT_EQ(status.ok, 0);
        EXPECT_EQ(values, c.expected) << std::string(c.text, c.text + wcslen(c.text));
    }
}

TEST(LutUtility, LutMemberGetsOneEntryPerLine)
{
    const std::string sidecar = "{\r\n"
                                "    \"iso\": 800,\r\n"
                                "    \"post_3dlut_sidecar_data\": \"0 0.025 0.05 1 1 1 0.5 0.5 0.5\",\r\n"
                                "    \"exposure\": 0\r\n"
                                "}";
    // A leading byte-order mark is read past, as the settings model reads it, and not written back.
    for (const std::string_view mark : {std::string_view(), kUtf8ByteOrderMark})
    {
        std::string out;
        // The lines outside the LUT keep "\r\n"; inside the value, each entry of three numbers
        // with ten decimals ends in "\n".
        ASSERT_EQ(rewriteSidecarLutText(std::string(mark) + sidecar, out).failed, 0);
        EXPECT_EQ(out, "{\r\n"
                       "    \"iso\": 800,\r\n"
                       "    \"post_3dlut_sidecar_data\": \"0.0000000000 0.0250000000 0.0500000000\n" +
                           kIndent + "1.0000000000 1.0000000000 1.0000000000\n" + kIndent +
                           "0.5000000000 0.5000000000 0.5000000000\",\r\n"
                           "    \"exposure\": 0\r\n"
                           "}");
    }
}

// Only the root's own LUT member: members that hold the key deeper down or in their name or text stay as
// they are, and the last member gets no comma.
TEST(LutUtility, OnlyTheRootsLutMemberIsRewritten)
{
    const std::string others = "    \"post_3dlut_sidecar_data_copy\": \"4 5 6\",\n"
                               "    \"nested\": {\"post_3dlut_sidecar_data\": \"7 8 9,\"},\n"
                               "    \"notes\": \"post_3dlut_sidecar_data: 1 2\",\n";
    // The LUT member comes last, so the rewrite must not add a comma after it.
    const std::string sidecar = "{\n" + others + "    \"post_3dlut_sidecar_data\": \"1 2 3\"\n}\n";
    std::string out;
    ASSERT_EQ(rewriteSidecarLutText(sidecar, out).failed, 0);
    EXPECT_EQ(out, "{\n" + others +
                       "    \"post_3dlut_sidecar_data\": \"1.0000000000 2.0000000000 3.0000000000\"\n}\n");

    // Text that is no JSON object is refused rather than rewritten line by line.
    for (const char* text : {"{\n    \"post_3dlut_sidecar_data\": \"1 2 3\"\n    \"b\": 1\n}",
                             "[\"post_3dlut_sidecar_data\", \"1 2 3\"]"})
    {
        const ResultStatus status = rewriteSidecarLutText(text, out);
        EXPECT_EQ(std::wstring(status.message),
                  L"Impossible to update Sidecar LUT : the sidecar is not a valid JSON object")
            << text;
    }
}

TEST(LutUtility, LutWithoutNumbersIsLeftAsItIs)
{
    // An empty LUT yields no numbers, so the text comes back unchanged and without a failure.
    const std::string sidecar = "{\n    \"post_3dlut_sidecar_data\": \"\",\n    \"iso\": 1\n}\n";
    std::string out;
    ASSERT_EQ(rewriteSidecarLutText(sidecar, out).failed, 0);
    EXPECT_EQ(out, sidecar);
}

class LutUtilityFile : public corvanta::test::TempProfileTest
{
protected:
    // Each test writes its sidecar into the fixture's temporary profile folder.
    std::filesystem::path sidecar() const { return profile() / "clip.sidecar"; }
};

TEST_F(LutUtilityFile, RefusedRewritesLeaveTheSidecarUntouched)
{
    struct Case
    {
        std::string content;
        std::wstring message;
    };
    // Unlike fromLUTStringToFloatVector, the file rewrite refuses any piece that is not a number,
    // and the message quotes the piece.
    const Case cases[] = {
        {"{\n    \"post_3dlut_sidecar_data\": \"1 2 3 4 5 6 7 8\"\n}\n",
         L"Impossible to update Sidecar LUT if Lut Vector length is not a multiple of 3"},
        // Dropped, the piece would move every later number into another entry.
        {"{\n    \"post_3dlut_sidecar_data\": \"1 2 x 3 4 5 6\"\n}\n",
         L"Impossible to update Sidecar LUT : \"x\" is not a number"},
        {"{\n    \"post_3dlut_sidecar_data\": \"1 2 3 4 5 6x\"\n}\n",
         L"Impossible to update Sidecar LUT : \"6x\" is not a number"},
        {"{\n    \"post_3dlut_sidecar_data\": \"1 2 \xC3\x28\"\n}\n",
         L"Impossible to update Sidecar LUT : the sidecar is not a valid JSON object"},
        // Valid JSON that the settings model does not read either: the reason is said.
        {"{\n    \"post_3dlut_sidecar_data\": \"1 2 3\",\n    \"scale\": 1e400\n}\n",
         L"Impossible to update Sidecar LUT : the sidecar holds a number beyond the range of a double"},
        {"{\n    \"post_3dlut_sidecar_data\": \"1 2 3\",\n    \"grade\": " + std::string(kMaxJsonDepth, '[') +
             std::string(kMaxJsonDepth, ']') + "\n}\n",
         L"Impossible to update Sidecar LUT : the sidecar holds more than 256 levels of nesting"},
    };
    for (const Case& c : cases)
    {
        writeFile(sidecar(), c.content);
        const ResultStatus status = updateSidecarWithGoodLUTSyntax(sidecar().wstring());
        EXPECT_EQ(status.failed, 1);
        EXPECT_EQ(std::wstring(status.message), c.message);
        // A refused rewrite leaves the file exactly as it was written.
        EXPECT_EQ(readFile(sidecar()), c.content);
    }
    const ResultStatus missing = updateSidecarWithGoodLUTSyntax((profile() / "none.sidecar").wstring());
    // A missing file is reported with its path and is not created.
    EXPECT_EQ(std::wstring(missing.message), L"Impossible to update Sidecar LUT : there is no sidecar at " +
                                                 (profile() / "none.sidecar").wstring());
    EXPECT_FALSE(std::filesystem::exists(profile() / "none.sidecar"));
}

TEST_F(LutUtilityFile, FileIsRewrittenInPlace)
{
    writeFile(sidecar(), "{\n    \"post_3dlut_sidecar_data\": \"1 2 3 4 5 6\"\n}");
    ASSERT_EQ(updateSidecarWithGoodLUTSyntax(sidecar().wstring()).failed, 0);
    EXPECT_EQ(readFile(sidecar()),
              "{\n    \"post_3dlut_sidecar_data\": \"1.0000000000 2.0000000000 3.0000000000\n" + kIndent +
                  "4.0000000000 5.0000000000 6.0000000000\"\n}");
    // Only the sidecar remains in the profile folder, so the rewrite leaves no other file behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(profile()), {}), 1);
}
