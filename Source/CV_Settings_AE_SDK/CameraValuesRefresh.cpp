/*
 * Keeps a Premiere Pro model's camera values in step with the importer's current description of
 * its clip, and marks a shown Custom set on As Shot white balance for redrawing.
 * refreshCameraValues asks the importer, accepts the answer only if it reached the importer, is
 * not in error and names the model's clip, then hands it to the model. Each refusal or exception
 * is logged under the clip's tag and returns false.
 */
#include "CameraValuesRefresh.h"

#include "CustomSets.h"
#include "HostApplication.h"
#include "SequenceData.h"
#include "StringUtils.h"
#include "dnLogging.h"

#include <exception>
#include <string>

namespace
{
constexpr const char* kSourceFile = "CV_Settings_AE_SDK";
} // namespace

bool refreshCameraValues(EffectManager_AE& model, PF_InData* in_data)
{
    constexpr const char* function = "refreshCameraValues";
    // Outside Premiere Pro, or for a model not initialised from the clip, the importer is never
    // asked.
    if (hostAppOf(in_data) != HostApps::PremierePro || model.initDataFromClip == 0)
        return false;
    // A tag such as "[C7]" for clip 7, put before every log message below.
    const std::wstring clip = L"[C" + std::to_wstring(model.clipID) + L"]";
    SourceSettingsInitData answer;
    // The call is given the pointer's address, so the check below allows for it coming back null.
    SourceSettingsInitData* record = &answer;
    try
    {
        // Without out_data the user is not told of a refused suite: the user's change goes on regardless.
        askImporterForDescription(&record, in_data, nullptr);
        if (record == nullptr || record->hasReachedTheImporter == 0 || record->isOnError != 0 ||
            record->clipID != model.clipID)
        {
            DN_LOG_FROM(LogLevel::Warn, kSourceFile, function,
                        clip + L"No description of the clip from the importer : the camera values are kept");
            return false;
        }
        // A false from the model still returns true, but skips the Info line below, which only a
        // true from the model reaches.
        if (!model.refreshCameraValues(*record))
            return true;
    }
    catch (const std::exception& error)
    {
        DN_LOG_FROM(LogLevel::Err, kSourceFile, function,
                    clip + L"The camera values are kept : " + stringToWString(error.what()));
        return false;
    }
    catch (...)
    {
        DN_LOG_FROM(LogLevel::Warn, kSourceFile, function,
                    clip + L"The importer could not be asked : the camera values are kept");
        return false;
    }
    DN_LOG_FROM(LogLevel::Info, kSourceFile, function,
                clip + L"The clip's description changed : the camera values follow it");
    return true;
}

void showCameraWhiteBalance(EffectManager_AE& model)
{
    const auto set = DecodeUsing(model.decodeUsing);
    // Only a Custom decode set whose white balance preset is As Shot is raised; any other set is
    // left untouched.
    if (isCustom(model.decodeUsing) &&
        model.whiteBalanceControls.getPresetIndex(set) == getWBPresetIndexFromId(WBPresetId::AsShot))
        model.whiteBalanceControls.presetChanged = 1;
}
