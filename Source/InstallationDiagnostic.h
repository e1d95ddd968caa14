#pragma once
// Checks that the plug-ins and the libraries they need are installed where the hosts load them, exactly once,
// and that the camera maker's own Premiere plug-ins are not installed beside them.
#include "ResultStatus.h"

#include <cstdint>
#include <string>

enum class InstallFileKind : int32_t
{
    FileNeeded = 0,
    BmdPluginsFiles = 1,
    FileWarning = 2,
    BmdLibraryFile = 3
};

std::wstring getInstallFileKindName(InstallFileKind kind);

// Verdicts, the values of the log levels INFO, WARN and ERR.
constexpr int32_t kInstallCorrect = 2;
constexpr int32_t kInstallWarning = 3;
constexpr int32_t kInstallError = 4;

// Appends to the caller's report and trace, then puts the verdict's header in front of the report. Fails,
// leaving `verdict` as it was, only when neither the MediaCore folder nor any host plug-in folder can be
// searched.
[[nodiscard]] ResultStatus diagnoseInstallation(int32_t& verdict, std::wstring& report, std::wstring& trace);
