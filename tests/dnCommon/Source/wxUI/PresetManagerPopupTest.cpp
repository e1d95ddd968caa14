/*
 * Drives the preset-manager window through scripted dialogs to check what it writes back to a
 * saved preset. The fixture empties the global preset list and installs a shell launcher that
 * records argument lists instead of running them, restoring the previous launcher afterwards.
 * savedSlot writes a preset into slot kSlot with every mask bit set. manage opens the window on
 * that slot, runs one action inside its modal loop, keeps any message boxes shown and returns the
 * flag openPopup set. Tests compare the file's bytes and time stamp before and after to tell
 * whether OK, Cancel or the close box rewrote it.
 */
#include "PresetManagerPopup.h"

#include "CV_Presets_Manager.h"
#include "JsonFile.h"
#include "RecordText.h"
#include "SystemHelpers.h"
#include "WindowTest.h"
#include "cvUtils.h"
#include "os/Text.h"

#include <chrono>
#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/textctrl.h>

using corvanta::records::setFieldText;
using namespace corvanta::test;
using namespace CV_Presets_Manager;

namespace
{
// The presetList index that every test here saves into and opens.
constexpr int kSlot = 4;

class PresetWindowTest : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        initProductInfo();
        presetList.clear();
        init();
        // The base SetUp, product info, list clearing and init all run before this; the recording
        // launcher collects each argv in m_opened, and the previous launcher is kept for TearDown.
        m_previousLauncher =
            setShellLauncher([this](const std::vector<std::string>& argv) { m_opened.push_back(argv); });
    }
    void TearDown() override
    {
        // Restores the launcher before the list is emptied and the base TearDown runs.
        setShellLauncher(m_previousLauncher);
        presetList.clear();
        WindowTest::TearDown();
    }

    // Saves slot kSlot with a white balance and gamma of the caller's choice, every mask bit set.
    PresetSlot& savedSlot(WBPresetId whiteBalance, const std::wstring& gamma, const std::string& name = "Day")
    {
        // Returns a reference into presetList, which the tests keep using after the call.
        PresetSlot& slot = presetList[kSlot];
        slot.whiteBalancePresetId = whiteBalance;
        slot.frameAttributes.colorTemp = 5500;
        slot.frameAttributes.tint = 10;
        setFieldText(slot.clipAttributes.gamma, gamma);
        // Every parameter bit is on, so any untick shows up as a missing bit.
        slot.mask = kAllRawParamsMask;
        // An empty name stands for a preset saved without one.
        slot.hasName = !name.empty();
        slot.name = name;
        EXPECT_FALSE(savePresetFile(slot).failed);
        return slot;
    }

    // The slot file's bytes, for comparing before and after.
    std::string presetFile() const { return readFile(std::filesystem::path(presetList[kSlot].path)); }

    // Opens the window on slot kSlot and runs `action` in it; returns `changed`.
    bool manage(std::function<void(PresetManagerPopup&)> action)
    {
        DialogScript script;
        // The action runs inside the window's modal loop, with the dialog cast to the popup type.
        script.then([&action](wxDialog& dialog) { action(static_cast<PresetManagerPopup&>(dialog)); });
        // Starts true, so a false result proves openPopup cleared it.
        bool changed = true;
        openPopup(kSlot, changed);
        EXPECT_TRUE(script.allActionsRan());
        // Messages are copied out while the script is still alive.
        m_messages = script.messages();
        return changed;
    }

    static void ok(PresetManagerPopup& popup) { clickButton(*popup.FindWindow(wxID_OK)); }

    std::vector<ShownMessage> m_messages;
    std::vector<std::vector<std::string>> m_opened;

private:
    ShellLauncher m_previousLauncher;
};

TEST_F(PresetWindowTest, AnUnsavedSlotIsRefusedWithAMessage)
{
    // No slot has been saved, so the call shows one message and opens no window.
    DialogScript script;
    bool changed = true;
    openPopup(kSlot, changed);
    EXPECT_TRUE(changed) << "left as the caller set it";
    ASSERT_EQ(script.messages().size(), 1u);
    EXPECT_EQ(script.messages()[0].caption, L"Corvanta");
    EXPECT_EQ(script.messages()[0].text,
              L"Sorry, you can only manage existing Preset. Please save it first !");
    EXPECT_TRUE(script.unexpectedDialogs().empty());
}

TEST_F(PresetWindowTest, OkWithoutAChangeWritesNothing)
{
    savedSlot(WBPresetId::Custom, L"Blackmagic Design Custom");
    const std::string before = presetFile();
    std::filesystem::remove(presetList[kSlot].path);
    writeFile(std::filesystem::path(presetList[kSlot].path), before);
    const auto stamp = std::filesystem::last_write_time(presetList[kSlot].path);
    // OK with nothing changed reports no change, and neither the time stamp nor the bytes move, so
    // the file was not rewritten.
    EXPECT_FALSE(manage(ok));
    EXPECT_EQ(std::filesystem::last_write_time(presetList[kSlot].path), stamp);
    EXPECT_EQ(presetFile(), before);
}

