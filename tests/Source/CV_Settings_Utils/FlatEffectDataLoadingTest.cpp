/*
 * Tests the loader that upgrades stored flat effect records of versions 0 to 6 into the current
 * FlatEffectData. Raw records are built byte by byte from per-version offset tables and fed to
 * loadFromAnyVersion. The tests then check both custom slots and the record-level fields, filling
 * in the defaults for fields a version lacks. Other tests cover checkFlatDataSize for each
 * version, the exact messages for a newer or damaged record, the cut-off of unterminated text, and
 * the version 4 to 5 slot widening. A fixture starts logging into a temporary profile so the log
 * lines of each upgrade step can be read back.
 */
#include "FlatEffectDataLoading.h"

#include "ByteReader.h"
#include "TempProfile.h"
#include "dnLogging.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
// Records are built from the offsets the stored layouts document, never from our structures, so a field
// placed wrongly in a structure fails here.
class RecordBytes
{
public:
    explicit RecordBytes(size_t size) : m_bytes(size) {}

    // Copies the value's bytes at offset in host byte order. ASSERT_LE only returns from this void
    // function, so an out-of-range write records a failure and writes nothing.
    template <typename T> void put(size_t offset, T value)
    {
        ASSERT_LE(offset + sizeof(T), m_bytes.size());
        std::memcpy(m_bytes.data() + offset, &value, sizeof(T));
    }
    // Copies the text without a terminator. The buffer starts zeroed, so shorter text is ended by
    // the zeros left behind, while text exactly fieldSize long has no terminator at all, which the
    // unterminated-text test relies on.
    void putText(size_t offset, const std::string& text, size_t fieldSize)
    {
        ASSERT_LE(text.size(), fieldSize);
        ASSERT_LE(offset + fieldSize, m_bytes.size());
        std::memcpy(m_bytes.data() + offset, text.data(), text.size());
    }
    std::span<const std::byte> span() const { return m_bytes; }

private:
    std::vector<std::byte> m_bytes;
};

// One set of decode values written into a slot. curve holds seven floats, of which layouts with
// curveCount 5 store only the first five.
struct ValueSet
{
    uint16_t colorScience;
    std::string gamut;
    uint32_t iso;
    float exposure;
    uint8_t highlightRecovery;
    std::string lutMode;
    int32_t whiteBalancePreset;
    uint32_t customTemp;
    int16_t customTint;
    std::string gamma;
    float curve[7];
    uint8_t useVideoBlackLevel;
};

const ValueSet kSetA = {5,
                        "Rec.709",
                        25600,
                        1.5f,
                        1,
                        "Sidecar",
                        3,
                        4300,
                        -7,
                        "Blackmagic Design Custom",
                        {0.9f, 0.6f, 0.38f, 0.8f, 0.7f, 0.95f, 0.05f},
                        1};
const ValueSet kSetB = {4,
                        "DCI-P3 D65",
                        800,
                        -2.25f,
                        0,
                        "Embedded",
                        7,
                        6100,
                        12,
                        "Rec.709",
                        {1.1f, 0.4f, 0.5f, 0.6f, 0.3f, 0.85f, 0.1f},
                        0};

// Offsets of one value set; -1 for a field the version lacks. Versions 0 to 3 hold it inline, so the base of
// their single set is 0; versions 4 to 6 hold two slots.
struct SetOffsets
{
    // Offsets are relative to a slot base. isoBytes is the stored width of iso (2 or 4), and
    // curveCount is how many curve floats are stored. gamutCompression exists only in version 6.
    int colorScience, gamut, iso, isoBytes, exposure, highlightRecovery, lutMode, whiteBalancePreset,
        customTemp, customTint, gamma, curve, curveCount, useVideoBlackLevel, gamutCompression;
};

struct VersionLayout
{
    uint16_t version;
    size_t size;
    // A single entry is the one inline set; two entries are the bases of slots A and B. For
    // example, version 5 slot B's gamut lands at 208 + 2 = 210.
    std::vector<int> slotBases;
    SetOffsets set;
    // Absolute offsets, or -1 when absent; analogGain is written only when cameraName exists.
    int cameraName, analogGain, analogGainIsConstant;
};

