/*
 * Checks an installation by searching the host's plugin folders and the media core folder for a
 * fixed list of file names. It then writes a verdict, a user-facing report and a detailed trace.
 * diagnoseInstallation gathers the folders and lets findFilesRecursively fill one list of paths
 * per searched name. It hands each list to checkFoundFile, which appends report and trace lines
 * and sets or raises the verdict according to the file's kind. When the importer is found exactly
 * once, checkNextToImporter also checks that the expected companion files sit in its folder. The
 * verdict header is built last and put in front, so it reflects every check.
 */
#include "InstallationDiagnostic.h"

#include "HostFolders.h"
#include "dnFileSystem.h"
#include "os/System.h"

#include <array>
#include <vector>

namespace
{
// The kind decides whether a match, no match or several matches count as an error, a warning or
// nothing.
struct SearchedFile
{
    const wchar_t* name;
    InstallFileKind kind;
};

// Order matters: found[i] holds the paths for entry i, and diagnoseInstallation reads found[0] as
// the importer's paths, so the importer must stay first.
constexpr std::array<SearchedFile, 11> kSearchedFiles = {{
    {L"Corvanta_Importer.prm", InstallFileKind::FileNeeded},
    {L"Corvanta_Source_Settings.aex", InstallFileKind::FileNeeded},
    {L"Corvanta_Layer_Settings.aex", InstallFileKind::FileNeeded},
    {L"BlackmagicRawPremiereImporter.prm", InstallFileKind::BmdPluginsFiles},
    {L"BlackmagicRawPremiereSourceEffect.prm", InstallFileKind::BmdPluginsFiles},
    {L"BlackmagicRawAPI.dll", InstallFileKind::BmdLibraryFile},
    {L"DecoderCUDA.dll", InstallFileKind::BmdLibraryFile},
    {L"DecoderOpenCL.dll", InstallFileKind::BmdLibraryFile},
    {L"InstructionSetServicesAVX.dll", InstallFileKind::BmdLibraryFile},
    {L"InstructionSetServicesAVX2.dll", InstallFileKind::BmdLibraryFile},
    {L"cudart64_102.dll", InstallFileKind::FileNeeded},
}};

// Must name the same file as the first entry of kSearchedFiles, since the usual-place comparison
// uses it on the paths found for that entry.
constexpr const wchar_t* kImporterFile = L"Corvanta_Importer.prm";

// foundText is appended right after the name in the report. missingTrace goes to the trace, and
// only when the file is absent.
struct NeighbourFile
{
    const wchar_t* name;
    const wchar_t* missingTrace;
    const wchar_t* foundText;
};

// What this platform's build installs beside the importer; the SDK's companion libraries of the Windows build
// are not part of it.
constexpr std::array<NeighbourFile, 5> kNeighbourFiles = {{
    {L"Corvanta_Source_Settings.aex", L"SourceSettings file is not here next to importer file\n",
     L" found : \n"},
    {L"Corvanta_Layer_Settings.aex", L"LayerSettings file is not here next to importer file\n",
     L" found : \n"},
    {L"BlackmagicRawAPI.dll", L"BM Dll file is not here next to importer file\n", L" found\n"},
    {L"cudart64_102.dll", L"cudart Dll file is not here next to importer file\n", L" found\n"},
    {L"Corvanta", L"Corvanta Desktop file is not here next to importer file\n", L" found\n"},
}};

// Never lowers the verdict, so a later warning cannot replace a higher level that is already set.
void raiseTo(int32_t& verdict, int32_t level)
{
    if (verdict < level)
        verdict = level;
}

void checkFoundFile(const SearchedFile& file, const std::vector<std::wstring>& found, int32_t& verdict,
                    std::wstring& report, std::wstring& trace)
{
    const std::wstring name = file.name;
    trace += L"    - Looking for " + getInstallFileKindName(file.kind) + L" : " + name + L"\n";
    // Finding nothing is an error only for FileNeeded; absent plugin, library or warning files are
    // fine.
    if (found.empty())
    {
        if (file.kind == InstallFileKind::FileNeeded)
        {
            report += L"- ERR - " + name + L" has not been found\n";
            verdict = kInstallError;
        }
        trace += L"        => Nothing found !\n";
        return;
    }
    bool listPaths = false;
    switch (file.kind)
    {
    case InstallFileKind::FileNeeded:
        // A needed file must appear exactly once. Any duplicate is an error, and its paths are
        // listed in the report.
        if (found.size() == 1)
        {
            trace += L"        => OK - found once at :\n";
        }
        else
        {
            trace += L"        => ERR - found multiple times at :\n";
            report += L"- ERR - " + name + L" has been found multiple times : \n";
            verdict = kInstallError;
            listPaths = true;
        }
        break;
    // Any match of a conflicting file is an error, whatever the count.
    case InstallFileKind::FileWarning:
        trace += L"        => ERR - found and should not at :\n";
        report += L"- ERR - " + name + L" has been found and should not (conflicting with Corvanta) :\n";
        verdict = kInstallError;
        listPaths = true;
        break;
    // Plugin files only warn, whatever their count.
    case InstallFileKind::BmdPluginsFiles:
        trace += L"        => WARN - BMD Plugins files found at :\n";
        report += L"- WARN - " + name + L" has been found (Blackmagic RAW plugins) :\n";
        raiseTo(verdict, kInstallWarning);
        listPaths = true;
        break;
    case InstallFileKind::BmdLibraryFile:
        // A single library copy is expected; more than one only warns.
        if (found.size() == 1)
        {
            trace += L"        => BMD Library files found at :\n";
        }
        else
        {
            trace += L"        => WARN : Multiple BMD Library files found at :\n";
            report += L"- WARN - " + name + L" has been found multiple times : \n";
            raiseTo(verdict, kInstallWarning);
            listPaths = true;
        }
        break;
    }
    // Every path goes to the trace, but only the cases treated as faults list their paths in the
    // report.
    for (const std::wstring& path : found)
    {
        if (listPaths)
            report += L"    - " + path + L"\n";
        trace += L"            - " + path + L"\n";
    }
}

void checkNextToImporter(const std::wstring& importer, const std::wstring& mediaCore, int32_t& verdict,
                         std::wstring& report, std::wstring& trace)
{
    const std::wstring& sep = getPathSeparator();
    if (pathExists(importer))
    {
        const std::wstring usual = mediaCore + sep + L"Corvanta" + sep + kImporterFile;
        // A plain string comparison, so the same folder spelt differently, in case or in
        // separators, still gets the warning.
        if (importer == usual)
        {
            report += std::wstring(L"- OK - ") + kImporterFile + L" found :\n";
        }
        else
        {
            report += std::wstring(L"- WARN - ") + kImporterFile + L" found but not at is usual place :\n";
            report += L"    - Usual Place : " + usual + L"\n";
        }
        report += L"    - Found here : " + importer + L"\n";
    }
    // The neighbour checks still run when the importer's path no longer exists, because only its
    // parent folder is needed.
    const std::wstring folder = getParentFolder(importer);
    if (folder.empty())
    {
        report += L"- ERR - Impossible to get Importer Parent Folder\n";
        trace += L"Impossible to get Importer Parent Folder\n";
        verdict = kInstallError;
        return;
    }
    // Each neighbour missing from the folder is an error. An importer in an unusual place whose
    // neighbours are all present gets a warning line in the report, but the verdict does not
    // change.
    for (const NeighbourFile& file : kNeighbourFiles)
    {
        const std::wstring path = folder + sep + file.name;
        if (pathExists(path))
        {
            report += L"- OK - " + std::wstring(file.name) + file.foundText;
            report += L"    - " + path + L"\n";
        }
        else
        {
            report += L"- ERR - " + std::wstring(file.name) +
                      L" not found next to importer file. Should be here : \n";
            report += L"    - " + path + L"\n";
            trace += file.missingTrace;
            verdict = kInstallError;
        }
    }
}

std::wstring verdictHeader(int32_t verdict)
{
    // A verdict that matches none of the three constants gets only the title line.
    std::wstring header = L"Installation Diagnostic :\n\n";
    if (verdict == kInstallError)
        header += L"=> ERROR : Some needed files are missing or duplicated and the plugins will not work "
                  L"correctly. "
                  L"Please try to re-install the last version of Corvanta, or contact us for support.";
    else if (verdict == kInstallWarning)
        header +=
            L"=> WARNING : Corvanta is installed correctly, but some files of the BMD plugin have been found "
            L"(and should not be needed). Remove them with our Uninstaller located in our installer archive "
            L"(You will keep the Blackmagic RAW Player and OS Thumbnails).";
    else if (verdict == kInstallCorrect)
        header += L"=> Everything is correct !";
    return header + L"\n\n";
}
} // namespace