// A preset named by another tool, or not named at all: the field cannot show such a name as the file holds
// it.
struct ForeignName
{
    const char* label;
    std::string utf8; // as the file holds it; empty for a preset without a name
};

// Each label names the kind of text in its UTF-8 bytes; the first row has no name at all.
const ForeignName kForeignNames[] = {
    {"Unnamed", ""},
    {"LatinOneAccents", "Caf\xC3\xA9 cr\xC3\xA8me"},
    {"AboveLatinOne", "Nacht \xE6\x9D\xB1\xE4\xBA\xAC"},
    {"OnlyAboveLatinOne", "\xE6\x9D\xB1\xE4\xBA\xAC\xD0\x9D\xD0\xBE\xD1\x87\xD1\x8C"},
};

// Saves slot kSlot without a name, then puts `name` into its file as another tool would, and reloads it.
void giveForeignName(PresetSlot& slot, const std::string& name, const std::string& file)
{
    // With no name, the file stays as saved and the preset is read back unnamed.
    if (!name.empty())
    {
        std::string text = file;
        // Inserts the member right after the first '{', making it the first member of the
        // top-level object; its trailing comma relies on the saved preset supplying a member after
        // it.
        text.insert(text.find('{') + 1, "\n    \"cv_presetName\": \"" + name + "\",");
        writeFile(std::filesystem::path(slot.path), text);
    }
    slot.hasName = false;
    // Clearing the in-memory name first means the loaded name can only come from the file.
    slot.name.clear();
    ASSERT_FALSE(loadPresetFile(slot).failed);
    // Any rewrite, even of the same bytes, moves the time stamp away from this one.
    std::filesystem::last_write_time(slot.path,
                                     std::filesystem::file_time_type::clock::now() - std::chrono::hours(24));
}

// The preset name in the file at `path`, as UTF-8; empty when it has none.
std::string storedName(const std::wstring& path)
{
    JsonFile json;
    EXPECT_EQ(json.load(path), kJsonSuccess);
    std::wstring name;
    // A file without the member gives an empty string, which matches the Unnamed row.
    if (getJsonString(json.document(), "cv_presetName", name) != kJsonMemberFound)
        return {};
    // Converted back to UTF-8 so it compares byte for byte with the row's bytes.
    return corvanta::text::wideToUtf8(name);
}

TEST_F(PresetWindowTest, ANameNobodyEditedIsNeverRewritten)
{
    for (const ForeignName& c : kForeignNames)
    {
        // The slot is saved unnamed, then giveForeignName adds the row's name to that file.
        PresetSlot& slot = savedSlot(WBPresetId::Custom, L"Blackmagic Design Custom", "");
        giveForeignName(slot, c.utf8, presetFile());
        // Bytes and time stamp are taken after the stamp was moved back, so any rewrite shows.
        const std::string before = presetFile();
        const auto stamp = std::filesystem::last_write_time(slot.path);
        // The field shows "Untitled Preset" or the name without what it cannot hold; OK takes neither as a
        // rename, and does not refuse a name the field would not let anyone type.
        EXPECT_FALSE(manage(ok)) << c.label;
        EXPECT_TRUE(m_messages.empty()) << c.label;
        EXPECT_EQ(std::filesystem::last_write_time(slot.path), stamp) << c.label;
        EXPECT_EQ(presetFile(), before) << c.label;

        // A change of the mask rewrites the file, with the name exactly as it was.
        EXPECT_TRUE(manage(
            [](PresetManagerPopup& popup)
            {
                clickCheckBox(*popup.checkBox(RawParam::Exposure));
                ok(popup);
            }))
            << c.label;
        // Only the exposure bit is cleared; every other bit stays set.
        EXPECT_EQ(slot.mask, kAllRawParamsMask & ~rawParamBit(RawParam::Exposure)) << c.label;
        // The name reads back byte for byte as the row gave it, even though the field could not
        // show it.
        EXPECT_EQ(storedName(slot.path), c.utf8) << c.label;
        EXPECT_NE(presetFile().find("\"cv_exposure_active\": 0"), std::string::npos) << c.label;
    }
}