// The sizes here are the same ones the size-check test accepts per version.
const VersionLayout kLayouts[] = {
    {0, 180, {0}, {8, 10, 74, 2, 76, -1, -1, 80, 84, 88, 90, 156, 5, 176, -1}, -1, -1, -1},
    {1, 192, {0}, {8, 10, 74, 2, 76, 80, -1, 84, 88, 92, 94, 160, 7, 188, -1}, -1, -1, -1},
    {2, 260, {0}, {8, 10, 74, 2, 76, 80, -1, 84, 88, 92, 94, 160, 7, 188, -1}, 189, 256, -1},
    {3, 272, {0}, {8, 10, 74, 2, 76, 80, 81, 96, 100, 104, 106, 172, 7, 200, -1}, 201, 268, -1},
    {4, 468, {8, 204}, {0, 2, 66, 2, 68, 72, 73, 88, 92, 96, 98, 164, 7, 192, -1}, 400, 464, -1},
    {5, 480, {8, 208}, {0, 2, 68, 4, 72, 76, 77, 92, 96, 100, 102, 168, 7, 196, -1}, 408, 472, 476},
    {6, 480, {8, 208}, {0, 2, 68, 4, 72, 76, 77, 92, 96, 100, 102, 168, 7, 196, 66}, 408, 472, 476},
};

// Fields with a negative offset are skipped. When isoBytes is 2, iso is cut to 16 bits; both 25600
// and 800 fit, so the expected value stays equal.
void putSet(RecordBytes& bytes, int base, const SetOffsets& o, const ValueSet& v, uint8_t gamutCompression)
{
    bytes.put<uint16_t>(base + o.colorScience, v.colorScience);
    bytes.putText(base + o.gamut, v.gamut, 64);
    if (o.isoBytes == 2)
        bytes.put<uint16_t>(base + o.iso, static_cast<uint16_t>(v.iso));
    else
        bytes.put<uint32_t>(base + o.iso, v.iso);
    bytes.put<float>(base + o.exposure, v.exposure);
    if (o.highlightRecovery >= 0)
        bytes.put<uint8_t>(base + o.highlightRecovery, v.highlightRecovery);
    if (o.lutMode >= 0)
        bytes.putText(base + o.lutMode, v.lutMode, 12);
    bytes.put<int32_t>(base + o.whiteBalancePreset, v.whiteBalancePreset);
    bytes.put<uint32_t>(base + o.customTemp, v.customTemp);
    bytes.put<int16_t>(base + o.customTint, v.customTint);
    bytes.putText(base + o.gamma, v.gamma, 64);
    for (int i = 0; i < o.curveCount; ++i)
        bytes.put<float>(base + o.curve + 4 * i, v.curve[i]);
    bytes.put<uint8_t>(base + o.useVideoBlackLevel, v.useVideoBlackLevel);
    if (o.gamutCompression >= 0)
        bytes.put<uint8_t>(base + o.gamutCompression, gamutCompression);
}

// Header bytes: isFlat 1 at offset 0, version at offset 2, decodeUsing 3 at offset 4. Slot A gets
// kSetA with gamut compression 0 and slot B gets kSetB with 1, so the two slots can be told apart
// after loading.
RecordBytes buildRecord(const VersionLayout& layout)
{
    RecordBytes bytes(layout.size);
    bytes.put<uint8_t>(0, 1);
    bytes.put<uint16_t>(2, layout.version);
    bytes.put<uint32_t>(4, 3);
    putSet(bytes, layout.slotBases[0], layout.set, kSetA, 0);
    if (layout.slotBases.size() == 2)
        putSet(bytes, layout.slotBases[1], layout.set, kSetB, 1);
    if (layout.cameraName >= 0)
    {
        bytes.putText(layout.cameraName, "URSA Mini Pro 12K", 64);
        bytes.put<float>(layout.analogGain, 2.5f);
    }
    if (layout.analogGainIsConstant >= 0)
        bytes.put<uint8_t>(layout.analogGainIsConstant, 1);
    return bytes;
}

// Fields a version lacks must come back as defaults: highlightRecovery 0, lutMode "Disabled", and
// a five-value curve extended with whiteLevel 1.0 and blackLevel 0.0.
void expectSlot(const FlatDecodeParams& slot, const ValueSet& v, const VersionLayout& layout,
                uint8_t gamutCompression)
{
    const SetOffsets& o = layout.set;
    EXPECT_EQ(slot.colorScience, v.colorScience);
    EXPECT_STREQ(slot.gamut, v.gamut.c_str());
    EXPECT_EQ(slot.gamutCompression, gamutCompression);
    EXPECT_EQ(slot.iso, o.isoBytes == 2 ? static_cast<uint16_t>(v.iso) : v.iso);
    EXPECT_EQ(slot.exposure, v.exposure);
    EXPECT_EQ(slot.highlightRecovery, o.highlightRecovery >= 0 ? v.highlightRecovery : 0);
    EXPECT_STREQ(slot.lutMode, o.lutMode >= 0 ? v.lutMode.c_str() : "Disabled");
    EXPECT_EQ(slot.whiteBalancePreset, v.whiteBalancePreset);
    EXPECT_EQ(slot.customTemp, v.customTemp);
    EXPECT_EQ(slot.customTint, v.customTint);
    EXPECT_STREQ(slot.gamma, v.gamma.c_str());
    const float curve[7] = {slot.saturation, slot.contrast,   slot.midpoint,  slot.highlights,
                            slot.shadows,    slot.whiteLevel, slot.blackLevel};
    const float newCurve[7] = {v.curve[0], v.curve[1], v.curve[2], v.curve[3], v.curve[4], 1.0f, 0.0f};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(curve[i], o.curveCount == 7 ? v.curve[i] : newCurve[i]) << "curve value " << i;
    EXPECT_EQ(slot.useVideoBlackLevel, v.useVideoBlackLevel);
}

