#pragma once
// What the project commands share: their failure answer and the work files they keep in
// the product's Cache folder.
#include "ResultStatus.h"
#include "dnLogging.h"

#include <cstdint>
#include <string>

// A failed step: ERR "Returning Error " and the message, the message on standard error, exit code 1.
int32_t returnError(const std::wstring& message, const char* sourceFile, const char* function);
// A refusal logged at ERR as it stands and written to standard error, with the given exit code.
int32_t refuse(const std::wstring& message, const char* sourceFile, const char* function, int32_t exitCode);

// The unpacked project every project command shares, and the file the last rewrite writes into, both in
// the Cache folder.
struct ProjectWorkFiles
{
    std::wstring cacheFolder;
    std::wstring unpackedXml;
    std::wstring rewrittenXml;
};

// Forms the work files for an output project; the rewritten XML is named after the project without its
// extension. False with `error` set when the Cache folder cannot be had or that name is unusable: empty,
// "." or "..", or the name of one of the program's own Cache files, which the rewrite would destroy.
[[nodiscard]] bool projectWorkFiles(const std::wstring& outputProject, ProjectWorkFiles& files,
                                    std::wstring& error);
// The Cache folder and the shared unpacked project only.
[[nodiscard]] bool unpackedWorkFile(ProjectWorkFiles& files, std::wstring& error);

constexpr const wchar_t* kNoCacheFolder = L"Impossible to get DN AppData Folder";
