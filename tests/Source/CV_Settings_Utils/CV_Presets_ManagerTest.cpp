/*
 * Exercises the preset manager on a temporary profile folder. init builds the fixed list of slots
 * from the preset files found there; savePresetFile and loadPresetFile move one slot to and from
 * its JSON file; applyPreset copies into clip and frame attributes only the values whose mask bits
 * are set. presetList is shared state, so each fixture test empties it before and after running.
 * The tests cover display names, file failures and their messages, a missing profile folder, and
 * the rules that tie tone controls and white balance to their choices.
 */
#include "CV_Presets_Manager.h"

#include "JsonFile.h"
#include "RecordText.h"
#include "TempProfile.h"
#include "cvUtils.h"

#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace fs = std::filesystem;
using corvanta::records::fieldToWide;
using corvanta::records::setFieldText;
using corvanta::test::readFile;
using corvanta::test::writeFile;
using namespace CV_Presets_Manager;

namespace
{
// A slot whose every value differs from the attribute defaults.
PresetSlot makeSlot()
{
    // Every field differs from the attribute defaults, so any field that is lost or copied without
    // cause shows up in the comparisons.
    PresetSlot slot;
    ClipAttributes& c = slot.clipAttributes;
    c.colorScienceVersion = 5;
    setFieldText(c.gamut, std::wstring(L"Rec.2020"));
    c.gamutCompressionEnabled = 1;
    setFieldText(c.gamma, std::wstring(L"Blackmagic Design Custom"));
    c.gammaControls = {1.5f, 0.7f, 0.3f, 0.9f, 0.8f, 0.95f, 0.05f, 1, {}};
    c.highlightRecovery = 1;
    setFieldText(c.lutMode, std::wstring(L"Embedded"));
    FrameAttributes& f = slot.frameAttributes;
    f.iso = 3200;
    f.colorTemp = 4300;
    f.tint = -9;
    f.exposure = 1.25f;
    setFieldText(f.timecode, std::wstring(L"01:02:03:04"));
    slot.whiteBalancePresetId = WBPresetId::Custom;
    slot.mask = kAllRawParamsMask;
    return slot;
}
} // namespace

class Presets : public corvanta::test::TempProfileTest
{
protected:
    void SetUp() override
    {
        TempProfileTest::SetUp();
        // Product info is set before any preset call. The list is cleared so init starts from an
        // empty presetList.
        initProductInfo();
        presetList.clear();
    }
    void TearDown() override
    {
        presetList.clear();
        TempProfileTest::TearDown();
    }
    fs::path folder() const
    {
        std::wstring path;
        EXPECT_EQ(getPresetFolder(path).failed, 0);
        return path;
    }
    // Slot i is stored as preset_i.cvpreset, numbered from 0, while display names count from 1.
    fs::path file(int index) const { return folder() / ("preset_" + std::to_string(index) + ".cvpreset"); }
};

TEST_F(Presets, FreshProfileListsTwentyEmptySlots)
{
    init();
    ASSERT_EQ(presetList.size(), kPresetCount);
    const std::vector<std::string> names = getPresetNames();
    ASSERT_EQ(names.size(), 20u);
    for (size_t i = 0; i < names.size(); ++i)
    {
        // Slot 0 shows as "#1 - No Preset", and each slot already has its path although no file
        // exists yet.
        EXPECT_EQ(names[i], "#" + std::to_string(i + 1) + " - No Preset");
        EXPECT_EQ(presetList[i].path, file(static_cast<int>(i)).wstring());
    }
}