// Returns the message of any std::exception thrown, or "no error", so a missing throw shows up as
// a message mismatch.
std::string errorOf(const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const std::exception& e)
    {
        return e.what();
    }
    return "no error";
}
} // namespace

TEST(FlatEffectDataLoading, EveryVersionUpgradesToTheCurrentFields)
{
    for (const VersionLayout& layout : kLayouts)
    {
        SCOPED_TRACE("version " + std::to_string(layout.version));
        const RecordBytes bytes = buildRecord(layout);
        std::unique_ptr<FlatEffectData> result;
        // The result is true only when an upgrade ran (versions below 6), yet a version 6 record
        // still fills result.
        EXPECT_EQ(loadFromAnyVersion(result, bytes.span()), layout.version < 6);
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(result->header.isFlat, 1);
        EXPECT_EQ(result->header.version, 6);
        EXPECT_EQ(result->decodeUsing, 3u);
        const bool twoSlots = layout.slotBases.size() == 2;
        // Upgraded records are expected to have gamut compression 1 in slot A, while version 6
        // keeps the stored 0.
        expectSlot(result->customA, kSetA, layout, layout.version == 6 ? 0 : 1);
        // Versions 0 to 3 have a single set, which must be copied into both slots.
        expectSlot(result->customB, twoSlots ? kSetB : kSetA, layout, 1);
        EXPECT_STREQ(result->cameraName, layout.cameraName >= 0 ? "URSA Mini Pro 12K" : "");
        // A record without a camera name is expected to report analog gain -1.0.
        EXPECT_EQ(result->analogGain, layout.cameraName >= 0 ? 2.5f : -1.0f);
        EXPECT_EQ(result->analogGainIsConstant, layout.analogGainIsConstant >= 0 ? 1 : 0);
    }
}

TEST(FlatEffectDataLoading, SizeCheckTakesOnlyTheSizeOfTheClaimedVersion)
{
    struct Case
    {
        uint64_t size;
        uint16_t version;
        bool expected;
    };
    // Each version accepts only its own size. 468 with version 5 and 480 with version 4 are
    // refused, as is version 7 even at 480, and size 0.
    const Case cases[] = {{180, 0, true},  {192, 1, true}, {260, 2, true},  {272, 3, true},
                          {468, 4, true},  {480, 5, true}, {480, 6, true},  {468, 5, false},
                          {480, 4, false}, {0, 0, false},  {480, 7, false}, {9144, 0, false}};
    for (const Case& c : cases)
        EXPECT_EQ(checkFlatDataSize(c.size, c.version), c.expected) << c.size << " " << c.version;
}

TEST(FlatEffectDataLoading, NewerVersionIsRefusedWithTheMessageForTheUser)
{
    RecordBytes bytes(480);
    bytes.put<uint8_t>(0, 1);
    bytes.put<uint16_t>(2, 7);
    std::unique_ptr<FlatEffectData> result;
    // The message is compared verbatim, including the runs of tab characters.
    EXPECT_EQ(errorOf([&] { (void)loadFromAnyVersion(result, bytes.span()); }),
              "The project contains BRAW files that has been previously imported with a more \t\t\t\t\t\t\t"
              "recent version of Corvanta. Please Update Corvanta to use this project, \t\t\t\t\t\t\t"
              "or you will have to delete and import back all the BRAW Files, or use Load / Save Sidecar.");
    EXPECT_EQ(result, nullptr);
}

TEST(FlatEffectDataLoading, DamagedRecordsAreRefusedAndLeaveTheResultAlone)
{
    // Three bytes: the u16 version at offset 2 finds one byte. The zero-filled records claim
    // version 0, which needs exactly 180 bytes, so both a longer and a shorter record fail.
    const std::vector<std::pair<std::vector<std::byte>, std::string>> cases = {
        {std::vector<std::byte>(3), "Damaged data at byte 2 : expected a u16, found 1 bytes"},
        {std::vector<std::byte>(192),
         "Damaged data at byte 0 : expected a version-0 record of 180 bytes, found "
         "192 bytes"},
        {std::vector<std::byte>(100),
         "Damaged data at byte 0 : expected a version-0 record of 180 bytes, found "
         "100 bytes"},
    };
    for (const auto& [bytes, message] : cases)
    {
        auto result = std::make_unique<FlatEffectData>();
        const FlatEffectData* before = result.get();
        EXPECT_EQ(errorOf([&] { (void)loadFromAnyVersion(result, bytes); }), message);
        // The pointer is unchanged, so a failed load does not replace the caller's object.
        EXPECT_EQ(result.get(), before);
    }
}

