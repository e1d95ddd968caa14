/*
 * Reads a stored flat settings record of any version and brings it to the current layout one
 * version at a time. loadFromAnyVersion reads the version from the header, checks the byte count
 * against that version's row of flatVersionTable, and calls the row's loader, which reads the
 * whole record and passes it to upgrade. Each upgrade overload runs step with its
 * loadFromVersionXtoY converter, and step calls upgrade on the output, so overload resolution
 * walks the chain until the version-6 overload copies the record out. The converters share
 * copyValueSet for common fields and set each new field themselves.
 */
#include "FlatEffectDataLoading.h"

#include "ByteReader.h"
#include "CheckedAccess.h"
#include "RecordText.h"
#include "StringUtils.h"
#include "dnLogging.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>

namespace
{
// Copies up to the field's terminator, cut so that the destination always keeps one.
template <size_t N, size_t M> void copyText(char (&to)[N], const char (&from)[M])
{
    corvanta::records::setFieldText(to, corvanta::records::fieldText(from));
}

// The fields that keep their meaning from one version to the next; a field only one side has is left to the
// step, which gives it its value.
template <typename In, typename Out> void copyValueSet(const In& in, Out& out)
{
    out.colorScience = in.colorScience;
    copyText(out.gamut, in.gamut);
    // Between a version-4 and a version-5 source this widens a 16-bit ISO to 32 bits; in every
    // other step both sides have the same type.
    out.iso = in.iso;
    out.exposure = in.exposure;
    // The requires test is on the input type: version 0 has no highlightRecovery and no levels,
    // versions 0 to 2 have no lutMode, so those output fields keep whatever the step or the zero
    // fill gives them.
    if constexpr (requires { in.highlightRecovery; })
        out.highlightRecovery = in.highlightRecovery;
    if constexpr (requires { in.lutMode; })
        copyText(out.lutMode, in.lutMode);
    out.whiteBalancePreset = in.whiteBalancePreset;
    out.customTemp = in.customTemp;
    out.customTint = in.customTint;
    copyText(out.gamma, in.gamma);
    out.saturation = in.saturation;
    out.contrast = in.contrast;
    out.midpoint = in.midpoint;
    out.highlights = in.highlights;
    out.shadows = in.shadows;
    if constexpr (requires { in.whiteLevel; })
    {
        out.whiteLevel = in.whiteLevel;
        out.blackLevel = in.blackLevel;
    }
    out.useVideoBlackLevel = in.useVideoBlackLevel;
}

template <typename Record> void writeHeader(Record& out, uint16_t version)
{
    out.header.isFlat = 1;
    out.header.version = version;
}

template <typename Record>
void logRecord(const wchar_t* label, uint16_t version, const Record& record, const char* function)
{
    DN_LOG(LogLevel::Info, function,
           label + std::to_wstring(version) + L" : \n" + flatEffectDataToString(record));
}

// These declarations let step, defined above the overloads it calls, find every upgrade overload
// by ordinary lookup.
std::unique_ptr<FlatEffectData> upgrade(const FlatEffectDataV0& record);
std::unique_ptr<FlatEffectData> upgrade(const FlatEffectDataV1& record);
std::unique_ptr<FlatEffectData> upgrade(const FlatEffectDataV2& record);
std::unique_ptr<FlatEffectData> upgrade(const FlatEffectDataV3& record);
std::unique_ptr<FlatEffectData> upgrade(const FlatEffectDataV4& record);
std::unique_ptr<FlatEffectData> upgrade(const FlatEffectDataV5& record);

std::unique_ptr<FlatEffectData> upgrade(const FlatEffectData& record)
{
    // The end of the chain: a version-6 record, whether read directly or produced by the last
    // step, is copied into the result.
    return std::make_unique<FlatEffectData>(record);
}

// One step of the chain: the next version's record is zero-filled, filled, and handed on; it is freed as
// soon as the step after it has read it.
template <typename In, typename Out>
std::unique_ptr<FlatEffectData> step(const In& in, void (*convert)(const In&, Out&))
{
    const uint16_t version = in.header.version;
    DN_LOG(LogLevel::Info, "loadFromAnyVersion",
           L"Converting Flat Data V" + std::to_wstring(version) + L" to V" + std::to_wstring(version + 1));
    // make_unique with no arguments value-initialises the trivial record, so every byte, padding
    // included, starts at zero before convert writes it.
    const auto out = std::make_unique<Out>();
    convert(in, *out);
    // Overload resolution on Out picks the next step; the unique_ptr `out` is released when this
    // returns, after the rest of the chain has copied what it needs.
    return upgrade(*out);
}

std::unique_ptr<FlatEffectData> upgrade(const FlatEffectDataV0& record)
{
    return step(record, &loadFromVersion0to1);
}
std::unique_ptr<FlatEffectData> upgrade(const FlatEffectDataV1& record)
{
    return step(record, &loadFromVersion1to2);
}
std::unique_ptr<FlatEffectData> upgrade(const FlatEffectDataV2& record)
{
    return step(record, &loadFromVersion2to3);
}
std::unique_ptr<FlatEffectData> upgrade(const FlatEffectDataV3& record)
{
    return step(record, &loadFromVersion3to4);
}
std::unique_ptr<FlatEffectData> upgrade(const FlatEffectDataV4& record)
{
    return step(record, &loadFromVersion4to5);
}
std::unique_ptr<FlatEffectData> upgrade(const FlatEffectDataV5& record)
{
    return step(record, &loadFromVersion5to6);
}

// Every stored version: its size, and how to read it and bring it to the current version. The row index is
// the version; a new version is one more row and one more step.
struct FlatVersionRow
{
    size_t size;
    std::unique_ptr<FlatEffectData> (*load)(ByteReader& reader);
};

template <typename Record> constexpr FlatVersionRow rowOf()
{
    // The capture-free lambda converts to the plain function pointer the row stores; reader.record
    // reads a whole Record from the bytes.
    return {sizeof(Record), [](ByteReader& reader) { return upgrade(reader.record<Record>()); }};
}

// Seven rows for versions 0 to 6, so flatVersionTable[version] is valid for any version up to
// kFlatEffectDataVersion.
constexpr std::array<FlatVersionRow, kFlatEffectDataVersion + 1> flatVersionTable = {
    rowOf<FlatEffectDataV0>(), rowOf<FlatEffectDataV1>(), rowOf<FlatEffectDataV2>(),
    rowOf<FlatEffectDataV3>(), rowOf<FlatEffectDataV4>(), rowOf<FlatEffectDataV5>(),
    rowOf<FlatEffectData>(),
};

constexpr const char* kNewerVersionMessage =
    "The project contains BRAW files that has been previously imported with a more \t\t\t\t\t\t\t"
    "recent version of Corvanta. Please Update Corvanta to use this project, \t\t\t\t\t\t\t"
    "or you will have to delete and import back all the BRAW Files, or use Load / Save Sidecar.";
} // namespace

