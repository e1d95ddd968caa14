/*
 * Tests the text dumps of flat effect records: flatEffectDataToString for the stored record
 * versions and flatDecodeParamsToString for slot structures. A version 0 record is checked line
 * for line, while the other tests compare only labels or substrings. Those tests cover where
 * version 3 adds its lines and where version 6 puts the gamut compression line. They also check
 * that the current record lists its own fields before the two slot dumps under headings, and that
 * a text field filling its whole array prints 63 characters.
 */
#include "FlatEffectData.h"

#include <cstring>
#include <gtest/gtest.h>
#include <sstream>
#include <vector>

namespace
{
// Keeps each line up to and including " : ", so tests compare labels regardless of values. A line
// without " : ", such as a slot heading ending in " :", keeps its first two characters, because
// npos + 3 wraps to 2.
std::vector<std::wstring> labelsOf(const std::wstring& text)
{
    std::vector<std::wstring> labels;
    std::wistringstream in(text);
    for (std::wstring line; std::getline(in, line);)
        labels.push_back(line.substr(0, line.find(L" : ") + 3));
    return labels;
}
} // namespace

TEST(FlatEffectData, VersionZeroTextListsItsFieldsInOrder)
{
    // Value-initialized, so every field not set below is zero; this is why Contrast through
    // Shadows print 0.000000.
    FlatEffectDataV0 record{};
    record.header = {1, 0, 0};
    record.decodeUsing = 2;
    record.colorScience = 5;
    std::strcpy(record.gamut, "Rec.709");
    record.iso = 800;
    record.exposure = 1.5f;
    record.whiteBalancePreset = 7;
    record.customTemp = 4300;
    record.customTint = -5;
    std::strcpy(record.gamma, "Blackmagic Design Film");
    record.saturation = 1.0f;
    record.useVideoBlackLevel = 1;
    // Floats print with six decimals, and isFlat and useVideoBlackLevel print as yes. A version 0
    // record has five curve lines and no White or Black level lines.
    EXPECT_EQ(flatEffectDataToString(record), L"  - IsFlat : yes\n"
                                              L"  - Version : 0\n"
                                              L"  - Decode Using : 2\n"
                                              L"  - Color Science : 5\n"
                                              L"  - Gamut : Rec.709\n"
                                              L"  - ISO : 800\n"
                                              L"  - Exposure : 1.500000\n"
                                              L"  - WhiteBalancePreset : 7\n"
                                              L"      - Custom temp : 4300\n"
                                              L"      - Custom tint : -5\n"
                                              L"  - Gamma : Blackmagic Design Film\n"
                                              L"      - Custom Saturation : 1.000000\n"
                                              L"      - Custom Contrast : 0.000000\n"
                                              L"      - Custom Midpoint : 0.000000\n"
                                              L"      - Custom Highlights : 0.000000\n"
                                              L"      - Custom Shadows : 0.000000\n"
                                              L"      - BlackLvl Used : yes\n");
}

TEST(FlatEffectData, EachVersionAddsItsLinesWhereTheyBelong)
{
    // Only labels are compared. Version 3 adds Highlight Recovery and Lut Mode after Exposure,
    // WhiteLvl and BlackLvl after Shadows, and Camera Name and Analog Gain at the end.
    const std::vector<std::wstring> v3 = labelsOf(flatEffectDataToString(FlatEffectDataV3{}));
    const std::vector<std::wstring> expected3 = {L"  - IsFlat : ",
                                                 L"  - Version : ",
                                                 L"  - Decode Using : ",
                                                 L"  - Color Science : ",
                                                 L"  - Gamut : ",
                                                 L"  - ISO : ",
                                                 L"  - Exposure : ",
                                                 L"  - Highlight Recovery : ",
                                                 L"  - Lut Mode : ",
                                                 L"  - WhiteBalancePreset : ",
                                                 L"      - Custom temp : ",
                                                 L"      - Custom tint : ",
                                                 L"  - Gamma : ",
                                                 L"      - Custom Saturation : ",
                                                 L"      - Custom Contrast : ",
                                                 L"      - Custom Midpoint : ",
                                                 L"      - Custom Highlights : ",
                                                 L"      - Custom Shadows : ",
                                                 L"      - Custom WhiteLvl : ",
                                                 L"      - Custom BlackLvl : ",
                                                 L"      - BlackLvl Used : ",
                                                 L"  - Camera Name : ",
                                                 L"  - Analog Gain : "};
    EXPECT_EQ(v3, expected3);

    const std::vector<std::wstring> v6 = labelsOf(flatDecodeParamsToString(FlatDecodeParams{}));
    ASSERT_GE(v6.size(), 3u);
    EXPECT_EQ(v6[1], L"  - Gamut : ");
    EXPECT_EQ(v6[2], L"  - Gamut Compression Enabled : ");
    // A version 6 slot has exactly one line more than a version 5 slot: the gamut compression
    // line.
    EXPECT_EQ(labelsOf(flatDecodeParamsToString(FlatDecodeParamsV5{})).size() + 1, v6.size());
}

TEST(FlatEffectData, CurrentVersionTextStartsWithTheRecordFields)
{
    FlatEffectData record{};
    record.header = {1, 0, 6};
    record.decodeUsing = 3;
    std::strcpy(record.cameraName, "URSA Mini Pro 12K");
    record.analogGainIsConstant = 1;
    record.customA.gamutCompression = 1;
    const std::wstring text = flatEffectDataToString(record);
    // In the current version the record-level fields print before Decode Using, followed by the
    // slot A heading.
    EXPECT_TRUE(text.starts_with(L"  - IsFlat : yes\n"
                                 L"  - Version : 6\n"
                                 L"  - Camera Name : URSA Mini Pro 12K\n"
                                 L"  - Analog Gain : 0.000000\n"
                                 L"  - Analog Gain Is Constant : 1\n"
                                 L"  - Decode Using : 3\n"
                                 L"**Custom A Params** :\n"))
        << text;
    const size_t a = text.find(L"**Custom A Params** :\n");
    const size_t b = text.find(L"**Custom B Params** :\n");
    ASSERT_NE(a, std::wstring::npos);
    ASSERT_NE(b, std::wstring::npos);
    // 22 is the length of each heading including its newline. The text between the headings must
    // equal slot A's dump exactly, and everything after slot B's heading must equal slot B's dump.
    EXPECT_EQ(text.substr(a + 22, b - a - 22), flatDecodeParamsToString(record.customA));
    EXPECT_EQ(text.substr(b + 22), flatDecodeParamsToString(record.customB));
}

TEST(FlatEffectData, TextFieldWithoutTerminatorStopsAtTheFieldEnd)
{
    FlatDecodeParams slot{};
    // sizeof fills the whole gamut array with no terminator. The dump must print 63 characters
    // followed directly by the next line, so the field does not run into the following field's
    // text.
    std::memset(slot.gamut, 'g', sizeof slot.gamut);
    slot.gamutCompression = 1;
    const std::wstring text = flatDecodeParamsToString(slot);
    EXPECT_NE(text.find(L"  - Gamut : " + std::wstring(63, L'g') + L"\n  - Gamut Compression Enabled : 1\n"),
              std::wstring::npos);
}
