// The settings effects' real windows, opened from the effects' commands in the simulated hosts on a display
// of the test's own: each window is answered from inside its modal loop and photographed. The test process
// leaves the toolkit to the plug-ins, which start and stop it around each window as in a host without one.
#include "EffectFixture.h"
#include "IniOptions.h"
#include "PremiereProcess.h"
#include "PresetManagerPopup.h"
#include "WindowTest.h"
#include "cvHostPopup.h"
#include "dnLogging.h"

#include <gmock/gmock.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/textctrl.h>

using namespace corvanta::test;
using namespace hostsim;
using ::testing::Contains;
using ::testing::HasSubstr;

namespace
{
constexpr uint32_t kAfterEffects = host::fourCC("FXTC");
constexpr const char* kLayerPlugin = "Corvanta_Layer_Settings.aex";
constexpr int32_t kSettingsButton = 1;
constexpr int32_t kPresetPopup = 3;
constexpr int32_t kSavePreset = 5;
constexpr int32_t kManagePreset = 6;
constexpr int kPresetSlot = 4;

template <typename T> T& control(wxDialog& dialog, int id)
{
    wxWindow* window = dialog.FindWindow(id);
    EXPECT_NE(window, nullptr) << "control " << id;
    return dynamic_cast<T&>(*window);
}

// Photographs the window once it is drawn, under `name` in the screenshot folder.
void photograph(wxDialog& dialog, const std::string& name)
{
    const wxImage shot = captureDrawn(dialog, {}, 8);
    saveScreenshot(shot, name);
    EXPECT_GT(countDistinctColours(shot), 8u) << name;
}

class EffectWindows : public EffectIntegrationTest
{
protected:
    void SetUp() override
    {
        EffectIntegrationTest::SetUp();
        failOnToolkitChecks();
        // The options the effects load at set-up: logs off, and an update check that stays on this machine.
        IniOptions options;
        options.updateArchiveAddress =
            "file://" + (profile() / "no-such-folder/Changelog_Corvanta.zip").string();
        setOptions(options);
        ASSERT_FALSE(saveOptions().failed);
    }

    void TearDown() override
    {
        resetOptions();
        EffectIntegrationTest::TearDown();
    }

    // After Effects with the layer-settings effect applied to a clip; the effect opens its real windows.
    std::unique_ptr<EffectProcess> afterEffects()
    {
        auto process =
            std::make_unique<EffectProcess>(options(kAfterEffects, kLayerPlugin, makeClip("A001.braw")));
        EXPECT_TRUE(process->load()) << process->error();
        process->hooks().showRealWindows();
        EXPECT_EQ(process->globalSetup(), PF_Err_NONE);
        EXPECT_EQ(process->apply(), PF_Err_NONE);
        return process;
    }

