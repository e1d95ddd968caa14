/*
 * Checks the default SharedPrefs record, its wide-text dump with and without the clip and frame
 * sections, the size and version rules of readSharedPrefs, and the helpers that write and read
 * fixed-width text fields.
 */
#include "SharedPrefs.h"

#include "RecordText.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

using corvanta::records::fieldText;

TEST(SharedPrefs, FreshRecordHoldsTheDefaults)
{
    const SharedPrefs prefs;
    EXPECT_EQ(prefs.version, 7);
    EXPECT_EQ(prefs.NewPrefs, 1);
    EXPECT_EQ(prefs.useClipAndFrameAttributes, 0);
    EXPECT_EQ(prefs.clipAttributes.colorScienceVersion, 4);
    EXPECT_EQ(fieldText(prefs.clipAttributes.gamut), u"Blackmagic Design");
    EXPECT_EQ(fieldText(prefs.clipAttributes.gamma), u"Blackmagic Design Film");
    EXPECT_EQ(fieldText(prefs.clipAttributes.lutMode), u"Disabled");
    EXPECT_EQ(fieldText(prefs.frameAttributes.timecode), u"00:00:00:00");
    EXPECT_EQ(prefs.frameAttributes.iso, 800u);
    EXPECT_EQ(prefs.frameAttributes.colorTemp, 5500u);
    EXPECT_EQ(prefs.frameAttributes.tint, 10);
    // Compares the stored bit pattern instead of the float value, so the default must match to the
    // last bit.
    uint32_t midpointBits = 0;
    std::memcpy(&midpointBits, &prefs.clipAttributes.gammaControls.midpoint, sizeof(midpointBits));
    EXPECT_EQ(midpointBits, 0x3ED1EB85u);
    // The unused rest of a text field is zero, so stored records compare byte for byte.
    EXPECT_EQ(prefs.clipAttributes.gamut[63], u'\0');
    EXPECT_EQ(prefs.resolutionCount, 0);
}

TEST(SharedPrefs, FreshRecordDumpsFourLines)
{
    // With useClipAndFrameAttributes at 0 the dump stops after the four header lines, and the
    // default fullRes prints as 0x0.
    EXPECT_EQ(sharedPrefsToString(SharedPrefs{}),
              L"Version : 7\nNewPrefs : 1\nuseClipAndFrameAttributes : 0\nfullRes : 0x0\n");
}

TEST(SharedPrefs, DumpWithAttributesListsEveryValue)
{
    SharedPrefs prefs;
    prefs.useClipAndFrameAttributes = 1;
    prefs.fullRes = {6144, 3456};
    // -32768 checks that a negative tint prints with its sign; floats print with six decimals.
    prefs.frameAttributes.tint = -32768;
    const std::wstring expected = L"Version : 7\n"
                                  L"NewPrefs : 1\n"
                                  L"useClipAndFrameAttributes : 1\n"
                                  L"fullRes : 6144x3456\n"
                                  L"--- ClipAttributes ---\n"
                                  L"Color Science : Version 4\n"
                                  L"Gamut : Blackmagic Design\n"
                                  L"Gamut Compression Enabled : 0\n"
                                  L"Highlight Recovery : 0\n"
                                  L"LUT Mode : Disabled\n"
                                  L"Gamma : Blackmagic Design Film\n"
                                  L"GammaControls : \n"
                                  L"    - Constrast : 0.500000\n"
                                  L"    - Saturation : 1.000000\n"
                                  L"    - Midpoint : 0.410000\n"
                                  L"    - Highlights : 1.000000\n"
                                  L"    - Shadows : 1.000000\n"
                                  L"    - White Lvl : 1.000000\n"
                                  L"    - Black Lvl : 0.000000\n"
                                  L"    - BlackLvlUsed : 0\n"
                                  L"\n"
                                  L"--- FrameAttributes ---\n"
                                  L"ColorTemp : 5500\n"
                                  L"Tint : -32768\n"
                                  L"Exposure : 0.000000\n"
                                  L"Iso : 800\n";
    EXPECT_EQ(sharedPrefsToString(prefs), expected);
}

TEST(SharedPrefs, UnterminatedTextFieldIsReadOnlyToItsEnd)
{
    SharedPrefs prefs;
    prefs.useClipAndFrameAttributes = 1;
    // Filling every element leaves no terminator. The expected twelve X's followed directly by the
    // Gamma line show that the dump stops at the field's end instead of reading into what follows.
    std::fill(std::begin(prefs.clipAttributes.lutMode), std::end(prefs.clipAttributes.lutMode), u'X');
    EXPECT_NE(sharedPrefsToString(prefs).find(L"LUT Mode : XXXXXXXXXXXX\nGamma : "), std::wstring::npos);
}

TEST(SharedPrefs, OnlyA540ByteVersion7BlockIsRead)
{
    SharedPrefs stored;
    stored.frameAttributes.iso = 1600;
    std::vector<std::byte> block(sizeof(SharedPrefs));
    std::memcpy(block.data(), &stored, sizeof(SharedPrefs));

    // A block copied byte for byte from a record reads back with its values intact.
    const auto read = readSharedPrefs(block);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->frameAttributes.iso, 1600u);

    // The length must equal the record size exactly: 539 bytes, 541 bytes and an empty span are
    // each refused.
    EXPECT_FALSE(readSharedPrefs(std::span(block).first(539)).has_value());
    std::vector<std::byte> longer = block;
    longer.push_back(std::byte{0});
    EXPECT_FALSE(readSharedPrefs(longer).has_value());
    EXPECT_FALSE(readSharedPrefs({}).has_value());
    // Overwriting the first byte with 6 changes the stored version, and that version is refused.
    block[0] = std::byte{6};
    EXPECT_FALSE(readSharedPrefs(block).has_value());
}

TEST(RecordText, WritersCutAndTerminate)
{
    char16_t lut[12];
    // Writers keep at most capacity minus one characters and terminate: the 17-character text in
    // 12 slots keeps 11, and "URSA" in 4 slots keeps "URS".
    corvanta::records::setFieldText(lut, std::wstring_view(L"Embedded and more"));
    EXPECT_EQ(fieldText(lut), u"Embedded an");
    char name[4];
    corvanta::records::setFieldText(name, std::string_view("URSA"));
    EXPECT_EQ(fieldText(name), "URS");
    // toFixedText prints six decimals and keeps the sign.
    EXPECT_EQ(corvanta::records::toFixedText(-7.0f), L"-7.000000");
}
