#include "cvUtils.h"

#include "dnFileSystem.h"
#include "dnLogging.h"

namespace
{
ProductInfo g_productInfo;

constexpr VersionInfo kProductVersion{2, 5, 3, 0};
constexpr uint32_t kBuildNumber = 404;
} // namespace

uint32_t packVersion(const VersionInfo& version)
{
    return uint32_t{version.major} | uint32_t{version.minor} << 8 | uint32_t{version.patch} << 16 |
           uint32_t{version.beta} << 24;
}

VersionInfo unpackVersion(uint32_t packed)
{
    return VersionInfo{static_cast<uint8_t>(packed), static_cast<uint8_t>(packed >> 8),
                       static_cast<uint8_t>(packed >> 16), static_cast<uint8_t>(packed >> 24)};
}

void initProductInfo()
{
    g_productInfo.productVersion = packVersion(kProductVersion);
    g_productInfo.buildNumber = kBuildNumber;
    g_productInfo.displayName = L"Corvanta";
    g_productInfo.productFolderName = L"Corvanta";
    g_productInfo.optionsFileName = L"Corvanta_options.ini";
    g_productInfo.commandFileName = L"Corvanta_CmdFile.txt";
}

const ProductInfo& productInfo()
{
    // A helper reached before start-up still finds the product's names rather than empty ones.
    if (g_productInfo.productFolderName.empty())
        initProductInfo();
    return g_productInfo;
}

VersionInfo productVersionInfo()
{
    return unpackVersion(productInfo().productVersion);
}

ResultStatus getPresetFolder(std::wstring& out)
{
    std::wstring product;
    ResultStatus status = getProductFolder(product);
    if (status.failed)
        return status;
    const std::wstring path = product + getPathSeparator() + L"CV_Preset";
    status = createDirectory(path);
    if (!status.failed)
        out = path;
    return status;
}

std::vector<std::wstring> getPresetFolderList()
{
    std::wstring folder;
    if (getPresetFolder(folder).failed)
        return {};
    return {folder};
}

namespace
{
void logInfo(const std::wstring& message, const char* function)
{
    if (isLogLevelEnabled(LogLevel::Info))
        logMessage(message, LogLevel::Info, __FILE__, function);
}

void logFailure(const wchar_t* prefix, const ResultStatus& status, const char* function)
{
    if (status.failed && isLogLevelEnabled(LogLevel::Err))
        logMessage(std::wstring(prefix) + status.message, LogLevel::Err, __FILE__, function);
}

// How one kind of old entry moves to its current place; the texts are those of the log.
struct OldEntryTransfer
{
    const char* function;
    const wchar_t* existsText;
    const wchar_t* movedText;
    const wchar_t* bothExistText;
    const wchar_t* removedText;
    ResultStatus (*move)(const std::wstring&, const std::wstring&);
    ResultStatus (*remove)(const std::wstring&);
};

// A current copy always wins: the old one is then deleted, and a failed deletion waits for the next start.
ResultStatus transferOldEntry(const OldEntryTransfer& transfer, const std::wstring& oldPath,
                              const std::wstring& newPath)
{
    if (!pathExists(oldPath))
        return ResultStatus{};
    logInfo(transfer.existsText + oldPath + L" : we need to move it to its new location at : " + newPath,
            transfer.function);
    if (!pathExists(newPath))
    {
        ResultStatus status = transfer.move(oldPath, newPath);
        if (!status.failed)
            logInfo(transfer.movedText, transfer.function);
        return status;
    }
    logInfo(transfer.bothExistText, transfer.function);
    if (!transfer.remove(oldPath).failed)
        logInfo(transfer.removedText, transfer.function);
    return ResultStatus{};
}

ResultStatus transferOldIniOptionsFileSteps()
{
    static const OldEntryTransfer kTransfer{
        "transferOldIniOptionsFile",
        L"Old Ini file path exists at ",
        L"Ini File moved with success",
        L"New Ini file also exists - so we just remove the old ini file actually",
        L"Old Ini file removed with success",
        moveFile,
        removeFile};
    std::wstring maker;
    std::wstring newPath;
    ResultStatus status = getAppDataFolder(maker);
    if (status.failed)
        return status;
    status = getOptionsFilePath(newPath);
    if (status.failed)
        return status;
    return transferOldEntry(kTransfer, maker + getPathSeparator() + L"Corvanta_options.ini", newPath);
}

ResultStatus transferOldPresetFolderSteps()
{
    static const OldEntryTransfer kTransfer{
        "transferOldPresetFolder",
        L"Old Preset folder path exists at ",
        L"Preset Folder moved with success",
        L"New Presets folder also exists - so we just remove the old folder actually",
        L"Old Preset Folder removed with success",
        moveFolder,
        removeFolder};
    std::wstring maker;
    std::wstring product;
    ResultStatus status = getAppDataFolder(maker);
    if (status.failed)
        return status;
    status = getProductFolder(product);
    if (status.failed)
        return status;
    return transferOldEntry(kTransfer, maker + getPathSeparator() + L"CV_Preset",
                            product + getPathSeparator() + L"CV_Preset");
}
} // namespace

ResultStatus transferOldIniOptionsFile()
{
    ResultStatus status = transferOldIniOptionsFileSteps();
    logFailure(L"Something got wrong when trying to transfer Ini File from Old path to New Path : ", status,
               "transferOldIniOptionsFile");
    return status;
}

ResultStatus transferOldPresetFolder()
{
    ResultStatus status = transferOldPresetFolderSteps();
    logFailure(L"Something got wrong when trying to transfer Preset Folder from Old path to New Path : ",
               status, "transferOldPresetFolder");
    return status;
}

void deleteOldFolders()
{
    const char* function = "deleteOldFolders";
    std::wstring appData;
    const ResultStatus found = getAppDataFolder(appData);
    if (found.failed)
    {
        logFailure(L"Folder Transition : Something got wrong when trying to get DN AppData Folder : ", found,
                   function);
        return;
    }
    const struct
    {
        std::wstring path;
        const wchar_t* failure;
        const wchar_t* removed;
    } oldFolders[] = {
        {appData + getPathSeparator() + L"CV_CACHE",
         L"Folder Transition : Impossible to remove Cache folder : ", L"Old Cache folder removed"},
        {appData + getPathSeparator() + L"Logs/", L"Folder Transition : Impossible to remove Log folder : ",
         L"Old Log folder removed"},
    };
    for (const auto& old : oldFolders)
    {
        if (!pathExists(old.path))
            continue;
        logInfo(L"Folder Transition : Folder exists and must be deleted : " + old.path, function);
        const ResultStatus removed = removeFolder(old.path);
        if (removed.failed)
            logFailure(old.failure, removed, function);
        else
            logInfo(old.removed, function);
    }
}
