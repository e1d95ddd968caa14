#pragma once
// The importer's selector handlers and the state they share for the life of the process.
#include "PrivateData.h"
#include "ResultStatus.h"
#include "host/importer/importer_api.h"
#include "host/importer/importer_records.h"

#include <atomic>
#include <cstdint>
#include <string>

// Numbers the asynchronous readers created since imInit; atomic so two readers created at once never share
// a number, and with it each other's frames.
extern std::atomic<int32_t> asyncImporterCounter;
// 1 while imGetPrefs8 shows the settings window, so a second request opens no second window.
extern std::atomic<bool> settingsWindowOpen;

int32_t SDKInit(stdParms* stdParms, imImportInfoRec* importInfo);
int32_t SDKShutdown();
int32_t SDKGetPrefs8(stdParms* stdParms, imGetPrefsRec* prefsRec);
int32_t SDKOpenFile8(stdParms* stdParms, intptr_t* fileRef, imFileOpenRec8* openRec);
int32_t SDKCloseFile(stdParms* stdParms, intptr_t* fileRef, char** privateData);
int32_t SDKGetInfo8(stdParms* stdParms, imFileAccessRec8* fileAccess, imFileInfoRec8* fileInfo);
int32_t SDKPerformSourceSettingsCommand(stdParms* stdParms, imFileAccessRec8* fileAccess,
                                        imPerformSourceSettingsCommandRec* command);
int32_t SDKImportAudio7(stdParms* stdParms, imImportAudioRec7* audioRec);
int32_t closeQuietFile(intptr_t* fileRef);
int32_t SDKGetIndFormat(intptr_t index, imIndFormatRec* format);
int32_t SDKGetIndPixelFormat(intptr_t index, imIndPixelFormatRec* pixelFormat);
int32_t SDKGetTimeInfo8(stdParms* stdParms, imTimeInfoRec8* timeInfo);
int32_t GetSubTypeNames(stdParms* stdParms, intptr_t fourCC);
int32_t SDKQueryInputFileList(stdParms* stdParms, imQueryInputFileListRec* record);
int32_t SDKAnalysis(stdParms* stdParms, imAnalysisRec* record);
int32_t SDKGetPreferredFrameSize(stdParms* stdParms, imPreferredFrameSizeRec* record);

// The decode engine's path of a host path: the four-character prefix \\?\ dropped, at most 2048 characters
// kept, and a leading "UNC" turned into one backslash. A path shorter than the prefix gives "".
void GetFilePathFromUTF16(std::wstring& out, const char16_t* hostPath);

// Re-activates the logs and, when forced or logging at INFO, starts the installation check on its own thread.
void UpdateLogs(stdParms* stdParms, bool force);
// Waits for the installation checks started so far: the module may be unloaded after imShutdown.
void waitForInstallationChecks();