NewerFlatRecordError::NewerFlatRecordError() : std::runtime_error(kNewerVersionMessage) {}

bool checkFlatDataSize(uint64_t size, uint16_t version)
{
    DN_LOG(LogLevel::Info, "checkFlatDataSize",
           L"Checking FlatData - Size : " + std::to_wstring(size) + L" : version " +
               std::to_wstring(version));
    // A version past the table fails the check whatever the size; a known version passes only when
    // the size equals its layout exactly.
    if (version < flatVersionTable.size())
        return size == flatVersionTable[version].size;
    DN_LOG(LogLevel::Err, "checkFlatDataSize", L"FlatData Version is not good !");
    return false;
}

bool loadFromAnyVersion(std::unique_ptr<FlatEffectData>& result, std::span<const std::byte> stored)
{
    // Empty input means there is no stored record: the result is left untouched and false is
    // returned.
    if (stored.empty())
    {
        DN_LOG(LogLevel::Info, "loadFromAnyVersion", L"Flat Data nullptr : no need to load it");
        return false;
    }
    // A separate reader only peeks at the four header bytes; the record itself is read again from
    // the start by a second reader.
    ByteReader header(stored);
    header.u8();
    header.u8();
    const uint16_t version = header.u16();
    DN_LOG(LogLevel::Info, "loadFromAnyVersion",
           L"Flat data exists and is version " + std::to_wstring(version));
    // A newer record cannot be downgraded, so it throws instead of being loaded or truncated.
    if (version > kFlatEffectDataVersion)
        throw NewerFlatRecordError();
    const FlatVersionRow& row = flatVersionTable[version];
    // For example a version-4 record must be 468 bytes; 480 bytes under version 4 throws here
    // before any field is read.
    if (stored.size() != row.size)
        throw ByteReaderError(0, "a version-" + std::to_string(version) + " record of " +
                                     std::to_string(row.size) + " bytes, found " +
                                     std::to_string(stored.size()) + " bytes");
    if (version < kFlatEffectDataVersion)
        DN_LOG(LogLevel::Info, "loadFromAnyVersion", L"Loading Flat Data from old version");
    ByteReader reader(stored);
    result = row.load(reader);
    // True tells the caller the record went through at least one step; a version-6 record returns
    // false.
    return version < kFlatEffectDataVersion;
}