std::wstring getInstallFileKindName(InstallFileKind kind)
{
    switch (kind)
    {
    case InstallFileKind::FileNeeded:
        return L"FILE_NEEDED";
    case InstallFileKind::BmdPluginsFiles:
        return L"BMD_PLUGINS_FILES";
    case InstallFileKind::FileWarning:
        return L"FILE_WARNING";
    case InstallFileKind::BmdLibraryFile:
        return L"BMD_LIBRARY_FILE";
    }
    // Covers any value outside the listed enumerators.
    return L"Unknow type";
}

ResultStatus diagnoseInstallation(int32_t& verdict, std::wstring& report, std::wstring& trace)
{
    trace += L"Checking folders - Start\n";
    // One list per searched name, in the same order as kSearchedFiles.
    std::vector<std::vector<std::wstring>> found(kSearchedFiles.size());
    std::vector<std::wstring> names;
    for (const SearchedFile& file : kSearchedFiles)
        names.emplace_back(file.name);
    const int64_t t0 = corvanta::os::monotonicMicros();

    std::wstring mediaCore;
    (void)getMediaCoreFolder(mediaCore, trace);
    bool searchMediaCore = !mediaCore.empty();
    if (!searchMediaCore)
        report +=
            L"Impossible to check Mediacore folder which seems to be installed in specific location.\n\n";

    std::vector<std::wstring> pluginFolders;
    ResultStatus folderStatus;
    getHostPluginFolders(folderStatus, pluginFolders, trace);
    if (folderStatus.failed)
    {
        trace += L"Impossible to get Plugins Folder paths : " + std::wstring(folderStatus.message) + L"\n";
        report +=
            L"Error happened when checked Plugins Paths : " + std::wstring(folderStatus.message) + L"\n";
        // A failed plugin-folder query also turns the media core search off, even when that folder
        // was found.
        searchMediaCore = false;
    }
    if (pluginFolders.empty())
        report += L"Impossible to check Plugins App folders.\n\n";
    // Fails only when neither source can be searched, and `verdict` is left untouched in that
    // case.
    if (!searchMediaCore && pluginFolders.empty())
    {
        trace += L"Checking folders - Nothing to check, impossible to get Mediacore or HostPlugin folder\n";
        return makeFailure(L"Nothing to check, impossible to get Mediacore or HostPlugin folder");
    }

    const int64_t t1 = corvanta::os::monotonicMicros();
    trace += L"Checking folder plugins in :\n";
    if (searchMediaCore)
        trace += L"    - " + mediaCore + L"\n";
    for (const std::wstring& folder : pluginFolders)
        trace += L"    - " + folder + L"\n";
    trace += L"Checking folders - Looking into folders ...\n";
    for (const std::wstring& folder : pluginFolders)
        findFilesRecursively(folder, names, found, 0);
    if (searchMediaCore)
        findFilesRecursively(mediaCore, names, found, 0);

    std::wstring details = L"Details :\n\n";
    // Set only here, after the early return, so the verdict starts from correct and only the
    // checks below can change it.
    verdict = kInstallCorrect;
    for (size_t i = 0; i < kSearchedFiles.size(); ++i)
        checkFoundFile(kSearchedFiles[i], found[i], verdict, details, trace);
    // With zero copies or several copies the neighbour check is skipped; checkFoundFile has
    // already reported either case as an error.
    const std::vector<std::wstring>& importers = found[0];
    if (importers.size() == 1 && !importers.front().empty())
        checkNextToImporter(importers.front(), mediaCore, verdict, details, trace);
    // The header goes first, then the notes gathered in `report` during folder lookup, then the
    // details.
    report = verdictHeader(verdict) + report + details;

    // t1 - t0 covers the folder lookup, and t2 - t1 covers the search plus the checks, both in
    // microseconds.
    const int64_t t2 = corvanta::os::monotonicMicros();
    trace += L"Checking folders - Stats :\n";
    trace += L"    - Time to get Mediacore and PlugIns folder : " + std::to_wstring(t1 - t0) + L" us \n";
    trace += L"    - Time to check inside folders : " + std::to_wstring(t2 - t1) + L" us \n";
    return ResultStatus{};
}