TEST_F(Presets, SavedSlotLoadsBackWithItsValues)
{
    init();
    PresetSlot& slot = presetList[4];
    const PresetSlot saved = makeSlot();
    slot.clipAttributes = saved.clipAttributes;
    slot.frameAttributes = saved.frameAttributes;
    slot.whiteBalancePresetId = WBPresetId::Custom;
    // This mask lacks the LUT bit, so the file writes cv_post_3dlut_mode_active as 0 while the
    // other active flags are 1.
    slot.mask = kRawParamsWithoutLutMask;
    ASSERT_EQ(savePresetFile(slot).failed, 0);
    // No name was given, so once the file exists the display name falls back to Untitled Preset.
    EXPECT_EQ(getPresetDisplayName(slot), "#5 - Untitled Preset");
    const std::string text = readFile(file(4));
    // The written JSON uses CRLF line ends and four-space indents, and the ISO is keyed by the
    // slot's timecode.
    EXPECT_NE(text.find("\"cv_iso_active\": 1,\r\n    \"iso\": {\r\n        \"01:02:03:04\": 3200"),
              std::string::npos);
    EXPECT_NE(text.find("\"cv_post_3dlut_mode_active\": 0"), std::string::npos);
    EXPECT_NE(text.find("\"cv_wbPreset_active\": 1,\r\n    \"cv_wbPreset\": \"Custom\"\r\n}"),
              std::string::npos);

    // A second init reloads every slot from disk, replacing slot 4 in memory.
    init();
    const PresetSlot& back = presetList[4];
    EXPECT_EQ(back.fileExists, 1);
    EXPECT_EQ(back.mask, kRawParamsWithoutLutMask);
    EXPECT_EQ(back.whiteBalancePresetId, WBPresetId::Custom);
    // Clip attributes must come back byte for byte; the timecode instead comes back at its
    // default.
    EXPECT_EQ(std::memcmp(&back.clipAttributes, &saved.clipAttributes, sizeof(ClipAttributes)), 0);
    EXPECT_EQ(back.frameAttributes.iso, 3200u);
    EXPECT_EQ(back.frameAttributes.tint, -9);
    EXPECT_EQ(back.frameAttributes.exposure, 1.25f);
    EXPECT_EQ(fieldToWide(back.frameAttributes.timecode), L"00:00:00:00") << "the timecode is never read";
}

TEST_F(Presets, NamesAreCleanedAsThePresetWindowCleansThem)
{
    struct Case
    {
        std::string stored;
        std::string shown;
    };
    // The stored name is cleaned before display. The '|' is removed before the cut to 64
    // characters, so "|"+64 p+"|" keeps all 64 p. UTF-8 é becomes the single byte 0xE9, while the
    // euro sign is dropped. A name left empty falls back to Untitled Preset. Escaped controls,
    // tabs and newlines are removed.
    const Case cases[] = {
        {"Day|light", "#1 - Daylight"},
        {std::string(70, 'n'), "#1 - " + std::string(64, 'n')},
        {"|" + std::string(64, 'p') + "|", "#1 - " + std::string(64, 'p')},
        {"Caf\xC3\xA9 \xE2\x82\xAC", "#1 - Caf\xE9 "},
        {"\xE2\x82\xAC", "#1 - Untitled Preset"},
        {R"(Day\u0000li\tght\n\u001F\u007F)", "#1 - Daylight"},
    };
    for (const Case& c : cases)
    {
        // Each case rewrites slot 0's file and reruns init, so the name is read fresh every time.
        writeFile(file(0), "{\"cv_presetName\": \"" + c.stored + "\"}");
        init();
        EXPECT_EQ(getPresetNames()[0], c.shown) << c.stored;
    }
}