void loadFromVersion0to1(const FlatEffectDataV0& in, FlatEffectDataV1& out)
{
    logRecord(L"Flat Data IN Version ", 0, in, "loadFromVersion0to1");
    writeHeader(out, 1);
    out.decodeUsing = in.decodeUsing;
    copyValueSet(in, out);
    // Version 0 had no highlight recovery or levels; these give the new fields their values
    // explicitly.
    out.highlightRecovery = 0;
    out.whiteLevel = 1.0f;
    out.blackLevel = 0.0f;
    logRecord(L"Flat Data OUT Version ", 1, out, "loadFromVersion0to1");
}

void loadFromVersion1to2(const FlatEffectDataV1& in, FlatEffectDataV2& out)
{
    logRecord(L"Flat Data IN Version ", 1, in, "loadFromVersion1to2");
    writeHeader(out, 2);
    out.decodeUsing = in.decodeUsing;
    copyValueSet(in, out);
    std::fill(std::begin(out.cameraName), std::end(out.cameraName), '\0');
    // Version 1 stored no camera name or analog gain, so the name is emptied and the gain set to
    // -1.
    out.analogGain = -1.0f;
    logRecord(L"Flat Data OUT Version ", 2, out, "loadFromVersion1to2");
}

void loadFromVersion2to3(const FlatEffectDataV2& in, FlatEffectDataV3& out)
{
    logRecord(L"Flat Data IN Version ", 2, in, "loadFromVersion2to3");
    writeHeader(out, 3);
    out.decodeUsing = in.decodeUsing;
    copyValueSet(in, out);
    // Version 2 had no LUT mode; "Disabled" is written as the mode for every upgraded record.
    corvanta::records::setFieldText(out.lutMode, "Disabled");
    copyText(out.cameraName, in.cameraName);
    out.analogGain = in.analogGain;
    logRecord(L"Flat Data OUT Version ", 3, out, "loadFromVersion2to3");
}

void loadSlotFromVersion3(const FlatEffectDataV3& in, FlatDecodeParamsV4& out)
{
    copyValueSet(in, out);
}

void loadFromVersion3to4(const FlatEffectDataV3& in, FlatEffectDataV4& out)
{
    logRecord(L"Flat Data IN Version ", 3, in, "loadFromVersion3to4");
    writeHeader(out, 4);
    out.decodeUsing = in.decodeUsing;
    // A version-3 record had one set of settings; the same values are copied into both Custom
    // sources.
    loadSlotFromVersion3(in, out.customA);
    loadSlotFromVersion3(in, out.customB);
    copyText(out.cameraName, in.cameraName);
    out.analogGain = in.analogGain;
    logRecord(L"Flat Data OUT Version ", 4, out, "loadFromVersion3to4");
}

void loadSlotFromVersion4to5(const FlatDecodeParamsV4& in, FlatDecodeParamsV5& out)
{
    copyValueSet(in, out);
}

void loadFromVersion4to5(const FlatEffectDataV4& in, FlatEffectDataV5& out)
{
    logRecord(L"Flat Data IN Version ", 4, in, "loadFromVersion4to5");
    writeHeader(out, 5);
    out.decodeUsing = in.decodeUsing;
    loadSlotFromVersion4to5(in.customA, out.customA);
    loadSlotFromVersion4to5(in.customB, out.customB);
    copyText(out.cameraName, in.cameraName);
    out.analogGain = in.analogGain;
    // Version 4 had no such flag, so it starts as 0.
    out.analogGainIsConstant = 0;
    logRecord(L"Flat Data OUT Version ", 5, out, "loadFromVersion4to5");
}

void loadSlotFromVersion5to6(const FlatDecodeParamsV5& in, FlatDecodeParams& out)
{
    // The byte at offset 66, unused in version 5, is not read; the new field is set on the next
    // line instead.
    copyValueSet(in, out);
    // Older records had no such choice: they open with gamut compression on.
    out.gamutCompression = 1;
}

void loadFromVersion5to6(const FlatEffectDataV5& in, FlatEffectData& out)
{
    logRecord(L"Flat Data IN Version ", 5, in, "loadFromVersion5to6");
    writeHeader(out, 6);
    out.decodeUsing = in.decodeUsing;
    loadSlotFromVersion5to6(in.customA, out.customA);
    loadSlotFromVersion5to6(in.customB, out.customB);
    copyText(out.cameraName, in.cameraName);
    out.analogGain = in.analogGain;
    out.analogGainIsConstant = in.analogGainIsConstant;
    logRecord(L"Flat Data OUT Version ", 6, out, "loadFromVersion5to6");
}
