/*
 * Handles the source-settings commands this effect does not share: the host check, the importer's
 * answer at init, and writing parameters into the clip's prefs. checkSourceSettingsImporterAnswer
 * accepts the importer's record as it is. When the importer was never reached but flattened
 * project data exists, it instead rebuilds the record from the stored camera, and initDataFlag
 * says which path ran. TranslateParamsToPrefs first reads the sequence data as a header. Only when
 * it is not flat is the same handle read as the model whose values fill the prefs block.
 */
#include "SourceSettingsHandlers.h"

#include "DataHandles.h"
#include "ModelFromParams.h"
#include "ProductInfo.h"
#include "SequenceData.h"
#include "SharedPrefs.h"
#include "StringUtils.h"
#include "SuiteHandler.h"
#include "UserMessages.h"
#include "dnLogging.h"
#include "host/effect/pf_suites.h"

#include <cstring>

namespace
{
constexpr const char* kSourceFile = "CV_Settings_AE_SDK";
constexpr const char* kUtilsSourceFile = "CV_Settings_AE_SDK_Utils";
} // namespace

ResultStatus checkSourceSettingsImporterAnswer(SourceSettingsInitData* rec, uint8_t* initDataFlag,
                                               const FlatEffectData* flat)
{
    constexpr const char* function = "getSourceSettingsInitData";
    // The rebuild runs only when there is a record, the importer never filled it, and flat data
    // exists. In every other case the flag is 1 and the record stays as the importer left it.
    if (rec != nullptr && rec->hasReachedTheImporter == 0 && flat != nullptr)
    {
        DN_LOG_FROM(LogLevel::Warn, kUtilsSourceFile, function,
                    L"Importer can not be reached, flat data is not nullptr. Could be Merge Clip issue.");
        const std::string camera = boundedCameraName(flat->cameraName);
        // An empty camera name refuses the instance with a message asking the user to reimport the
        // clip.
        if (camera.empty())
        {
            DN_LOG_FROM(LogLevel::Err, kUtilsSourceFile, function,
                        L"Importer can not be reached, and flat data are too old to init Source Settings.");
            return makeFailure(L"Old data has been found. Please remove the Source clip from the project and "
                               L"import it again.");
        }
        rec->analogGainIsConstant = flat->analogGainIsConstant;
        rec->analogGain = flat->analogGain;
        // Cleared so a stale error mark does not refuse the rebuilt record at the check below.
        rec->isOnError = 0;
        const ResultStatus status = rebuildConstants(*rec, camera);
        *initDataFlag = 0;
        if (status.failed)
        {
            DN_LOG_FROM(LogLevel::Err, kUtilsSourceFile, function, status.message);
            return status;
        }
    }
    else
        *initDataFlag = 1;
    // Applies to both paths; a record marked on error refuses the instance.
    if (rec != nullptr && rec->isOnError != 0)
    {
        DN_LOG_FROM(LogLevel::Err, kUtilsSourceFile, function,
                    L"InitSequence - importerParamsP is on error. Could be because of Offline Media");
        return makeFailure(L"An error happened in Importer - Could be caused by an offline braw media (no "
                           L"problem in that case)");
    }
    DN_LOG_FROM(LogLevel::Info, kUtilsSourceFile, function, L"SourceSettingsInitData is available now");
    return {};
}

PF_Err acceptSourceSettingsHost(HostApp host, PF_InData* in_data, PF_OutData* out_data)
{
    // After Effects is refused. The flags set next are the same ones the registration declares.
    if (host == HostApps::AfterEffects)
        return PF_Err_INTERNAL_STRUCT_DAMAGED;
    out_data->out_flags = PF_OutFlag_NON_PARAM_VARY | PF_OutFlag_SEQUENCE_DATA_NEEDS_FLATTENING |
                          PF_OutFlag_I_DO_DIALOG | PF_OutFlag_I_AM_OBSOLETE;
    out_data->out_flags2 =
        PF_OutFlag2_PARAM_GROUP_START_COLLAPSED_FLAG | PF_OutFlag2_SUPPORTS_GET_FLATTENED_SEQUENCE_DATA;
    ScopedSuite sourceSettings(in_data, out_data, kPFSourceSettingsSuite, kPFSourceSettingsSuiteVersion2);
    // Marks this instance in the host as a source-settings effect, through version 2 of the suite.
    sourceSettings.get<PF_SourceSettingsSuite2>().SetIsSourceSettingsEffect(in_data->effect_ref, true);
    return PF_Err_NONE;
}

