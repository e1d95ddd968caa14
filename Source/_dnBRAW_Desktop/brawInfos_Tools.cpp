/*
 * Builds the JSON the panel receives about .braw clips. createJsonWithBRAWInfos pairs each path
 * with a node identifier, registers the clip with the manager and passes the clip id to
 * fillJsonObjectWithBRAWInfos. That function fetches the stored source-settings record and the
 * clip metadata, then writes the node id, the metadata, the clip's fields and its camera metadata
 * into one object. A clip that fails is logged and left out while the others go on, and the
 * returned status is a failure if any clip failed.
 */
#include "brawInfos_Tools.h"

#include "Manager.h"
#include "RecordText.h"
#include "StringUtils.h"
#include "dnLogging.h"

#include <algorithm>
#include <cmath>
#include <string>

using corvanta::records::fieldToWide;

namespace
{
// A clip can report a value JSON has no form for: it is written as null so the panel still gets a document.
void addReal(JsonFile& json, rapidjson::Value& object, std::string_view key, float value)
{
    if (std::isfinite(value))
    {
        json.addFloat(object, key, value);
        return;
    }
    rapidjson::Value null;
    json.addValue(object, key, null);
}

// The seven tone-curve fields, each written through addReal so that a NaN or infinite value
// becomes null.
void addToneCurve(JsonFile& json, rapidjson::Value& object, const ToneCurveValues& curve)
{
    addReal(json, object, "saturation", curve.saturation);
    addReal(json, object, "contrast", curve.contrast);
    addReal(json, object, "midpoint", curve.midpoint);
    addReal(json, object, "highlight", curve.highlights);
    addReal(json, object, "shadow", curve.shadows);
    addReal(json, object, "whiteLvl", curve.whiteLevel);
    addReal(json, object, "blackLvl", curve.blackLevel);
}

// One object per preset table, placed in an array in table order; only slots whose available flag
// is non-zero appear, keyed by slot index as text, so slots 0 and 3 give {"0":{...},"3":{...}}.
void addGammaControlsPerPreset(const SourceSettingsInitData& initData, JsonFile& json,
                               rapidjson::Value& object)
{
    auto& allocator = json.document().GetAllocator();
    rapidjson::Value tables(rapidjson::kArrayType);
    for (const auto& table : initData.gammaControlsPerPreset)
    {
        rapidjson::Value tableObject(rapidjson::kObjectType);
        for (size_t index = 0; index < kInitGammaCapacity; ++index)
        {
            if (table[index].available == 0)
                continue;
            rapidjson::Value entry(rapidjson::kObjectType);
            addToneCurve(json, entry, table[index].values);
            json.addBool(entry, "useVideoBlackLvl", table[index].values.useVideoBlackLevel);
            json.addValue(tableObject, std::to_string(index), entry);
        }
        tables.PushBack(tableObject, allocator);
    }
    json.addValue(object, "gammaControlsPerPreset", tables);
}

void addCameraMetadata(const SharedPrefs& prefs, JsonFile& json, rapidjson::Value& object)
{
    // Clip-level values (gamut, gamma, LUT mode, tone curve) come from clipAttributes, and
    // per-frame values (ISO, exposure, colour temperature, tint) from frameAttributes.
    const ClipAttributes& clip = prefs.clipAttributes;
    const FrameAttributes& frame = prefs.frameAttributes;
    rapidjson::Value camera(rapidjson::kObjectType);
    json.addUint(camera, "colorScience", clip.colorScienceVersion);
    json.addWString(camera, "gamut", fieldToWide(clip.gamut));
    json.addUint(camera, "gamutCompressionEnabled", clip.gamutCompressionEnabled);
    json.addString(camera, "gamma", wstringToUtf8(fieldToWide(clip.gamma)));
    json.addUint(camera, "iso", frame.iso);
    addReal(json, camera, "exposure", frame.exposure);
    json.addUint(camera, "highlightRecovery", clip.highlightRecovery);
    json.addString(camera, "lut", wstringToUtf8(fieldToWide(clip.lutMode)));
    json.addUint(camera, "colorTemp", frame.colorTemp);
    json.addInt(camera, "tint", frame.tint);
    addToneCurve(json, camera, clip.gammaControls);
    json.addUint(camera, "useVideoBlackLvl", clip.gammaControls.useVideoBlackLevel);
    json.addValue(object, "cameraMetadata", camera);
}
} // namespace