TEST_F(Presets, FilesThatCannotBeUsedGiveTheirMessages)
{
    struct Case
    {
        const char* content;
        uint8_t failed;
        std::wstring message;
        uint8_t fileExists;
    };
    // A missing file is no failure, only a message. JSON the reader rejects fails and marks the
    // file absent. An out-of-range number fails, yet the file still counts as existing. An unknown
    // white balance name loads without a message. A FIFO or a file over kMaxJsonFileBytes cannot
    // be read.
    const Case cases[] = {
        {nullptr, 0, L"Preset file does not exist - You need to save it first", 0},
        {"{\"iso\": ", 1, L"Json Syntax of Preset is not good", 0},
        {"{\"cv_presetName\": \"\xC3\x28\"}", 1, L"Json Syntax of Preset is not good", 0},
        {"{\"viewing_bmdgen\": -4}", 1,
         L"This Preset File has irregularities - You should considere re-saving it : \"viewing_bmdgen\" "
         L"holds -4 "
         L"where a whole number from 0 to 65535 is expected",
         1},
        {"{\"viewing_bmdgen\": 65540}", 1,
         L"This Preset File has irregularities - You should considere re-saving it : \"viewing_bmdgen\" "
         L"holds "
         L"65540 where a whole number from 0 to 65535 is expected",
         1},
        {"{\"cv_wbPreset\": \"Moonlight\"}", 0, L"", 1},
        {"<named pipe>", 1, L"Impossible to read Preset File", 0},
        {"<too large>", 1, L"Preset File is larger than 64 MiB", 0},
    };
    for (const Case& c : cases)
    {
        // The slot starts full and marked as existing, so each case shows which flag the load
        // resets.
        PresetSlot slot = makeSlot();
        slot.path = file(3).wstring();
        slot.fileExists = 1;
        fs::remove(file(3));
        // A named pipe and an oversized file can't be given as content, so they are made on disk
        // here.
        if (c.content != nullptr && std::string(c.content) == "<named pipe>")
            ASSERT_EQ(::mkfifo(file(3).c_str(), 0644), 0);
        else if (c.content != nullptr && std::string(c.content) == "<too large>")
            fs::resize_file((writeFile(file(3), "{}"), file(3)), kMaxJsonFileBytes + 1);
        else if (c.content != nullptr)
            writeFile(file(3), c.content);
        const ResultStatus status = loadPresetFile(slot);
        EXPECT_EQ(status.failed, c.failed) << c.message;
        EXPECT_EQ(std::wstring(status.message), c.message);
        EXPECT_EQ(slot.fileExists, c.fileExists) << c.message;
    }
    PresetSlot slot;
    slot.path = file(3).wstring();
    // The unknown white balance name still sets its mask bit but leaves the id at None. The ISO
    // flag with no ISO value sets its bit and keeps the default ISO.
    writeFile(file(3), "{\"cv_wbPreset\": \"Moonlight\", \"cv_iso_active\": 1}");
    ASSERT_EQ(loadPresetFile(slot).failed, 0);
    EXPECT_EQ(slot.whiteBalancePresetId, WBPresetId::None);
    EXPECT_EQ(slot.mask, rawParamBit(RawParam::ISO) | rawParamBit(RawParam::WhiteBalancePreset));
    EXPECT_EQ(slot.frameAttributes.iso, FrameAttributes{}.iso);
}

// Without a profile folder there is no preset folder: no path may be built on an empty folder name.
TEST_F(Presets, WithoutAProfileEveryPresetCallSaysSo)
{
    removeProfile();
    // A path built on an empty folder would land at the filesystem root. The check compares with
    // whether that file was there before.
    const fs::path rootFile = "/preset_0.cvpreset";
    const bool existedBefore = fs::exists(rootFile);
    init();
    ASSERT_EQ(presetList.size(), kPresetCount);
    EXPECT_EQ(getPresetNames()[0], "#1 - No Preset");
    const std::wstring message =
        L"Presets are unavailable : there is no profile folder (neither USERPROFILE nor HOME is set)";
    // Every slot gets an empty path. Load and save both return the same message, with save failing
    // and the slot left unsaved.
    for (PresetSlot& slot : presetList)
    {
        EXPECT_EQ(slot.path, L"");
        EXPECT_EQ(std::wstring(loadPresetFile(slot).message), message);
        const ResultStatus saved = savePresetFile(slot);
        EXPECT_EQ(saved.failed, 1);
        EXPECT_EQ(std::wstring(saved.message), message);
        EXPECT_EQ(slot.fileExists, 0);
    }
    EXPECT_EQ(fs::exists(rootFile), existedBefore);
}

TEST_F(Presets, FailedSaveLeavesTheSlotUnsaved)
{
    PresetSlot slot = makeSlot();
    // A non-empty folder sits at the slot path, so the write cannot replace it and reports it as
    // not a regular file.
    fs::create_directories(profile() / "occupied" / "inner");
    slot.path = (profile() / "occupied").wstring();
    const ResultStatus status = savePresetFile(slot);
    EXPECT_EQ(status.failed, 1);
    EXPECT_EQ(std::wstring(status.message), L"Impossible to write Preset to disk : Impossible to write " +
                                                slot.path + L" : it is not a regular file");
    EXPECT_EQ(slot.fileExists, 0);
}

