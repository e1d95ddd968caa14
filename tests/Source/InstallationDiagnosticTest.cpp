/*
 * Builds fake installations under a temporary system root, runs diagnoseInstallation, and checks
 * the verdict, the report text and parts of the trace. install creates the two host plug-in
 * folders and writes each listed file unless it is in the removed list. expand turns "{R}" in
 * expected text into the root path as wide text. Scenarios each add, duplicate, move or drop one
 * file from a correct set, and other tests cover a root where no folder can be found and the names
 * of the file kinds.
 */
#include "InstallationDiagnostic.h"

#include "HostFolders.h"
#include "support/SystemRootTest.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <regex>
#include <vector>

namespace fs = std::filesystem;

namespace
{
// These paths are relative to the system root, and kInstall is the usual place for every needed
// file.
const std::string kMediaCore = "Program Files/Adobe/Common/Plug-ins/7.0/MediaCore";
const std::string kInstall = kMediaCore + "/Corvanta";
const std::string kPremiere = "Program Files/Adobe/Adobe Premiere Pro 2020/Plug-Ins";
const std::string kAfterEffects = "Program Files/Adobe/Adobe After Effects 2020/Support Files/Plug-Ins";

// This is the full correct set, all in kInstall. The last entry has no extension.
const std::vector<std::string> kInstalledFiles = {kInstall + "/Corvanta_Importer.prm",
                                                  kInstall + "/Corvanta_Source_Settings.aex",
                                                  kInstall + "/Corvanta_Layer_Settings.aex",
                                                  kInstall + "/BlackmagicRawAPI.dll",
                                                  kInstall + "/cudart64_102.dll",
                                                  kInstall + "/Corvanta"};

class InstallationDiagnosticTest : public corvanta::test::SystemRootTest
{
protected:
    // The host folders are created even when no file goes into them, so they exist for the search.
    // removed lets a scenario start from a full list and leave some files out.
    void install(const std::vector<std::string>& files, const std::vector<std::string>& removed = {})
    {
        fs::create_directories(root() / kPremiere);
        fs::create_directories(root() / kAfterEffects);
        for (const std::string& file : files)
        {
            if (std::find(removed.begin(), removed.end(), file) == removed.end())
                corvanta::test::writeFile(root() / file, "x");
        }
    }

    // Expected texts name fixture paths relative to the system root as "{R}/...".
    std::wstring expand(const std::string& text) const
    {
        // Every "{R}" is replaced, and passing the result through fs::path gives the wide form the
        // report uses.
        return fs::path(std::regex_replace(text, std::regex("\\{R\\}"), root().string())).wstring();
    }
};

// files is taken by value, so the caller's list, such as kInstalledFiles, stays unchanged.
std::vector<std::string> with(std::vector<std::string> files, const std::vector<std::string>& extra)
{
    files.insert(files.end(), extra.begin(), extra.end());
    return files;
}
} // namespace

// Each needed file has its own line format in the report, so the expected text copies each one
// exactly.
TEST_F(InstallationDiagnosticTest, CorrectInstallationGivesTheFullReport)
{
    install(kInstalledFiles);
    int32_t verdict = 0;
    std::wstring report;
    std::wstring trace;
    ASSERT_FALSE(diagnoseInstallation(verdict, report, trace).failed);
    EXPECT_EQ(verdict, kInstallCorrect);
    // d is the install folder as an expected-text pattern that expand resolves.
    const std::string d = "{R}/" + kInstall;
    EXPECT_EQ(report, expand("Installation Diagnostic :\n\n=> Everything is correct !\n\nDetails :\n\n"
                             "- OK - Corvanta_Importer.prm found :\n"
                             "    - Found here : " +
                             d +
                             "/Corvanta_Importer.prm\n"
                             "- OK - Corvanta_Source_Settings.aex found : \n    - " +
                             d +
                             "/Corvanta_Source_Settings.aex\n"
                             "- OK - Corvanta_Layer_Settings.aex found : \n    - " +
                             d +
                             "/Corvanta_Layer_Settings.aex\n"
                             "- OK - BlackmagicRawAPI.dll found\n    - " +
                             d +
                             "/BlackmagicRawAPI.dll\n"
                             "- OK - cudart64_102.dll found\n    - " +
                             d +
                             "/cudart64_102.dll\n"
                             "- OK - Corvanta found\n    - " +
                             d + "/Corvanta\n"));
    // The trace lists the folders searched in this order: the MediaCore folder first, then the two
    // host plug-in folders. Only substrings are checked, because the trace holds more lines than
    // these.
    EXPECT_NE(
        trace.find(expand("Checking folder plugins in :\n    - {R}/" + kMediaCore + "\n    - {R}/" +
                          "Program Files/Adobe/Adobe After Effects 2020/Support Files/Plug-Ins\n    - {R}/" +
                          kPremiere + "\nChecking folders - Looking into folders ...\n")),
        std::wstring::npos);
    EXPECT_NE(trace.find(expand("    - Looking for FILE_NEEDED : Corvanta_Importer.prm\n"
                                "        => OK - found once at :\n            - " +
                                d + "/Corvanta_Importer.prm\n")),
              std::wstring::npos);
    // A kind that finds no file is still recorded in the trace, with "Nothing found !".
    EXPECT_NE(trace.find(L"    - Looking for BMD_PLUGINS_FILES : BlackmagicRawPremiereImporter.prm\n"
                         L"        => Nothing found !\n"),
              std::wstring::npos);
}

