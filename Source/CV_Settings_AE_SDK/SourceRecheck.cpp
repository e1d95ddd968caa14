/*
 * Compares the After Effects layer's source file with the clip path stored in the model, and
 * reloads the model when the path differs or the model is flagged as changed. A missing or
 * unreadable source is reported without touching the model. A reload registers the clip with the
 * manager, reads its settings record, and reinitializes the model from that record and the current
 * parameters.
 */
#include "SourceRecheck.h"

#include "DataHandles.h"
#include "LayerSource.h"
#include "Manager.h"
#include "ModelFromParams.h"
#include "RecordText.h"
#include "dnLogging.h"

#include <string>

namespace
{
constexpr const char* kSourceFile = "CV_Settings_AE_SDK";
} // namespace

SourceCheck recheckSource(PF_Err& err, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                          EffectManager_AE& model)
{
    constexpr const char* function = "recheckSource";
    // The missing check runs first, so a missing source is reported as Missing and never as
    // Unreadable.
    if (AE_isSourceMissing(err, in_data))
    {
        DN_LOG_FROM(LogLevel::Warn, kSourceFile, function, L"Source Is Missing !");
        return SourceCheck::Missing;
    }
    std::wstring path;
    const ResultStatus status = AE_getSourceFilePath(err, path, in_data);
    if (status.failed)
    {
        DN_LOG_FROM(LogLevel::Err, kSourceFile, function,
                    L"Impossible to get Source Filepath but Source is not missing ! " +
                        std::wstring(status.message));
        return SourceCheck::Unreadable;
    }
    const std::wstring modelPath = corvanta::records::fieldToWide(model.clipPath);
    // Equal paths with the flag clear are the only case that needs no work.
    if (model.sourcePathChanged == 0 && modelPath == path)
        return SourceCheck::Unchanged;
    if (model.sourcePathChanged != 0)
        DN_LOG_FROM(
            LogLevel::Warn, kSourceFile, function,
            L"SequenceData SourceIsMissing but not missing after Check : we need to update SequenceData !");
    else
        DN_LOG_FROM(LogLevel::Warn, kSourceFile, function,
                    L"BRAW Filepath changed - we update SequenceData ! Old : " + modelPath + L" - New : " +
                        path);
    // The model is reloaded only from this clip's own record; any failure leaves it as it was.
    uint64_t clipID = 0;
    dnBRAW_Manager* manager = theManager();
    // AddClipIfNew is called on the class, but the manager instance is still needed below for
    // GetClip, so a null manager stops the reload here.
    if (manager == nullptr || dnBRAW_Manager::AddClipIfNew(path, clipID) != 0)
    {
        DN_LOG_FROM(LogLevel::Err, kSourceFile, function, L"Impossible to add New Clip - Error happened");
        return SourceCheck::Unreadable;
    }
    SourceSettingsInitData* record = nullptr;
    ResultStatus initStatus;
    bool generated = false;
    dnBRAW_Manager::getSourceSettingsInitDataFromFile(initStatus, &record, generated, clipID);
    if (initStatus.failed || record == nullptr || manager->GetClip(clipID) == nullptr)
    {
        DN_LOG_FROM(LogLevel::Err, kSourceFile, function, L"Getting SourceSettingsInitData Error !");
        return SourceCheck::Unreadable;
    }
    SS_GlobalData* global = nullptr;
    // The global data supplies the AEGP plugin id that the model is initialized with.
    if (getDataFromHandler(err, &global, out_data, in_data, &out_data->global_data,
                           L"InitSequence - global_data - SS_GlobalData"))
        return SourceCheck::Unreadable;
    model.initFromImporter(int32_t(global->aegpPluginId), *record);
    updateEffectManagerFromParams(model, err, in_data, params);
    // The flag is cleared only after a successful reload, so every failure above leaves it set for
    // the next check.
    model.sourcePathChanged = 0;
    return SourceCheck::Reloaded;
}
