/*
 * Loads, keeps and saves the process-wide options record that stands for the options file.
 * loadOptions reads the file with a size cap, parses it with SimpleIni, builds a fresh record
 * through parseOptions and publishes it whole under the store's mutex. Any failure to read or
 * parse publishes the defaults instead. Such a failure also marks the path, so saveOptions refuses
 * to write over a file whose content was never understood, until a later good load of that same
 * path clears the mark. saveOptions copies the record through getOptions, rebuilds the file's text
 * from nothing and hands it, with CRLF line ends, to an atomic write.
 */
#include "IniOptions.h"

#include "AtomicFile.h"
#include "StringUtils.h"
#include "cvUtils.h"
#include "dnFileSystem.h"
#include "os/Text.h"

// Narrow documents only: the file is UTF-8 and is checked here, so no converter library is needed.
// The packaged header keeps its template bodies behind SI_IMPLEMENTATION.
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>
#include <algorithm>
#include <iterator>
#include <mutex>
#include <system_error>
#include <vector>

namespace
{
constexpr const char* kGeneral = "General";
constexpr const char* kPremierePro = "PremierePro";
constexpr const char* kAfterEffects = "AfterEffects";
// Both the default name of every preset slot and a prefix that setPresetNameFromIni treats as an
// empty slot.
constexpr const char* kNoPreset = "No Preset";

// One mutex guards both the published record and the unreadable-file mark, so a reader's copy and
// a reload's replacement never interleave.
struct OptionsStore
{
    std::mutex mutex;
    IniOptions options;
    // The options file whose last load failed: the defaults in memory do not stand for what it holds, so it
    // is never saved over.
    std::wstring unreadableFile;
};

OptionsStore& store()
{
    // A function-local static is built on first use, and the language makes that thread-safe, so a
    // load at start-up cannot race its construction.
    static OptionsStore instance;
    return instance;
}

// Only one path is remembered. A failure marks `path` and replaces any earlier mark. A success
// clears the mark only when it names this same path, so a good load of another file leaves an
// earlier failure standing.
void rememberLoad(const std::wstring& path, bool failed)
{
    OptionsStore& s = store();
    std::lock_guard lock(s.mutex);
    if (failed)
        s.unreadableFile = path;
    else if (s.unreadableFile == path)
        s.unreadableFile.clear();
}

bool failedToLoad(const std::wstring& path)
{
    OptionsStore& s = store();
    std::lock_guard lock(s.mutex);
    // The empty check keeps an empty path from ever counting as a failed load.
    return !path.empty() && s.unreadableFile == path;
}

// Replaces the whole record under the lock. getOptions copies under the same lock, so a reader
// sees either the old record or the new one, never a mix.
void publish(const IniOptions& options)
{
    OptionsStore& s = store();
    std::lock_guard lock(s.mutex);
    s.options = options;
}

std::wstring wide(std::string_view utf8)
{
    return corvanta::text::utf8ToWide(utf8);
}

// Builds the "Section/key" form used in log lines, for example "General/logging".
std::wstring keyName(const char* section, std::string_view key)
{
    return wide(section) + L"/" + wide(key);
}

void warnNotUnderstood(const char* section, std::string_view key, std::string_view value)
{
    DN_LOG(LogLevel::Warn, "loadOptions",
           L"Options file : value \"" + wide(value) + L"\" of " + keyName(section, key) +
               L" is not understood, default kept");
}

void warnNotUtf8(const char* section, std::string_view key)
{
    DN_LOG(LogLevel::Warn, "loadOptions",
           L"Options file : value of " + keyName(section, key) + L" is not valid UTF-8, default kept");
}

// Folds only A to Z and leaves every other byte, including UTF-8 multibyte sequences, as it is, so
// section and key names compare without regard to ASCII case.
std::string lowerAscii(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return out;
}

// A missing key reads as "None", so a value that is literally "None" counts as missing too.
const char* valueOf(const CSimpleIniA& ini, const char* section, const char* key)
{
    const char* value = ini.GetValue(section, key, nullptr);
    if (value == nullptr || std::string_view(value) == "None")
        return nullptr;
    return value;
}

// A missing key leaves `field` at its default. A present value that readBoolOption rejects is
// logged and also leaves the field unchanged.
void readBool(const CSimpleIniA& ini, const char* section, const char* key, bool& field, bool invert)
{
    const char* value = valueOf(ini, section, key);
    if (value != nullptr && !readBoolOption(value, field, invert))
        warnNotUnderstood(section, key, value);
}

void readLoggingLevel(const CSimpleIniA& ini, IniOptions& options)
{
    // Matches the value exactly, case included, against logLevelNames and stores the match's
    // position as the level, so the third name gives 2.
    const char* value = valueOf(ini, kGeneral, "logging");
    if (value == nullptr)
        return;
    const auto name =
        std::find_if(logLevelNames.begin(), logLevelNames.end(),
                     [value](const char* candidate) { return std::string_view(candidate) == value; });
    if (name == logLevelNames.end())
        warnNotUnderstood(kGeneral, "logging", value);
    else
        options.loggingLevel = static_cast<int32_t>(std::distance(logLevelNames.begin(), name));
}

void takePresetName(IniOptions& options, size_t slot, std::string_view key, std::string_view name)
{
    // A name that is not valid UTF-8 is dropped with a warning, and the slot keeps its default.
    if (corvanta::text::isValidUtf8(name))
        setPresetNameFromIni(options, slot, std::string(name));
    else
        warnNotUtf8(kGeneral, key);
}

void readOldPresetNames(const CSimpleIniA& ini, IniOptions& options)
{
    // If the joined key is present it takes priority: the per-slot keys are then not read at all.
    // In both layouts any name found sets needToUpdate.
    if (const char* joined = valueOf(ini, kGeneral, "presetsNames"))
    {
        options.needToUpdate = true;
        std::string_view rest(joined);
        // Splits on '|', so "A|B" gives A to slot 0 and B to slot 1. The last piece has no bar and
        // ends the loop. Pieces beyond the last slot are ignored.
        for (size_t slot = 0; slot < kPresetNameSlots; ++slot)
        {
            const size_t bar = rest.find('|');
            takePresetName(options, slot, "presetsNames", rest.substr(0, bar));
            if (bar == std::string_view::npos)
                break;
            rest.remove_prefix(bar + 1);
        }
        return;
    }
    // Each per-slot key (presetsName0, presetsName1, ...) is read on its own, so a gap leaves that
    // slot at its default.
    for (size_t slot = 0; slot < kPresetNameSlots; ++slot)
    {
        const std::string key = "presetsName" + std::to_string(slot);
        if (const char* name = valueOf(ini, kGeneral, key.c_str()))
        {
            options.needToUpdate = true;
            takePresetName(options, slot, key, name);
        }
    }
}

// The field keeps its default when the key is missing or its value is not valid UTF-8.
void readText(const CSimpleIniA& ini, const char* key, std::string& field)
{
    const char* value = valueOf(ini, kGeneral, key);
    if (value == nullptr)
        return;
    if (corvanta::text::isValidUtf8(value))
        field = value;
    else
        warnNotUtf8(kGeneral, key);
}

// One entry of the table that reportUnknownEntries checks the file against.
struct KnownSection
{
    const char* name;
    std::vector<std::string> keys; // lower case, as names are matched without regard to case
};

const std::vector<KnownSection>& knownSections()
{
    // Built once. The per-slot preset keys are appended to entry 0, so General must stay first in
    // the list.
    static const std::vector<KnownSection> sections = []
    {
        std::vector<KnownSection> table = {
            {kGeneral,
             {"logging", "gpudecoding", "enablecorrectxml", "enableautoupdate", "brawdesktopfilepath",
              "presetsnames", "updatearchiveaddress"}},
            {kPremierePro, {"lowerpriority", "pprodisabletimecodewarning", "pprodisablesourcesettingspanel"}},
            {kAfterEffects,
             {"lowerpriority", "importeronlyoneframewhenlayersettings", "aelayersettingsgpuenabled2"}},
        };
        for (size_t slot = 0; slot < kPresetNameSlots; ++slot)
            table[0].keys.push_back("presetsname" + std::to_string(slot));
        return table;
    }();
    return sections;
}

// Unknown names are harmless and dropped by the next save, but a misspelt key silently ignored is
// hard to find, so each one gets a line in the log.
void reportUnknownEntries(const CSimpleIniA& ini)
{
    CSimpleIniA::TNamesDepend sections;
    ini.GetAllSections(sections);
    for (const auto& section : sections)
    {
        // Both sides are lowered, so a section written as [general] matches General.
        const std::string sectionName = lowerAscii(section.pItem);
        const auto known =
            std::find_if(knownSections().begin(), knownSections().end(),
                         [&](const KnownSection& k) { return lowerAscii(k.name) == sectionName; });
        if (known == knownSections().end())
        {
            DN_LOG(LogLevel::Warn, "loadOptions",
                   L"Options file : unknown section [" + wide(section.pItem) + L"] ignored");
            continue;
        }
        CSimpleIniA::TNamesDepend keys;
        ini.GetAllKeys(section.pItem, keys);
        for (const auto& key : keys)
        {
            // Known keys are stored lower case already, so only the file's key needs lowering.
            if (std::find(known->keys.begin(), known->keys.end(), lowerAscii(key.pItem)) == known->keys.end())
                DN_LOG(LogLevel::Warn, "loadOptions",
                       L"Options file : unknown key " + keyName(known->name, key.pItem) + L" ignored");
        }
    }
}

IniOptions parseOptions(const CSimpleIniA& ini)
{
    // Starts from a default record, so any key that is absent or rejected keeps its default.
    IniOptions options;
    readLoggingLevel(ini, options);
    // Creating the preset folder here is a side effect start-up relies on; a failure shows later, when
    // presets are written.
    std::wstring presetFolder;
    static_cast<void>(getPresetFolder(presetFolder));
    readOldPresetNames(ini, options);
    readText(ini, "brawDesktopFilepath", options.brawDesktopFilepath);
    readText(ini, "updateArchiveAddress", options.updateArchiveAddress);
    readBool(ini, kGeneral, "gpuDecoding", options.gpuDecoding, false);
    readBool(ini, kGeneral, "enableCorrectXml", options.enableCorrectXML, false);
    // Read inverted: enableAutoUpdate = true stores false in disableAutoUpdate.
    readBool(ini, kGeneral, "enableAutoUpdate", options.disableAutoUpdate, true);
    readBool(ini, kPremierePro, "lowerPriority", options.pproAmeLowerPriority, false);
    readBool(ini, kPremierePro, "pproDisableTimecodeWarning", options.pproDisableTimecodeWarning, false);
    readBool(ini, kPremierePro, "pproDisableSourceSettingsPanel", options.pproDisableSourceSettingsPanel,
             false);
    readBool(ini, kAfterEffects, "lowerPriority", options.aeLowerPriority, false);
    readBool(ini, kAfterEffects, "ImporterOnlyOneFrameWhenLayerSettings",
             options.pproImporterOnlyOneFrameWhenLayerSettings, false);
    readBool(ini, kAfterEffects, "aeLayerSettingsGPUEnabled2", options.aeLayerSettingsGPUEnabled, false);
    // Runs after all the reads and only logs: nothing it finds changes the record.
    reportUnknownEntries(ini);
    return options;
}

// Missing is kept apart from Failed because a missing file is not marked, so the first save can
// create it.
enum class ReadResult
{
    Read,
    Missing,
    Failed
};

std::wstring systemError(int error)
{
    // Turns an errno-style code into text through the generic category.
    return wide(std::generic_category().message(error));
}

ReadResult readOptionsFile(const std::wstring& path, std::string& content)
{
    int error = 0;
    // Each failure kind is logged here with its own reason, so the caller only needs the three-way
    // result.
    switch (readRegularFile(path, kMaxOptionsFileBytes, content, error))
    {
    case FileReadResult::Read:
        return ReadResult::Read;
    case FileReadResult::Missing:
        return ReadResult::Missing;
    case FileReadResult::NotRegular:
        DN_LOG(LogLevel::Warn, "loadOptions", L"Options file is not a regular file, defaults used : " + path);
        break;
    case FileReadResult::TooLarge:
        DN_LOG(LogLevel::Warn, "loadOptions",
               L"Options file is larger than " + std::to_wstring(kMaxOptionsFileBytes) +
                   L" bytes, defaults used : " + path);
        break;
    case FileReadResult::Failed:
        DN_LOG(LogLevel::Warn, "loadOptions",
               L"Options file cannot be read, defaults used : " + path + L" : " + systemError(error));
        break;
    }
    return ReadResult::Failed;
}

// Writes exactly the two spellings readBoolOption accepts, so a saved value reads back the same.
const char* boolText(bool value)
{
    return value ? "true" : "false";
}

// Used for the log dump only; the file itself uses boolText.
std::wstring flagText(bool value)
{
    return value ? L"1" : L"0";
}
} // namespace