PF_Err TranslateParamsToPrefs(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                              PF_TranslateParamsToPrefsExtra* extra)
{
    constexpr const char* function = "TranslateParamsToPrefs";
    PF_Err err = PF_Err_NONE;
    try
    {
        // Missing sequence data is logged but not reported as an error.
        if (in_data->sequence_data == nullptr)
        {
            DN_LOG_FROM(LogLevel::Err, kSourceFile, function,
                        L"PF_Cmd_TRANSLATE_PARAMS_TO_PREFS - in_data->sequence_data is nullptr");
            return PF_Err_NONE;
        }
        FlatEffectDataHeader* header = nullptr;
        // A true result ends the command, returning err as the helper set it.
        if (getDataFromHandler(err, &header, out_data, in_data, &in_data->sequence_data,
                               L"TranslateParamsToPrefs - sequenceData - FlatEffectDataHeader"))
            return err;
        if (header->isFlat == 1)
        {
            // A stored record this release could not read stays as it is: the importer keeps decoding with
            // the clip's prefs, and the user was told why when the record was opened.
            DN_LOG_FROM(LogLevel::Warn, kSourceFile, function,
                        L"PF_Cmd_TRANSLATE_PARAMS_TO_PREFS - in_data->sequence_data is flat");
            return err;
        }
        EffectManager_AE* model = nullptr;
        // The same handle is read as the model only here, after the header showed the data is not
        // flat.
        if (getDataFromHandler(err, &model, out_data, in_data, &in_data->sequence_data,
                               L"TranslateParamsToPrefs - sequenceData - EffectManager_AE"))
            return err;
        const std::wstring clip = L"[C" + std::to_wstring(model->clipID) + L"]";
        DN_LOG_FROM(LogLevel::Info, kSourceFile, function, clip + L"PF_Cmd_TRANSLATE_PARAMS_TO_PREFS");
        if (extra == nullptr)
            return err;
        // Only an exact size match is trusted as this layout; any other size is treated as a
        // mismatch below.
        if (extra->prefs_sizeL == int32_t(sizeof(SharedPrefs)))
        {
            if (extra->prefsPV == nullptr)
                return err;
            // The model takes the current parameter values before the prefs are filled from it;
            // err may be set here and is returned.
            updateEffectManagerFromParams(*model, err, in_data, params);
            // Filled aside and copied back whole: a failure half way never hands the importer a mixed block.
            SharedPrefs prefs;
            std::memcpy(&prefs, extra->prefsPV, sizeof(prefs));
            fillPrefsWithValuesFromDecodeUsing(*model, prefs, DecodeUsing(model->decodeUsing));
            std::memcpy(extra->prefsPV, &prefs, sizeof(prefs));
            DN_LOG_FROM(LogLevel::Info, kSourceFile, function, sharedPrefsToString(prefs));
            return err;
        }
        // A null block with an unexpected size is only logged at Info, without telling the user.
        if (extra->prefsPV == nullptr)
        {
            DN_LOG_FROM(LogLevel::Info, kSourceFile, function, clip + L"Prefs are nullptr");
            return err;
        }
        DN_LOG_FROM(LogLevel::Err, kSourceFile, function,
                    L"Prefs size (" + std::to_wstring(extra->prefs_sizeL) +
                        L") is different than expected size (" + std::to_wstring(sizeof(SharedPrefs)) + L")");
        // With at least four bytes, the first two are read as a version for the log only; a 2-byte
        // block skips this.
        if (extra->prefs_sizeL >= 4)
        {
            uint16_t version = 0;
            std::memcpy(&version, extra->prefsPV, sizeof(version));
            DN_LOG_FROM(LogLevel::Err, kSourceFile, function,
                        L"Prefs seems to be version : " + std::to_wstring(version));
        }
        // Every other size mismatch points the user at resetting the plug-in cache.
        displayMessageToTheUser(err, in_data, out_data, 0,
                                std::string("PrefsSize Error - Please try to reset the PlugIn Cache - See ") +
                                    kPluginCacheHelpAddress,
                                true);
    }
    catch (...)
    {
        // Any exception becomes err through showException, instead of leaving the handler.
        showException(err, in_data, out_data, "TranslateParamsToPrefs");
    }
    return err;
}