void fillJsonWithClipInfos(const SourceSettingsInitData& initData, JsonFile& json, rapidjson::Value& object)
{
    json.addString(object, "filepath", wstringToUtf8(fieldToWide(initData.filepath)));
    // A zero frame rate or frame count is left out rather than written as 0.
    if (initData.frameRate != 0.0f)
        addReal(json, object, "frameRate", initData.frameRate);
    if (initData.framesCount != 0)
        json.addUint64(object, "framesCount", initData.framesCount);
    // The count comes from a stored record: never read past the list it describes.
    const size_t isoCount = std::min<size_t>(initData.isoCount, kInitIsoCapacity);
    json.addUintArray(object, "isoList",
                      std::vector<uint32_t>(initData.isoList, initData.isoList + isoCount));
    json.addUint(object, "isoIsReadOnly", initData.isoIsReadOnly);
    json.addUint(object, "colorTempIsReadOnly", initData.colorTempIsReadOnly);
    json.addUint(object, "tintIsReadOnly", initData.tintIsReadOnly);
    addGammaControlsPerPreset(initData, json, object);
    json.addUint(object, "embeddedLutAvailable", initData.embeddedLutAvailable);
    json.addUint(object, "sidecarLutAvailable", initData.sidecarLutAvailable);
    json.addString(object, "timecode",
                   wstringToUtf8(fieldToWide(initData.clipPrefs.frameAttributes.timecode)));
    json.addInt64(object, "timecodeFrames", initData.timecodeFrames);
    json.addUint(object, "timecodeIsDropFrame", initData.timecodeIsDropFrame);
    json.addUint(object, "hasSidecar", initData.hasSidecar);
    json.addUint(object, "multiCardFiles", initData.multiCardFiles);
    addCameraMetadata(initData.clipPrefs, json, object);
}

ResultStatus fillJsonObjectWithBRAWInfos(JsonFile& json, rapidjson::Value& object, uint64_t clipID,
                                         const std::wstring& nodeId)
{
    const char* function = "fillJsonObjectWithBRAWInfos";
    ClipMetadata metadata;
    SourceSettingsInitData* initData = nullptr;
    bool generated = false;
    ResultStatus status;
    // The record pointer and the metadata come back through the arguments, and status reports
    // failure.
    dnBRAW_Manager::getSourceSettingsInitDataFromFile(status, &initData, generated, clipID, &metadata);
    if (status.failed != 0)
        return status;
    // A call that succeeds but yields no record still counts as a failure, so the fill below never
    // dereferences null.
    if (initData == nullptr)
        return makeFailure(L"No source settings record for the clip");

    DN_LOG(LogLevel::Info, function, L"Constructing Final JSON");
    json.addWString(object, "pproNodeID", nodeId);
    DN_LOG(LogLevel::Info, function, L"Adding metadataObject");
    rapidjson::Value metadataObject(rapidjson::kObjectType);
    // Each metadata pair becomes a string field, with key and value converted to UTF-8.
    for (const auto& [key, value] : metadata)
        json.addString(metadataObject, wstringToUtf8(key), wstringToUtf8(value));
    json.addValue(object, "metadata", metadataObject);
    DN_LOG(LogLevel::Info, function, L"Adding other infos");
    fillJsonWithClipInfos(*initData, json, object);
    return {};
}

ResultStatus createJsonWithBRAWInfos(JsonFile& json, rapidjson::Value& root,
                                     const std::vector<std::wstring>& paths,
                                     const std::vector<std::wstring>& nodeIds)
{
    const char* function = "createJsonWithBRAWInfos";
    ResultStatus result;
    // Paths and node ids are paired by position; extra entries in the longer list are ignored.
    for (size_t i = 0; i < paths.size() && i < nodeIds.size(); ++i)
    {
        DN_LOG(LogLevel::Info, function, L"Processing BRAW " + std::to_wstring(i) + L" : " + paths[i]);
        uint64_t clipID = 0;
        if (dnBRAW_Manager::AddClipIfNew(paths[i], clipID) != 0)
        {
            DN_LOG(LogLevel::Err, function, L"Clip Add failed");
            result = makeFailure(L"Adding Clip failed");
            // The failure is remembered and the loop moves on; a later success does not clear it.
            continue;
        }
        rapidjson::Value object(rapidjson::kObjectType);
        const ResultStatus filled = fillJsonObjectWithBRAWInfos(json, object, clipID, nodeIds[i]);
        if (filled.failed != 0)
        {
            DN_LOG(LogLevel::Err, function,
                   std::wstring(L"Filling JSON Infos from BRAW Failed : ") + filled.message);
            result = makeFailure(L"Filling JSON Infos from BRAW Failed");
            continue;
        }
        // The object is added under its node id only once it is fully filled, so a failing clip
        // leaves no partial object in root.
        json.addValue(root, wstringToUtf8(nodeIds[i]), object);
        DN_LOG(LogLevel::Info, function, L"BRAW Infos added into Json Object PPro nodeID : " + nodeIds[i]);
    }
    return result;
}