// Every slot starts as "No Preset", which setPresetNameFromIni also rejects as a name.
std::array<std::string, kPresetNameSlots> defaultPresetNames()
{
    std::array<std::string, kPresetNameSlots> names;
    names.fill(kNoPreset);
    return names;
}

IniOptions getOptions()
{
    // Returns a copy made under the lock, which stays valid for the caller through any later
    // reload.
    OptionsStore& s = store();
    std::lock_guard lock(s.mutex);
    return s.options;
}

void setOptions(const IniOptions& options)
{
    publish(options);
}

void resetOptions()
{
    // A default-built record is what every failed load leaves behind.
    publish(IniOptions{});
}

bool readBoolOption(std::string_view value, bool& field, bool invert)
{
    // The comparison is exact and case-sensitive, so "True" returns false and leaves the field as
    // it was.
    if (value == "true")
        field = !invert;
    else if (value == "false")
        field = invert;
    else
        return false;
    return true;
}

void setPresetNameFromIni(IniOptions& options, size_t slot, std::string name)
{
    // A slot out of range is ignored rather than written.
    if (slot >= kPresetNameSlots)
        return;
    // Strips the display prefix of the old layout. For slot 2 it strips "#3 - " from "#3 - Night",
    // leaving "Night". A name that is only the prefix is not stripped.
    const std::string prefix = "#" + std::to_string(slot + 1) + " - ";
    if (name.size() > prefix.size() && name.starts_with(prefix))
        name.erase(0, prefix.size());
    removePipeChars(name);
    removeControlChars(name);
    if (name.size() > kMaxPresetNameBytes)
    {
        // Cut at a character boundary: half a character would make the name unreadable as UTF-8.
        size_t cut = kMaxPresetNameBytes;
        // Example: with a limit of 64 and a two-byte character in bytes 63 and 64, name[64] is a
        // continuation byte, so cut drops to 63 and resize keeps bytes 0 to 62.
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
            --cut;
        name.resize(cut);
    }
    // An empty name, or a name starting with either placeholder, leaves the slot's default. "No
    // Preset 2" therefore also counts as no name.
    if (name.empty() || name.starts_with(kNoPreset) || name.starts_with("Untitled Preset"))
        return;
    options.presetsNames[slot] = std::move(name);
}