TEST_F(PresetWindowTest, ASecondCallWhileTheWindowIsOpenReturnsAtOnce)
{
    savedSlot(WBPresetId::Custom, L"Blackmagic Design Custom");
    DialogScript script;
    bool second = true;
    script.then(
        [&second](wxDialog& dialog)
        {
            // A host may ask again from inside the window's modal loop (a second click on its button).
            openPopup(kSlot, second);
            // Cancel closes the first window, so `first` ends false.
            clickButton(*dialog.FindWindow(wxID_CANCEL));
        });
    bool first = true;
    openPopup(kSlot, first);
    EXPECT_TRUE(script.allActionsRan());
    EXPECT_TRUE(script.unexpectedDialogs().empty()) << "no second window";
    EXPECT_TRUE(script.messages().empty());
    EXPECT_TRUE(second) << "the refused call leaves its flag as the caller set it";
    EXPECT_FALSE(first);
}

TEST_F(PresetWindowTest, CancelAndTheCloseBoxWriteNothing)
{
    savedSlot(WBPresetId::Custom, L"Blackmagic Design Custom");
    const std::string before = presetFile();
    // Both the Cancel button and the close box are tried with the same edits.
    for (const auto& close :
         std::vector<std::function<void(PresetManagerPopup&)>>{[](PresetManagerPopup& p)
                                                               { clickButton(*p.FindWindow(wxID_CANCEL)); },
                                                               [](PresetManagerPopup& p) { p.Close(); }})
    {
        EXPECT_FALSE(manage(
            [&close](PresetManagerPopup& popup)
            {
                // ChangeValue sets the text without sending a text event, so only the value that
                // OK would read changes.
                popup.nameField()->ChangeValue("Renamed");
                // Disable All is clicked too, so a kept mask shows that cancelling also discards
                // tick changes.
                clickButton(*popup.FindWindow(kPresetDisableAllId));
                close(popup);
            }));
        EXPECT_EQ(presetFile(), before);
        EXPECT_EQ(presetList[kSlot].name, "Day");
        EXPECT_EQ(presetList[kSlot].mask, kAllRawParamsMask);
    }
}

TEST_F(PresetWindowTest, TypedNamesLoseTheirBarsAndStopAt64Characters)
{
    savedSlot(WBPresetId::Custom, L"Blackmagic Design Custom");
    // Bars are removed wherever they stand, and the length is then cut to 64, so 70 'n's store 64.
    // The last row types a character from escaped UTF-8 bytes that the stored name leaves out,
    // giving "Caf B".
    const struct
    {
        wxString typed;
        std::string stored;
    } cases[] = {
        {"Sun|set", "Sunset"},
        {"|||Night", "Night"},
        {wxString('n', 70), std::string(64, 'n')},
        {wxString::FromUTF8("Caf\xC3\xA9 B"), "Caf B"},
    };
    for (const auto& c : cases)
    {
        EXPECT_TRUE(manage(
            [&c](PresetManagerPopup& popup)
            {
                // The field opens with the slot's current name, which after the first row is the
                // name the previous row stored.
                EXPECT_EQ(popup.nameField()->GetValue(), wxString::FromUTF8(presetList[kSlot].name));
                popup.nameField()->Clear();
                typeText(*popup.nameField(), c.typed);
                ok(popup);
            }))
            << c.stored;
        EXPECT_EQ(presetList[kSlot].name, c.stored);
        // Clearing and reloading shows that the name was written to the file, not just set in
        // memory.
        presetList[kSlot].name.clear();
        ASSERT_FALSE(loadPresetFile(presetList[kSlot]).failed);
        EXPECT_EQ(presetList[kSlot].name, c.stored) << "as stored in the file";
    }
}

TEST_F(PresetWindowTest, AnEmptyNameKeepsTheWindowOpen)
{
    savedSlot(WBPresetId::Custom, L"Blackmagic Design Custom");
    const std::string before = presetFile();
    EXPECT_FALSE(manage(
        [](PresetManagerPopup& popup)
        {
            // An empty field makes OK refuse; the window stays modal until Cancel, and nothing is
            // written.
            popup.nameField()->Clear();
            ok(popup);
            EXPECT_TRUE(popup.IsModal()) << "refused by the name's check";
            clickButton(*popup.FindWindow(wxID_CANCEL));
        }));
    EXPECT_EQ(presetFile(), before);
}

TEST_F(PresetWindowTest, RenamingToUntitledSavesWithoutAName)
{
    savedSlot(WBPresetId::Custom, L"Blackmagic Design Custom");
    EXPECT_TRUE(manage(
        [](PresetManagerPopup& popup)
        {
            // The placeholder text counts as no name: the preset is saved and changed comes back
            // true, yet the in-memory name is not replaced.
            popup.nameField()->ChangeValue("Untitled Preset");
            ok(popup);
        }));
    EXPECT_EQ(presetList[kSlot].name, "Day") << "the slot keeps its name";
}