// Every text in reportHas must be in the report and every text in reportHasNot must not be, after
// expand.
struct Scenario
{
    const char* name;
    std::vector<std::string> files;
    std::vector<std::string> removed;
    int32_t verdict;
    std::vector<std::string> reportHas;
    std::vector<std::string> reportHasNot;
};

// Only the name is printed, so failure output stays short.
void PrintTo(const Scenario& scenario, std::ostream* out)
{
    *out << scenario.name;
}

class InstallationScenarioTest : public InstallationDiagnosticTest,
                                 public ::testing::WithParamInterface<Scenario>
{
};

TEST_P(InstallationScenarioTest, GivesVerdictAndReportLines)
{
    const Scenario& s = GetParam();
    install(s.files, s.removed);
    int32_t verdict = 0;
    std::wstring report;
    std::wstring trace;
    // The diagnostic itself must succeed, and each scenario judges only the verdict and the
    // report.
    ASSERT_FALSE(diagnoseInstallation(verdict, report, trace).failed);
    EXPECT_EQ(verdict, s.verdict);
    for (const std::string& line : s.reportHas)
        EXPECT_NE(report.find(expand(line)), std::wstring::npos) << line << "\nin\n"
                                                                 << fs::path(report).string();
    for (const std::string& line : s.reportHasNot)
        EXPECT_EQ(report.find(expand(line)), std::wstring::npos) << line;
}

// Each scenario's report must begin with one of these three headers, which match its verdict.
const std::string kError =
    "Installation Diagnostic :\n\n=> ERROR : Some needed files are missing or duplicated and "
    "the plugins will not work correctly. Please try to re-install the last version of "
    "Corvanta, or contact us for support.\n\nDetails :\n\n";
const std::string kWarning =
    "Installation Diagnostic :\n\n=> WARNING : Corvanta is installed correctly, but some files "
    "of the BMD plugin have been found (and should not be needed). Remove them with our "
    "Uninstaller located in our installer archive (You will keep the Blackmagic RAW Player "
    "and OS Thumbnails).\n\nDetails :\n\n";
const std::string kCorrect = "Installation Diagnostic :\n\n=> Everything is correct !\n\nDetails :\n\n";

