/*
 * Links the importer to the host. It reads the host application and version through the app-info
 * suite, and starts or stops logging according to the ini options. It posts user messages through
 * the error suite, and names render contexts and pixel formats for logs. It also checks a prefs
 * block's header and size, and logs a file-access diagnostic. Each suite acquired here is released
 * before its function returns, on success and on failure alike.
 */
#include "Utils.h"

#include "IniOptions.h"
#include "Manager.h"
#include "ProductInfo.h"
#include "SharedPrefs.h"
#include "cvUtils.h"
#include "os/Text.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace
{
// One element of each host event field is kept back from the text, so the string can never fill
// the whole zeroed buffer.
constexpr size_t kEventTextLength = host::kEventTextCapacity - 1;
} // namespace

HostApp hostAppFromFourCC(uint32_t code)
{
    // Any code not listed gives Unknown, which activateLogsIfNeeded still uses to name the log
    // file.
    switch (code)
    {
    case host::fourCC("PPro"):
        return HostApps::PremierePro;
    case host::fourCC("PrEl"):
        return HostApps::PremiereElements;
    case host::fourCC("FXTC"):
        return HostApps::AfterEffects;
    case host::fourCC("AME "):
        return HostApps::MediaEncoder;
    case host::fourCC("COWO"):
        return HostApps::CottonWood;
    case host::fourCC("PRLD"):
        return HostApps::Prelude;
    case host::fourCC("SPGD"):
        return HostApps::SpeedGrade;
    case host::fourCC("AdAu"):
        return HostApps::Audition;
    case host::fourCC("Anml"):
        return HostApps::CharacterAnimator;
    default:
        return HostApps::Unknown;
    }
}

SPBasicSuite* basicSuiteOf(stdParms* stdParms)
{
    // Every link is checked, so a null at any level returns null instead of a call through it.
    if (!stdParms || !stdParms->piSuites || !stdParms->piSuites->utilFuncs ||
        !stdParms->piSuites->utilFuncs->getSPBasicSuite)
        return nullptr;
    return stdParms->piSuites->utilFuncs->getSPBasicSuite();
}

ResultStatus getAppAndVersion(stdParms* stdParms, HostApp& app, VersionInfo& version)
{
    // app is reset first, so each failure leaves Unknown; version is written only when both
    // queries succeed.
    app = HostApps::Unknown;
    SPBasicSuite* basic = basicSuiteOf(stdParms);
    if (!basic)
        return makeFailure(L"Impossible to get BasicSuite");
    const void* suite = nullptr;
    if (basic->AcquireSuite(host::kAppInfoSuite, host::kAppInfoSuiteVersion, &suite) != 0 || !suite)
        return makeFailure(L"Impossible to get AppInfoSuite");
    const auto* appInfo = static_cast<const PrSDKAppInfoSuite*>(suite);
    ResultStatus status;
    int32_t code = -1;
    int32_t numbers[3] = {};
    // A failed fourCC query skips the version query; both paths fall through to the one
    // ReleaseSuite below.
    if (appInfo->GetAppInfo(host::kAppInfoFourCC, &code) != 0)
        status = makeFailure(L"Impossible to get AppFourCC from AppVersionSuite");
    else
    {
        app = hostAppFromFourCC(uint32_t(code));
        if (appInfo->GetAppInfo(host::kAppInfoVersion, numbers) != 0)
            status = makeFailure(L"Impossible to get Version from AppVersionSuite");
        else
        {
            // Each of the three host numbers is cast to a byte; the fourth part is always 0.
            version = {uint8_t(numbers[0]), uint8_t(numbers[1]), uint8_t(numbers[2]), 0};
            setResult(status, L"", true);
        }
    }
    basic->ReleaseSuite(host::kAppInfoSuite, host::kAppInfoSuiteVersion);
    return status;
}