TEST_F(PresetWindowTest, DaylightKeepsItsTemperatureBoxesDisabled)
{
    savedSlot(WBPresetId::Daylight, L"Blackmagic Design Film");
    manage(
        [](PresetManagerPopup& popup)
        {
            // Even after Enable All, the Daylight white balance keeps the temperature and tint
            // boxes disabled while ticked, and this gamma disables saturation; ISO stays enabled.
            clickButton(*popup.FindWindow(kPresetEnableAllId));
            EXPECT_FALSE(popup.checkBox(RawParam::ColorTemp)->IsEnabled());
            EXPECT_FALSE(popup.checkBox(RawParam::Tint)->IsEnabled());
            EXPECT_FALSE(popup.checkBox(RawParam::Saturation)->IsEnabled()) << "Film gamma";
            EXPECT_TRUE(popup.checkBox(RawParam::ISO)->IsEnabled());
            EXPECT_TRUE(popup.checkBox(RawParam::ColorTemp)->GetValue());
            clickButton(*popup.FindWindow(wxID_CANCEL));
        });
    // valueText reads values from the slot: the saved temperature of 5500, and saturation written
    // with six decimals.
    EXPECT_EQ(PresetManagerPopup::valueText(presetList[kSlot], RawParam::ColorTemp), L"5500");
    EXPECT_EQ(PresetManagerPopup::valueText(presetList[kSlot], RawParam::Saturation), L"1.000000");
}

TEST_F(PresetWindowTest, UntickingGammaDisablesButKeepsTheToneTicks)
{
    savedSlot(WBPresetId::Custom, L"Blackmagic Design Custom");
    EXPECT_TRUE(manage(
        [](PresetManagerPopup& popup)
        {
            // Before any click, with the custom gamma and white balance, the contrast and
            // temperature boxes can be changed.
            EXPECT_TRUE(popup.checkBox(RawParam::Contrast)->IsEnabled());
            EXPECT_TRUE(popup.checkBox(RawParam::ColorTemp)->IsEnabled());
            clickCheckBox(*popup.checkBox(RawParam::Gamma));
            // Unticking gamma disables contrast but leaves its tick, so contrast's bit stays in
            // the mask.
            EXPECT_FALSE(popup.checkBox(RawParam::Contrast)->IsEnabled());
            EXPECT_TRUE(popup.checkBox(RawParam::Contrast)->GetValue());
            clickCheckBox(*popup.checkBox(RawParam::Exposure));
            const wxImage shot = captureDrawn(popup, {popup.nameField(), popup.checkBox(RawParam::Gamma)}, 8);
            saveScreenshot(shot, "preset_manager");
            // More than eight distinct colours, plus ink inside the name field's rectangle, show
            // that the window was actually drawn.
            EXPECT_GT(countDistinctColours(shot), 8u);
            EXPECT_TRUE(hasInk(shot, rectIn(popup, *popup.nameField())));
            ok(popup);
        }));
    // Only the gamma and exposure bits are cleared; contrast stays set although its box was
    // disabled.
    const uint32_t expected =
        kAllRawParamsMask & ~rawParamBit(RawParam::Gamma) & ~rawParamBit(RawParam::Exposure);
    EXPECT_EQ(presetList[kSlot].mask, expected);
    // Zeroing the mask before reloading proves the value comes from the file.
    presetList[kSlot].mask = 0;
    ASSERT_FALSE(loadPresetFile(presetList[kSlot]).failed);
    EXPECT_EQ(presetList[kSlot].mask, expected);
}

TEST_F(PresetWindowTest, DisableAllUnticksEverythingAndOpenFolderShowsThePresets)
{
    savedSlot(WBPresetId::AsShot, L"Rec.709");
    EXPECT_TRUE(manage(
        [](PresetManagerPopup& popup)
        {
            clickButton(*popup.FindWindow(kPresetDisableAllId));
            clickButton(*popup.FindWindow(kPresetOpenFolderId));
            ok(popup);
        }));
    EXPECT_EQ(presetList[kSlot].mask, 0u);
    // Open Folder went through the recording launcher exactly once instead of a real shell.
    ASSERT_EQ(m_opened.size(), 1u);
    EXPECT_NE(m_opened[0].back().find("CV_Preset"), std::string::npos);
    // With an As Shot white balance and this gamma, temperature and contrast read " - " while
    // gamut compression reads "false".
    EXPECT_EQ(PresetManagerPopup::valueText(presetList[kSlot], RawParam::ColorTemp), L" - ");
    EXPECT_EQ(PresetManagerPopup::valueText(presetList[kSlot], RawParam::Contrast), L" - ");
    EXPECT_EQ(PresetManagerPopup::valueText(presetList[kSlot], RawParam::GamutCompression), L"false");
}
} // namespace
