#pragma once
// The options file "Corvanta_options.ini" and the process-wide record that holds its content.
// Render and decode threads read the options while a host thread reloads them, so the record is
// only ever replaced whole under a lock and read as a copy: a reader never sees a reload half done.
#include "ProductInfo.h"
#include "ResultStatus.h"
#include "dnLogging.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

constexpr size_t kPresetNameSlots = 20;
constexpr size_t kMaxPresetNameBytes = 64;
// A real options file is a few hundred bytes; anything far larger is not one.
constexpr size_t kMaxOptionsFileBytes = 1024 * 1024;

// Where the settings window's update check fetches the changelog archive: the product's web site unless the
// options file names another address.
inline constexpr const char* kDefaultUpdateArchiveAddress = kChangelogArchiveAddress;

std::array<std::string, kPresetNameSlots> defaultPresetNames();

struct IniOptions
{
    bool needToUpdate = false;
    int32_t loggingLevel = static_cast<int32_t>(LogLevel::Desactivated);
    bool gpuDecoding = false;
    std::array<std::string, kPresetNameSlots> presetsNames = defaultPresetNames();
    bool enableCorrectXML = false;
    std::string brawDesktopFilepath;
    bool disableAutoUpdate = false;
    bool pproAmeLowerPriority = false;
    bool pproDisableTimecodeWarning = false;
    bool pproImporterOnlyOneFrameWhenLayerSettings = true;
    bool pproDisableSourceSettingsPanel = false;
    bool aeLowerPriority = false;
    bool aeLayerSettingsGPUEnabled = false;
    std::string updateArchiveAddress = kDefaultUpdateArchiveAddress;

    bool operator==(const IniOptions&) const = default;
};

// A consistent copy of the process-wide options.
IniOptions getOptions();
// Replaces the process-wide options in one step (the settings window, before saveOptions).
void setOptions(const IniOptions& options);
void resetOptions();

// Reads the options file into a fresh record and publishes it; what cannot be read keeps its default
// and is logged. When the file's path cannot be got the options stay as they were.
void loadOptions();
// Writes the process-wide options to the options file through a temporary file renamed over it. A file
// whose last load failed (unreadable, not a regular file, too large) is refused and left as it is.
[[nodiscard]] ResultStatus saveOptions();

// "true" and "false" set the field (swapped when inverted); any other value leaves it and returns false.
bool readBoolOption(std::string_view value, bool& field, bool invert);
// Takes one preset name of the old file layout into slot `slot` (from 0) of `options`.
void setPresetNameFromIni(IniOptions& options, size_t slot, std::string name);

std::wstring optionsToString(const IniOptions& options);
std::wstring optionsToString();
