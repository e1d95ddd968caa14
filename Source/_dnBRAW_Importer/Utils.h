#pragma once
// The importer's layer between the common logger and the host: log activation, host application and
// version, messages to the user through the host's error suite, names for logs, the prefs check, and small
// file and thread helpers.
#include "ResultStatus.h"
#include "VersionInfo.h"
#include "dnFileSystem.h"
#include "dnLogging.h"
#include "host/importer/importer_api.h"
#include "host/importer/importer_suites.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>

void activateLogsIfNeeded(stdParms* stdParms);
[[nodiscard]] ResultStatus getAppAndVersion(stdParms* stdParms, HostApp& app, VersionInfo& version);
HostApp hostAppFromFourCC(uint32_t code);

// The host's basic suite from the standard parameters, or null when any link is missing.
SPBasicSuite* basicSuiteOf(stdParms* stdParms);
void setErrorSuiteEvent(const PrSDKErrorSuite3* errorSuite, const std::wstring& title,
                        const std::wstring& text, int32_t eventType, bool bugReport);
// Acquires the error suite through `basic` for this one message; drops the message when it cannot.
void displayImporterMessage(SPBasicSuite* basic, const std::wstring& title, const std::wstring& text,
                            int32_t eventType, bool bugReport);
void displayImporterMessage(stdParms* stdParms, const std::wstring& title, const std::wstring& text,
                            int32_t eventType, bool bugReport);
std::wstring bugReportSentence();

std::wstring getRenderContextName(int32_t renderContext);
std::wstring getPixelFormatName(uint32_t pixelFormat);
[[nodiscard]] ResultStatus checkPrefs(const void* prefs, int32_t length);
void LogsTestsOnFile(const char16_t* hostPath, int32_t maxCharacters);
FILE* openFileForReading(const std::wstring& path);

// Copies zero-terminated UTF-16 text, at most `count` characters (negative: no limit), into `out`; a null
// output or source leaves `out` untouched.
void copyUTF16Bounded(std::wstring* out, const char16_t* source, int64_t count);