void activateLogsIfNeeded(stdParms* stdParms)
{
    const IniOptions options = getOptions();
    // The deactivated level stops any running log and skips the host query entirely.
    if (options.loggingLevel == static_cast<int32_t>(LogLevel::Desactivated))
    {
        stopLogging();
        return;
    }
    HostApp app = HostApps::Unknown;
    VersionInfo version;
    (void)getAppAndVersion(stdParms, app, version);
    // The host's name is part of the file name, so each host application writes its own log.
    startLogging(LogLevel::Info, L"Corvanta_Importer_" + getHostAppNameW(app) + L".log", app,
                 versionToString(version), getPresetFolderList);
    DN_LOG(LogLevel::Info, "activateLogsIfNeeded", optionsToString(options));
}

std::wstring bugReportSentence()
{
    return std::wstring(L"Please send us a bug report ! ") + kBugReportAddress + L" You can contact us at " +
           kSupportEmailAddress;
}

void setErrorSuiteEvent(const PrSDKErrorSuite3* errorSuite, const std::wstring& title,
                        const std::wstring& text, int32_t eventType, bool bugReport)
{
    if (!errorSuite)
        return;
    const std::wstring fullTitle = L"BRAW - " + title;
    // With bugReport, the contact sentence is appended after " - ".
    const std::wstring fullText = bugReport ? text + L" - " + bugReportSentence() : text;
    char16_t titleBuffer[host::kEventTextCapacity] = {};
    char16_t textBuffer[host::kEventTextCapacity] = {};
    // Both strings are cut to the field capacity minus one before conversion, so longer text loses
    // its tail.
    corvanta::text::copyToUtf16Field(std::wstring_view(fullTitle).substr(0, kEventTextLength), titleBuffer,
                                     host::kEventTextCapacity);
    corvanta::text::copyToUtf16Field(std::wstring_view(fullText).substr(0, kEventTextLength), textBuffer,
                                     host::kEventTextCapacity);
    errorSuite->SetEventStringUnicode(eventType, titleBuffer, textBuffer);
}

void displayImporterMessage(SPBasicSuite* basic, const std::wstring& title, const std::wstring& text,
                            int32_t eventType, bool bugReport)
{
    const void* suite = nullptr;
    // With no basic suite or a failed acquire, the message is dropped silently and nothing is
    // released.
    if (!basic || basic->AcquireSuite(host::kErrorSuite, host::kErrorSuiteVersion, &suite) != 0)
        return;
    setErrorSuiteEvent(static_cast<const PrSDKErrorSuite3*>(suite), title, text, eventType, bugReport);
    basic->ReleaseSuite(host::kErrorSuite, host::kErrorSuiteVersion);
}

void displayImporterMessage(stdParms* stdParms, const std::wstring& title, const std::wstring& text,
                            int32_t eventType, bool bugReport)
{
    displayImporterMessage(basicSuiteOf(stdParms), title, text, eventType, bugReport);
}

std::wstring getRenderContextName(int32_t renderContext)
{
    // The array index is the render context value itself; negative or too-large values give
    // "Unknown".
    static const wchar_t* const kNames[] = {L"Export",    L"Stopped", L"Scrubbing",
                                            L"Preroll",   L"Playing", L"SpeculativePrefetch",
                                            L"Thumbnail", L"Analysis"};
    if (renderContext < 0 || size_t(renderContext) >= std::size(kNames))
        return L"Unknown";
    return kNames[renderContext];
}

std::wstring getPixelFormatName(uint32_t pixelFormat)
{
    static const std::pair<uint32_t, const wchar_t*> kNames[] = {
        {host::kPixelFormat_BGRA_8u, L"BGRA_8u"},   {host::kPixelFormat_BGRX_8u, L"BGRX_8u"},
        {host::kPixelFormat_ARGB_8u, L"ARGB_8u"},   {host::kPixelFormat_XRGB_8u, L"XRGB_8u"},
        {host::kPixelFormat_BGRA_16u, L"BGRA_16u"}, {host::kPixelFormat_BGRX_16u, L"BGRX_16u"},
        {host::kPixelFormat_ARGB_16u, L"ARGB_16u"}, {host::kPixelFormat_XRGB_16u, L"XRGB_16u"},
        {host::kPixelFormat_BGRA_32f, L"BGRA_32f"}, {host::kPixelFormat_BGRX_32f, L"BGRX_32f"},
        {host::kPixelFormat_XRGB_32f, L"XRGB_32f"}, {host::kPixelFormat_XRGB_32f_Lin, L"XRGB_32f_Lin"},
        {host::kPixelFormat_VUYA_8u, L"VUYA_8u"},   {host::kPixelFormat_VUYA_32f, L"VUYA_32f"}};
    // Linear scan over the fourteen entries; the first code that matches gives the name.
    for (const auto& [code, name] : kNames)
        if (code == pixelFormat)
            return name;
    return L"(other pix_fmt)";
}