    // Runs `command` while `action` answers the one window it opens.
    void answered(const std::function<void()>& command, DialogScript::Action action)
    {
        DialogScript script;
        script.then(std::move(action));
        command();
        EXPECT_TRUE(script.allActionsRan());
        EXPECT_TRUE(script.unexpectedDialogs().empty());
    }
};

TEST_F(EffectWindows, AboutInAfterEffectsShowsTheSettingsWindowOnItsAboutPageOnce)
{
    auto process = afterEffects();
    EffectProcess* p = process.get();
    wxString title;
    answered([&] { EXPECT_EQ(process->host().send(PF_Cmd_ABOUT, *process->instance()), PF_Err_NONE); },
             [&](wxDialog& dialog)
             {
                 title = dialog.GetTitle();
                 EXPECT_FALSE(control<wxCheckBox>(dialog, kWriteDebugLogsId).IsShownOnScreen())
                     << "the settings page is not the one shown";
                 photograph(dialog, "layer_settings_about");
                 // The host asks again while the window is open: no second window.
                 EXPECT_EQ(p->host().send(PF_Cmd_ABOUT, *p->instance()), PF_Err_NONE);
                 clickButton(control<wxButton>(dialog, kPopupCancelId));
             });
    EXPECT_EQ(title.ToStdWstring(), settingsWindowTitle(HostKind::AfterEffects));
    EXPECT_EQ(process->hooks().windowCount(), 0);
    EXPECT_TRUE(process->host().messages().empty());
    EXPECT_EQ(process->finish(), "");
}

TEST_F(EffectWindows, ManagePresetRenamesTheSavedPresetAndRefreshesThePopup)
{
    auto process = afterEffects();
    process->host().setParamValue(*process->instance(), kPresetPopup, kPresetSlot + 1);
    ASSERT_EQ(process->edit(kSavePreset, 1), PF_Err_NONE);
    answered([&] { ASSERT_EQ(process->edit(kManagePreset, 1), PF_Err_NONE); },
             [](wxDialog& dialog)
             {
                 EXPECT_EQ(dialog.GetTitle(), "Preset Manager");
                 auto& name = control<wxTextCtrl>(dialog, kPresetNameFieldId);
                 name.Clear();
                 typeText(name, "Night");
                 photograph(dialog, "layer_settings_preset_manager");
                 clickButton(control<wxButton>(dialog, wxID_OK));
             });
    const std::string popup = process->host().describeParams(*process->instance())[size_t(kPresetPopup)];
    EXPECT_THAT(popup, HasSubstr("#5 - Night"));
    EXPECT_EQ(process->finish(), "");
}

TEST_F(EffectWindows, ManagePresetOfAnUnsavedSlotTellsTheUserToSaveItFirst)
{
    auto process = afterEffects();
    process->host().setParamValue(*process->instance(), kPresetPopup, kPresetSlot + 1);
    DialogScript script;
    ASSERT_EQ(process->edit(kManagePreset, 1), PF_Err_NONE);
    ASSERT_EQ(script.messages().size(), 1u);
    EXPECT_EQ(script.messages()[0].text,
              L"Sorry, you can only manage existing Preset. Please save it first !");
    EXPECT_TRUE(script.unexpectedDialogs().empty());
    EXPECT_EQ(process->finish(), "");
}

TEST_F(EffectWindows, TurningLogsOnInPremieresSettingsWindowReachesTheImporter)
{
    PremiereProcessOptions o;
    o.pluginFolder = pluginFolder();
    o.clip = makeClip("A001.braw", {"--frames", "2"});
    std::filesystem::create_directories(profile() / "root");
    o.importer.systemRoot = profile() / "root";
    PremiereProcess process(std::move(o));
    ASSERT_TRUE(process.load()) << process.error();
    process.importer().hooks().showRealWindows();
    ASSERT_EQ(process.globalSetup(), PF_Err_NONE);
    ASSERT_EQ(process.apply(), PF_Err_NONE);
    const size_t importerCalls = process.importerResults().size();
    answered([&] { EXPECT_EQ(process.edit(kSettingsButton, 1), PF_Err_NONE); },
             [](wxDialog& dialog)
             {
                 EXPECT_EQ(dialog.GetTitle().ToStdWstring(), settingsWindowTitle(HostKind::PremierePro));
                 auto& logs = control<wxCheckBox>(dialog, kWriteDebugLogsId);
                 EXPECT_FALSE(logs.GetValue());
                 clickCheckBox(logs);
                 photograph(dialog, "source_settings_window");
                 clickButton(control<wxButton>(dialog, kPopupOkId));
             });
    // The importer was told to read the options again, and the user to reproduce the issue.
    EXPECT_EQ(process.importerResults().size(), importerCalls + 1);
    std::vector<std::string> told;
    for (const auto& message : process.effect().messages())
        told.push_back(message.text);
    EXPECT_THAT(told, Contains(HasSubstr("Logs are now activated. Please try to reproduce your issue")));
    loadOptions();
    EXPECT_EQ(getOptions().loggingLevel, int32_t(LogLevel::Info));
    EXPECT_EQ(process.finish(), "");
}
} // namespace