void loadOptions()
{
    std::wstring path;
    const ResultStatus pathStatus = getOptionsFilePath(path);
    // Returns without touching either the record or the mark, so the options stay as they were.
    if (pathStatus.failed)
    {
        DN_LOG(LogLevel::Err, "loadOptions",
               std::wstring(L"Impossible to get options file path : ") + pathStatus.message);
        return;
    }
    std::string content;
    const ReadResult read = readOptionsFile(path, content);
    if (read != ReadResult::Read)
    {
        // Missing clears an earlier mark for this path, and Failed sets one; both publish the
        // defaults.
        rememberLoad(path, read == ReadResult::Failed);
        resetOptions();
        return;
    }
    // SimpleIni in UTF-8 mode, with one value per key and no multi-line values.
    CSimpleIniA ini(true, false, false);
    // A negative SimpleIni error code means the data could not be parsed. Such a parse failure is
    // marked just like a read failure.
    if (ini.LoadData(content) < 0)
    {
        DN_LOG(LogLevel::Warn, "loadOptions", L"Options file cannot be parsed, defaults used : " + path);
        rememberLoad(path, true);
        resetOptions();
        return;
    }
    rememberLoad(path, false);
    publish(parseOptions(ini));
}

ResultStatus saveOptions()
{
    // Works on a copy, so a setOptions call running at the same time cannot change the record
    // partway through the write.
    const IniOptions options = getOptions();
    std::wstring path;
    ResultStatus status = getOptionsFilePath(path);
    if (status.failed)
    {
        DN_LOG(LogLevel::Err, "saveOptions",
               std::wstring(L"Impossible to save options file : ") + status.message);
        return status;
    }
    // Saved over, a file that could not be read would lose all it held but the one change.
    if (failedToLoad(path))
    {
        status = makeFailure(L"The options file could not be read and is left as it is : " + path);
        DN_LOG(LogLevel::Err, "saveOptions",
               std::wstring(L"Impossible to save options file : ") + status.message);
        return status;
    }

    CSimpleIniA ini(true, false, false);
    // Writes "key = value" with spaces around the equals sign.
    ini.SetSpaces(true);
    // A level outside the names table is written as the Desactivated name instead of indexing past
    // the end. A negative level becomes huge after the cast and takes the same path.
    const auto level = static_cast<size_t>(options.loggingLevel);
    ini.SetValue(kGeneral, "logging",
                 level < logLevelNames.size() ? logLevelNames[level]
                                              : logLevelNames[static_cast<size_t>(LogLevel::Desactivated)]);
    ini.SetValue(kGeneral, "gpuDecoding", boolText(options.gpuDecoding));
    ini.SetValue(kGeneral, "enableCorrectXml", boolText(options.enableCorrectXML));
    ini.SetValue(kGeneral, "enableAutoUpdate", boolText(!options.disableAutoUpdate));
    // A line break would end the value early and turn the rest into lines of their own.
    if (options.brawDesktopFilepath.find_first_of("\r\n") != std::string::npos)
        DN_LOG(LogLevel::Err, "saveOptions", L"brawDesktopFilepath holds a line break and is not saved");
    else if (!options.brawDesktopFilepath.empty())
        ini.SetValue(kGeneral, "brawDesktopFilepath", options.brawDesktopFilepath.c_str());
    // Written only when someone chose another address, so ordinary files keep the keys they always had.
    if (options.updateArchiveAddress.find_first_of("\r\n") != std::string::npos)
        DN_LOG(LogLevel::Err, "saveOptions", L"updateArchiveAddress holds a line break and is not saved");
    else if (options.updateArchiveAddress != kDefaultUpdateArchiveAddress)
        ini.SetValue(kGeneral, "updateArchiveAddress", options.updateArchiveAddress.c_str());
    ini.SetValue(kPremierePro, "lowerPriority", boolText(options.pproAmeLowerPriority));
    ini.SetValue(kPremierePro, "pproDisableTimecodeWarning", boolText(options.pproDisableTimecodeWarning));
    ini.SetValue(kPremierePro, "pproDisableSourceSettingsPanel",
                 boolText(options.pproDisableSourceSettingsPanel));
    ini.SetValue(kAfterEffects, "lowerPriority", boolText(options.aeLowerPriority));
    ini.SetValue(kAfterEffects, "ImporterOnlyOneFrameWhenLayerSettings",
                 boolText(options.pproImporterOnlyOneFrameWhenLayerSettings));
    ini.SetValue(kAfterEffects, "aeLayerSettingsGPUEnabled2", boolText(options.aeLayerSettingsGPUEnabled));

    std::string text;
    // Passing false asks SimpleIni for no UTF-8 byte-order mark at the start of the text.
    if (ini.Save(text, false) < 0)
        status = makeFailure(L"Impossible to serialise the options for " + path);
    else
        status = writeFileAtomically(path, toCrLfLineEnds(text));
    if (status.failed)
        DN_LOG(LogLevel::Err, "saveOptions",
               std::wstring(L"Impossible to save options file : ") + status.message);
    return status;
}