ResultStatus checkPrefs(const void* prefs, int32_t length)
{
    if (!prefs)
        return makeFailure(L"Prefs nullptr");
    // Four bytes is the smallest length accepted; the version is the first two bytes, read with
    // memcpy so no aligned access is needed.
    if (length < 4)
        return makeFailure(L"Prefs size inferior to Pref Header size !");
    uint16_t version = 0;
    std::memcpy(&version, prefs, sizeof version);
    // Accepted only when the version is at least the current one and the length is exactly
    // sizeof(SharedPrefs). A current version with a shorter block fails, and the message gives
    // both sizes.
    if (version >= kSharedPrefsVersion && length == int32_t(sizeof(SharedPrefs)))
    {
        ResultStatus ok;
        setResult(ok, L"", true);
        return ok;
    }
    return makeFailure(L"Prefs version : " + std::to_wstring(version) + L", size : " +
                       std::to_wstring(length) + L", SharedPrefs size :" +
                       std::to_wstring(sizeof(SharedPrefs)));
}

void copyUTF16Bounded(std::wstring* out, const char16_t* source, int64_t count)
{
    if (!out || !source)
        return;
    size_t length = 0;
    // Stops at the first zero or at count characters. A negative count means only the zero stops
    // it; for example, count 3 on "abcd" gives "abc".
    while (source[length] != 0 && (count < 0 || int64_t(length) < count))
        ++length;
    *out = corvanta::text::utf16ToWide(std::u16string_view(source, length));
}

FILE* openFileForReading(const std::wstring& path)
{
    return std::fopen(corvanta::text::wideToUtf8(path).c_str(), "r");
}

void LogsTestsOnFile(const char16_t* hostPath, int32_t maxCharacters)
{
    const char* function = "LogsTestsOnFile";
    // The whole diagnostic is skipped unless Info logging is on, so no file system calls are made
    // otherwise.
    if (!isLogLevelEnabled(LogLevel::Info))
        return;
    DN_LOG(LogLevel::Info, function, L"Filepath Test :");
    std::wstring path;
    copyUTF16Bounded(&path, hostPath, maxCharacters);
    DN_LOG(LogLevel::Info, function, L"  - Filepath : " + path);
    const std::string narrow = corvanta::text::wideToUtf8(path);
    // Existence and read permission are checked separately with access, then an actual open is
    // tried.
    DN_LOG(LogLevel::Info, function,
           std::wstring(L"  - Exists : ") + (access(narrow.c_str(), F_OK) == 0 ? L"True" : L"False"));
    DN_LOG(LogLevel::Info, function,
           std::wstring(L"  - Readable : ") + (access(narrow.c_str(), R_OK) == 0 ? L"True" : L"False"));
    if (FILE* file = openFileForReading(path))
    {
        DN_LOG(LogLevel::Info, function, L"  - Test wfopen : OK");
        if (std::fclose(file) != 0)
            DN_LOG(LogLevel::Info, function, L"  - File wasn't properly closed !");
    }
    else
    {
        // errno is saved at once, before the logging calls that follow can change it.
        const int error = errno;
        DN_LOG(LogLevel::Warn, function,
               L"  - Test wfopen : #" + std::to_wstring(error) + L" - " +
                   corvanta::text::utf8ToWide(std::strerror(error)));
    }
}
