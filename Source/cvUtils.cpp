/*
 * Manages the preset folder under the product folder, and moves or deletes entries that older
 * versions kept in the maker's app-data folder. getPresetFolder creates the folder if needed, and
 * getPresetFolderList turns its failure into an empty list. Both transfers share transferOldEntry,
 * driven by a table of log texts and move and remove operations per kind. Each public wrapper logs
 * its failure once. deleteOldFolders removes the old cache and log folders and only logs what
 * fails.
 */
#include "cvUtils.h"

#include "dnFileSystem.h"
#include "dnLogging.h"

ResultStatus getPresetFolder(std::wstring& out)
{
    std::wstring product;
    ResultStatus status = getProductFolder(product);
    if (status.failed)
        return status;
    const std::wstring path = product + getPathSeparator() + L"CV_Preset";
    status = createDirectory(path);
    // out is written only on success, so a failure leaves the caller's string unchanged.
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
// Logs only failed statuses, as the prefix followed by the status message.
void logFailure(const wchar_t* prefix, const ResultStatus& status, const char* function)
{
    if (status.failed)
        DN_LOG(LogLevel::Err, function, std::wstring(prefix) + status.message);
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
    // No old entry means nothing to do: success, with nothing logged.
    if (!pathExists(oldPath))
        return ResultStatus{};
    DN_LOG(LogLevel::Info, transfer.function,
           transfer.existsText + oldPath + L" : we need to move it to its new location at : " + newPath);
    // The old entry is moved only when no current copy exists, and a failed move is returned to
    // the caller.
    if (!pathExists(newPath))
    {
        ResultStatus status = transfer.move(oldPath, newPath);
        if (!status.failed)
            DN_LOG(LogLevel::Info, transfer.function, transfer.movedText);
        return status;
    }
    DN_LOG(LogLevel::Info, transfer.function, transfer.bothExistText);
    // The removal result never reaches the returned status. The transfer still succeeds, and the
    // old entry, still present, is tried again on the next start.
    if (!transfer.remove(oldPath).failed)
        DN_LOG(LogLevel::Info, transfer.function, transfer.removedText);
    return ResultStatus{};
}

ResultStatus transferOldIniOptionsFileSteps()
{
    // Built once and reused by every later call.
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
    // The old options file sat directly in the maker's folder; its new place comes from
    // getOptionsFilePath.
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
    // Same folder name as getPresetFolder uses, moved from the maker's folder to the product
    // folder.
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
    // Without the app-data folder, neither old folder is looked for.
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
    // Each folder is checked and removed on its own, so one failure does not stop the other.
    for (const auto& old : oldFolders)
    {
        if (!pathExists(old.path))
            continue;
        DN_LOG(LogLevel::Info, function,
               L"Folder Transition : Folder exists and must be deleted : " + old.path);
        const ResultStatus removed = removeFolder(old.path);
        if (removed.failed)
            logFailure(old.failure, removed, function);
        else
            DN_LOG(LogLevel::Info, function, old.removed);
    }
}