TEST(FlatEffectDataLoading, NoBytesLeaveTheResultEmpty)
{
    std::unique_ptr<FlatEffectData> result;
    // An empty span returns false without throwing and leaves result null.
    EXPECT_FALSE(loadFromAnyVersion(result, {}));
    EXPECT_EQ(result, nullptr);
}

TEST(FlatEffectDataLoading, TextFieldsWithoutTerminatorKeepTheirFirstBytes)
{
    // Version 3 layout; offsets 10, 81, 106 and 201 are its gamut, lutMode, gamma and cameraName.
    // Each field is filled to full width, so the loader must keep 63 or 11 characters and
    // terminate. The checks read slot B for some fields and slot A for others, showing the single
    // set reaches both slots.
    RecordBytes bytes(272);
    bytes.put<uint16_t>(2, 3);
    bytes.putText(10, std::string(64, 'g'), 64);
    bytes.putText(81, std::string(12, 'L'), 12);
    bytes.putText(106, std::string(64, 'm'), 64);
    bytes.putText(201, std::string(64, 'c'), 64);
    std::unique_ptr<FlatEffectData> result;
    ASSERT_TRUE(loadFromAnyVersion(result, bytes.span()));
    EXPECT_EQ(std::string(result->customB.gamut), std::string(63, 'g'));
    EXPECT_EQ(std::string(result->customB.lutMode), std::string(11, 'L'));
    EXPECT_EQ(std::string(result->customA.gamma), std::string(63, 'm'));
    EXPECT_EQ(std::string(result->cameraName), std::string(63, 'c'));
}

TEST(FlatEffectDataLoading, VersionFourSlotIsoIsWidened)
{
    FlatDecodeParamsV4 slot{};
    slot.iso = 25600;
    FlatDecodeParamsV5 next{};
    // The 16-bit version 4 iso must widen to 32 bits with its value kept, and unused66 must come
    // out zero.
    loadSlotFromVersion4to5(slot, next);
    EXPECT_EQ(next.iso, 25600u);
    EXPECT_EQ(next.unused66, 0);
}

class FlatEffectDataLoadingLog : public corvanta::test::TempProfileTest
{
protected:
    // Logging starts after the temporary profile exists, so the log file is created under it.
    void SetUp() override
    {
        TempProfileTest::SetUp();
        startLogging(LogLevel::Info, L"Flat.log", HostApps::PremierePro, "24.1.0", {});
    }
    void TearDown() override
    {
        // Teardown runs in reverse order. Clearing logFolder keeps the next test from writing to
        // this test's profile.
        stopLogging();
        theLogger().logFolder.clear();
        TempProfileTest::TearDown();
    }
    std::string log() const
    {
        return corvanta::test::readFile(profile() / "AppData/Roaming/Dorunel/Corvanta/Logs/Flat.log");
    }
};

TEST_F(FlatEffectDataLoadingLog, EveryStepLogsItsInputAndOutput)
{
    // A version 0 record passes through all six steps, V0 to V1 up to V5 to V6. Each step must log
    // its converting line and the IN and OUT dumps.
    const RecordBytes bytes = buildRecord(kLayouts[0]);
    std::unique_ptr<FlatEffectData> result;
    ASSERT_TRUE(loadFromAnyVersion(result, bytes.span()));
    const std::string text = log();
    for (int version = 0; version < 6; ++version)
    {
        const std::string n = std::to_string(version);
        const std::string next = std::to_string(version + 1);
        EXPECT_NE(text.find("Converting Flat Data V" + n + " to V" + next), std::string::npos) << n;
        EXPECT_NE(text.find("Flat Data IN Version " + n + " : "), std::string::npos) << n;
        EXPECT_NE(text.find("Flat Data OUT Version " + next + " : "), std::string::npos) << n;
    }
    EXPECT_NE(text.find("Loading Flat Data from old version"), std::string::npos);
}

TEST_F(FlatEffectDataLoadingLog, UnknownVersionIsLoggedAsAnError)
{
    // Besides returning false, checkFlatDataSize must write this error line for version 7.
    EXPECT_FALSE(checkFlatDataSize(480, 7));
    EXPECT_NE(log().find("FlatData Version is not good !"), std::string::npos);
}