TEST(PresetApply, EachMaskBitCopiesItsValue)
{
    using Check = bool (*)(const ClipAttributes&, const FrameAttributes&, WBPresetId);
    struct Case
    {
        RawParam bit;
        Check changed;
    };
    const Case cases[] = {
        {RawParam::ColorScience, [](auto& c, auto&, auto) { return c.colorScienceVersion == 5; }},
        {RawParam::Gamut, [](auto& c, auto&, auto) { return fieldToWide(c.gamut) == L"Rec.2020"; }},
        {RawParam::GamutCompression, [](auto& c, auto&, auto) { return c.gamutCompressionEnabled == 1; }},
        {RawParam::ISO, [](auto&, auto& f, auto) { return f.iso == 3200; }},
        {RawParam::Exposure, [](auto&, auto& f, auto) { return f.exposure == 1.25f; }},
        {RawParam::HighlightRecovery, [](auto& c, auto&, auto) { return c.highlightRecovery == 1; }},
        {RawParam::LUT, [](auto& c, auto&, auto) { return fieldToWide(c.lutMode) == L"Embedded"; }},
        {RawParam::WhiteBalancePreset, [](auto&, auto&, WBPresetId wb) { return wb == WBPresetId::Custom; }},
        {RawParam::Gamma,
         [](auto& c, auto&, auto) { return fieldToWide(c.gamma) == L"Blackmagic Design Custom"; }},
    };
    const PresetSlot full = makeSlot();
    for (const Case& c : cases)
    {
        PresetSlot slot = full;
        // Only one bit is set per case, so only that value may move while the tone controls,
        // colour temperature, timecode and the other fields stay at their defaults.
        slot.mask = rawParamBit(c.bit);
        ClipAttributes clip;
        FrameAttributes frame;
        WBPresetId wb = WBPresetId::Daylight;
        applyPreset(slot, clip, frame, wb);
        EXPECT_TRUE(c.changed(clip, frame, wb)) << static_cast<int>(c.bit);
        EXPECT_EQ(clip.gammaControls, ClipAttributes{}.gammaControls) << "no tone value without its own bit";
        EXPECT_EQ(frame.colorTemp, FrameAttributes{}.colorTemp);
        EXPECT_EQ(fieldToWide(frame.timecode), L"00:00:00:00");
        EXPECT_EQ(wb, c.bit == RawParam::WhiteBalancePreset ? WBPresetId::Custom : WBPresetId::Daylight);
    }
}

TEST(PresetApply, GroupedValuesNeedTheirChoice)
{
    PresetSlot slot = makeSlot();
    ClipAttributes clip;
    FrameAttributes frame;
    WBPresetId wb = WBPresetId::AsShot;
    // With the Gamma and white balance preset bits cleared, the tone controls and the colour
    // temperature stay at their defaults even though all other bits are set.
    slot.mask =
        kAllRawParamsMask & ~rawParamBit(RawParam::Gamma) & ~rawParamBit(RawParam::WhiteBalancePreset);
    applyPreset(slot, clip, frame, wb);
    EXPECT_EQ(clip.gammaControls, ClipAttributes{}.gammaControls);
    EXPECT_EQ(frame.colorTemp, FrameAttributes{}.colorTemp);
    EXPECT_EQ(wb, WBPresetId::AsShot);

    slot.mask = kAllRawParamsMask;
    // With Daylight chosen, the id is copied but Kelvin and tint stay at their defaults. The
    // custom gamma, now allowed by the Gamma bit, brings the tone controls.
    slot.whiteBalancePresetId = WBPresetId::Daylight;
    applyPreset(slot, clip, frame, wb);
    EXPECT_EQ(wb, WBPresetId::Daylight);
    EXPECT_EQ(frame.colorTemp, FrameAttributes{}.colorTemp) << "Daylight brings its own pair";
    EXPECT_EQ(clip.gammaControls, slot.clipAttributes.gammaControls);

    // Only the Custom white balance preset carries the slot's own Kelvin 4300 and tint -9.
    slot.whiteBalancePresetId = WBPresetId::Custom;
    applyPreset(slot, clip, frame, wb);
    EXPECT_EQ(frame.colorTemp, 4300u);
    EXPECT_EQ(frame.tint, -9);

    // A gamma other than the custom one copies only its name; the tone controls stay at their
    // defaults.
    ClipAttributes film;
    setFieldText(slot.clipAttributes.gamma, std::wstring(L"Blackmagic Design Film"));
    applyPreset(slot, film, frame, wb);
    EXPECT_EQ(film.gammaControls, ClipAttributes{}.gammaControls)
        << "a tone curve only goes with the custom gamma";
}