// One line per field, with flags shown as 1 or 0. Preset names are not listed.
std::wstring optionsToString(const IniOptions& options)
{
    std::wstring text = L"Corvanta_options.ini Content : \n";
    const auto line = [&text](const wchar_t* label, const std::wstring& value)
    {
        text += L"    - ";
        text += label;
        text += L" : ";
        text += value;
        text += L"\n";
    };
    line(L"needToUpdate", flagText(options.needToUpdate));
    line(L"loggingLevel", std::to_wstring(options.loggingLevel));
    line(L"gpuDecoding", flagText(options.gpuDecoding));
    line(L"enableCorrectXML", flagText(options.enableCorrectXML));
    // Lenient: a dump for the log must never throw, whatever the record holds.
    line(L"brawDesktopFilepath", wide(options.brawDesktopFilepath));
    line(L"disableAutoUpdate", flagText(options.disableAutoUpdate));
    line(L"updateArchiveAddress", wide(options.updateArchiveAddress));
    line(L"pproAmeLowerPriority", flagText(options.pproAmeLowerPriority));
    line(L"pproDisableTimecodeWarning", flagText(options.pproDisableTimecodeWarning));
    line(L"pproImporterOnlyOneFrameWhenLayerSettings",
         flagText(options.pproImporterOnlyOneFrameWhenLayerSettings));
    line(L"pproDisableSourceSettingsPanel", flagText(options.pproDisableSourceSettingsPanel));
    line(L"aeLowerPriority", flagText(options.aeLowerPriority));
    line(L"aeLayerSettingsGPUEnabled", flagText(options.aeLayerSettingsGPUEnabled));
    return text;
}

std::wstring optionsToString()
{
    return optionsToString(getOptions());
}