// A second layer-settings file is an error, and the report lists both paths. The BMD importer in a
// host folder, or a second SDK library, gives only a warning. A full set in a host folder is still
// correct, with a warning naming the usual place, and the file written under kMediaCore makes that
// folder exist. When the importer is missing or found twice, no OK line and no next-to-importer
// check appears.
INSTANTIATE_TEST_SUITE_P(
    Installations, InstallationScenarioTest,
    ::testing::Values(
        Scenario{"SecondLayerSettingsInAfterEffects",
                 with(kInstalledFiles, {kAfterEffects + "/Corvanta_Layer_Settings.aex"}),
                 {},
                 kInstallError,
                 {kError, "- ERR - Corvanta_Layer_Settings.aex has been found multiple times : \n"
                          "    - {R}/" +
                              kAfterEffects +
                              "/Corvanta_Layer_Settings.aex\n"
                              "    - {R}/" +
                              kInstall + "/Corvanta_Layer_Settings.aex\n"},
                 {}},
        Scenario{"MakerImporterPresent",
                 with(kInstalledFiles, {kPremiere + "/BlackmagicRawPremiereImporter.prm"}),
                 {},
                 kInstallWarning,
                 {kWarning,
                  "- WARN - BlackmagicRawPremiereImporter.prm has been found (Blackmagic RAW plugins) :\n"
                  "    - {R}/" +
                      kPremiere + "/BlackmagicRawPremiereImporter.prm\n"},
                 {}},
        Scenario{"SdkLibraryTwice",
                 with(kInstalledFiles, {kMediaCore + "/BlackmagicRaw/BlackmagicRawAPI.dll"}),
                 {},
                 kInstallWarning,
                 {kWarning, "- WARN - BlackmagicRawAPI.dll has been found multiple times : \n"
                            "    - {R}/" +
                                kMediaCore +
                                "/BlackmagicRaw/BlackmagicRawAPI.dll\n"
                                "    - {R}/" +
                                kInstall + "/BlackmagicRawAPI.dll\n"},
                 {}},
        Scenario{"ImporterInAHostPluginFolder",
                 {kPremiere + "/Corvanta/Corvanta_Importer.prm",
                  kPremiere + "/Corvanta/Corvanta_Source_Settings.aex",
                  kPremiere + "/Corvanta/Corvanta_Layer_Settings.aex",
                  kPremiere + "/Corvanta/BlackmagicRawAPI.dll", kPremiere + "/Corvanta/cudart64_102.dll",
                  kPremiere + "/Corvanta/Corvanta", kMediaCore + "/x"},
                 {},
                 kInstallCorrect,
                 {kCorrect, "- WARN - Corvanta_Importer.prm found but not at is usual place :\n"
                            "    - Usual Place : {R}/" +
                                kInstall +
                                "/Corvanta_Importer.prm\n"
                                "    - Found here : {R}/" +
                                kPremiere + "/Corvanta/Corvanta_Importer.prm\n"},
                 {}},
        Scenario{"ImporterMissing",
                 kInstalledFiles,
                 {kInstall + "/Corvanta_Importer.prm"},
                 kInstallError,
                 {kError, "- ERR - Corvanta_Importer.prm has not been found\n"},
                 {"next to importer", "- OK - "}},
        Scenario{"ImporterTwice",
                 with(kInstalledFiles, {kPremiere + "/Corvanta_Importer.prm"}),
                 {},
                 kInstallError,
                 {kError, "- ERR - Corvanta_Importer.prm has been found multiple times : \n"},
                 {"next to importer", "- OK - "}},
        Scenario{"CudaRuntimeMissing",
                 kInstalledFiles,
                 {kInstall + "/cudart64_102.dll"},
                 kInstallError,
                 {kError, "- ERR - cudart64_102.dll has not been found\n",
                  "- ERR - cudart64_102.dll not found next to importer file. Should be here : \n"
                  "    - {R}/" +
                      kInstall + "/cudart64_102.dll\n"},
                 {}},
        Scenario{"DesktopProgramMissing",
                 kInstalledFiles,
                 {kInstall + "/Corvanta"},
                 kInstallError,
                 {kError, "- ERR - Corvanta not found next to importer file. Should be here : \n"},
                 {}}),
    [](const ::testing::TestParamInfo<Scenario>& info) { return std::string(info.param.name); });

TEST_F(InstallationDiagnosticTest, NothingToSearchFailsAndKeepsTheVerdict)
{
    // With the executable folder set to the root, no disk path can be derived, so neither folder
    // can be searched.
    setExeFolderOverride(L"/");
    int32_t verdict = 99;
    std::wstring report;
    std::wstring trace;
    const ResultStatus status = diagnoseInstallation(verdict, report, trace);
    EXPECT_TRUE(status.failed);
    EXPECT_STREQ(status.message, L"Nothing to check, impossible to get Mediacore or HostPlugin folder");
    // The failure leaves verdict at the value it had before the call.
    EXPECT_EQ(verdict, 99);
    EXPECT_EQ(
        report,
        L"Impossible to check Mediacore folder which seems to be installed in specific location.\n\n"
        L"Error happened when checked Plugins Paths : Impossible to get Disk Path from current Exe Path\n"
        L"Impossible to check Plugins App folders.\n\n");
    EXPECT_EQ(trace,
              L"Checking folders - Start\n"
              L"Impossible to get Plugins Folder paths : Impossible to get Disk Path from current Exe Path\n"
              L"Checking folders - Nothing to check, impossible to get Mediacore or HostPlugin folder\n");
}

// Each kind maps to a fixed name, and a value that matches none of them gets the fallback text.
TEST(InstallFileKind, Names)
{
    EXPECT_EQ(getInstallFileKindName(InstallFileKind::FileNeeded), L"FILE_NEEDED");
    EXPECT_EQ(getInstallFileKindName(InstallFileKind::BmdPluginsFiles), L"BMD_PLUGINS_FILES");
    EXPECT_EQ(getInstallFileKindName(InstallFileKind::FileWarning), L"FILE_WARNING");
    EXPECT_EQ(getInstallFileKindName(InstallFileKind::BmdLibraryFile), L"BMD_LIBRARY_FILE");
    EXPECT_EQ(getInstallFileKindName(static_cast<InstallFileKind>(7)), L"Unknow type");
}
