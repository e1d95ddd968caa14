// The host's call to bring the controls up to date (PF_Cmd_UPDATE_PARAMS_UI): the layer's source rechecked,
// the model and the parameters brought to agree, then the popups' entries, visibility and enabling.
#include "ClipPopups.h"
#include "CustomSets.h"
#include "DataHandles.h"
#include "EffectFramework.h"
#include "EffectParams.h"
#include "HostApplication.h"
#include "ModelFromParams.h"
#include "ModelToParams.h"
#include "ParamStates.h"
#include "ParamUI.h"
#include "ParamValues.h"
#include "SourceRecheck.h"
#include "SuiteHandler.h"
#include "UserMessages.h"
#include "dnLogging.h"
#include "host/effect/aegp_suites.h"

#include <cstring>
#include <string>

namespace
{
constexpr const char* kSourceFile = "CV_Settings_AE_SDK";

// Whether the model shows a Custom set, the only ones the repairs below apply to; a call for any other set
// is a misuse, logged under the caller's name.
bool showsCustomSet(const EffectManager_AE& model, const char* function)
{
    if (isCustom(model.decodeUsing))
        return true;
    DN_LOG_FROM(LogLevel::Err, kSourceFile, function,
                std::wstring(function, function + std::strlen(function)) +
                    L" function should be called only when decodeUsing is Custom !");
    return false;
}

// A popup showing an entry that names none of the model's values (Decode Using past its sources, a clip
// list's padding, a list left over from a clip replaced since) goes back to the model's value, which never
// left the lists.
void putPopupsBackInLists(EffectManager_AE& model, PF_Err& err, PF_InData* in_data, PF_ParamDef* params[])
{
    if (!isDecodeSource(uint16_t(params[kParamDecodeUsing]->u.pd.value - 1)))
        changeDropdownChoice(err, in_data, params, pluginIdOf(model), kParamDecodeUsing, model.decodeUsing,
                             false);
    if (!isCustom(model.decodeUsing))
        return;
    const auto& map = currentMap(model);
    const std::pair<size_t, Section> popups[] = {{0, Section::ColorScience},
                                                 {1, Section::Gamut},
                                                 {3, Section::Iso},
                                                 {8, Section::WBPreset},
                                                 {11, Section::GammaPreset}};
    for (const auto& [position, section] : popups)
        if (!inList(model, position, uint16_t(params[map[position]]->u.pd.value - 1)))
            writeSection(model, err, in_data, params, section);
}

// After the model came back from a stored record, the ISO popup of the current set shows the model's ISO:
// After Effects when the popup differs, Premiere Pro whenever the stored ISO had to be replaced.
void UpdateParamUI_setISOIfNotOk(EffectManager_AE& model, PF_Err& err, PF_InData* in_data,
                                 PF_ParamDef* params[])
{
    constexpr const char* function = "UpdateParamUI_setISOIfNotOk";
    if (!showsCustomSet(model, function))
        return;
    const int32_t index = currentMap(model)[3];
    const uint16_t entry = getPopupValue(err, in_data, pluginIdOf(model), index);
    const auto isoIndex = uint16_t(slotParams(model, DecodeUsing(model.decodeUsing)).isoIndex);
    const HostApp host = hostAppOf(in_data);
    if ((host == HostApps::AfterEffects && entry != isoIndex) ||
        (host == HostApps::PremierePro && model.isoChanged != 0))
        changeDropdownChoice(err, in_data, params, pluginIdOf(model), index, isoIndex, true);
}

// After the model came back from a stored record, the Color Temp and Tint sliders of the current set show the
// pair of the preset its popup shows; the model takes that preset when they did not.
void UpdateParamUI_setWBIfNotOk(EffectManager_AE& model, PF_Err& err, PF_InData* in_data,
                                PF_ParamDef* params[])
{
    constexpr const char* function = "UpdateParamUI_setWBIfNotOk";
    if (!showsCustomSet(model, function))
        return;
    const auto set = DecodeUsing(model.decodeUsing);
    const auto& map = currentMap(model);
    const uint16_t entry = getPopupValue(err, in_data, pluginIdOf(model), map[8]);
    const WBPresetId preset = getWBPresetAt(entry).id;
    WhiteBalanceControls& wb = model.whiteBalanceControls;
    if (preset == WBPresetId::AsShot && model.initDataFromClip == 0)
    {
        // A model rebuilt without the clip's own record (the importer could not be reached) knows no as-shot
        // pair, and the stored record never held one: the sliders the project kept still show it.
        wb.cameraValues = shownWBValues(params, map);
        DN_LOG_FROM(LogLevel::Info, kSourceFile, function,
                    L"As Shot White Balance taken from the controls : " +
                        std::to_wstring(wb.cameraValues.colorTemp) + L", " +
                        std::to_wstring(wb.cameraValues.tint));
    }
    const WBValues values = wb.getWBValues(set, preset);
    if (params[map[9]]->u.fs_d.value == double(values.colorTemp) &&
        params[map[10]]->u.fs_d.value == double(values.tint))
        return;
    wb.setPreset(set, entry, false);
    writeSection(model, err, in_data, params, Section::WBControls);
}

// After Effects: whether the effect's layer has footage for its source; a layer made by precomposing has a
// composition.
bool layerSourceIsFootage(PF_Err& err, SuiteHandler& suites, PF_InData* in_data)
{
    AEGP_LayerH layer = nullptr;
    AEGP_ItemH item = nullptr;
    int32_t type = 0;
    err = suites.get<AEGP_PFInterfaceSuite1>(kAEGPPFInterfaceSuite, kAEGPPFInterfaceSuiteVersion1)
              .AEGP_GetEffectLayer(in_data->effect_ref, &layer);
    if (err == PF_Err_NONE && layer != nullptr)
        err = suites.get<AEGP_LayerSuite5>(kAEGPLayerSuite, kAEGPLayerSuiteVersion5)
                  .AEGP_GetLayerSourceItem(layer, &item);
    if (err == PF_Err_NONE && item != nullptr)
        err =
            suites.get<AEGP_ItemSuite3>(kAEGPItemSuite, kAEGPItemSuiteVersion3).AEGP_GetItemType(item, &type);
    return type == AEGP_ItemType_FOOTAGE;
}

// After the model was reloaded from the layer's new clip, an ISO popup of either set that shows an entry past
// the clip's ISOs goes to its last one.
void keepIsoPopupsInClipList(EffectManager_AE& model, PF_Err& err, PF_InData* in_data, PF_ParamDef* params[])
{
    for (const int32_t index : {16, 17})
    {
        const uint16_t entry = getPopupValue(err, in_data, pluginIdOf(model), index);
        if (model.isoCount > 0 && entry >= model.isoCount)
            changeDropdownChoice(err, in_data, params, pluginIdOf(model), index, uint16_t(model.isoCount - 1),
                                 true);
    }
}

// A slider of either set whose value lies past its ends (an earlier release wrote a sidecar's value there
// unchecked) goes to the nearest end: the value the host shows, the render takes and the model then reads.
void bringSlidersIntoTheirRanges(PF_Err& err, PF_InData* in_data, PF_ParamDef* params[])
{
    for (const auto* map : {&customAParamMap, &customBParamMap})
        for (const int32_t index : *map)
        {
            const double shown = params[index]->u.fs_d.value;
            if (const auto range = registeredSliderRange(index); range && !range->holds(shown))
                changeSliderValue(err, in_data, params, index, float(shown));
        }
}

// The first parameter update after the model came back from a stored record checks the ISO and white balance
// the parameters show and brings every slider inside its range, once, instead of reading the parameters into
// the model.
void checkParamsAfterResetup(EffectManager_AE& model, PF_Err& err, PF_InData* in_data, PF_ParamDef* params[])
{
    DN_LOG_FROM(LogLevel::Info, kSourceFile, "UpdateParameterUI",
                L"[C" + std::to_wstring(model.clipID) +
                    L"]UpdateParamUI after Resetup => We need to check some GUI values");
    if (isCustom(model.decodeUsing))
    {
        UpdateParamUI_setISOIfNotOk(model, err, in_data, params);
        UpdateParamUI_setWBIfNotOk(model, err, in_data, params);
    }
    bringSlidersIntoTheirRanges(err, in_data, params);
    model.checkParamsAfterSetup = 0;
}
} // namespace

PF_Err UpdateParameterUI(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[])
{
    constexpr const char* function = "UpdateParameterUI";
    PF_Err err = PF_Err_NONE;
    const HostApp host = hostAppOf(in_data);
    if (host != HostApps::PremierePro && host != HostApps::AfterEffects)
        return PF_Err_NONE;
    if (host == HostApps::AfterEffects)
    {
        SuiteHandler suites(in_data->pica_basicP);
        if (!layerSourceIsFootage(err, suites, in_data))
        {
            DN_LOG_FROM(LogLevel::Err, kSourceFile, function,
                        L"SourceType is not Footage ! Could be Precompose Scenario");
            disableAllParams(err, in_data, params);
            return err;
        }
    }
    try
    {
        if (out_data->sequence_data == nullptr)
        {
            DN_LOG_FROM(LogLevel::Err, kSourceFile, function,
                        L"PF_Cmd_UPDATE_PARAMS_UI - out_data->sequence_data is nullptr");
            disableAllParams(err, in_data, params);
            return err;
        }
        FlatEffectDataHeader* header = nullptr;
        if (getDataFromHandler(err, &header, out_data, in_data, &out_data->sequence_data,
                               L"UpdateParameterUI - sequenceDataOut - FlatEffectDataHeader"))
            return err;
        if (header->isFlat == 1)
        {
            DN_LOG_FROM(LogLevel::Err, kSourceFile, function,
                        L"PF_Cmd_UPDATE_PARAMS_UI - out_data->sequence_data is flat");
            disableAllParams(err, in_data, params);
            return err;
        }
        EffectManager_AE* model = nullptr;
        if (getDataFromHandler(err, &model, out_data, in_data, &out_data->sequence_data,
                               L"UpdateParameterUI - sequenceDataOut - EffectManager_AE"))
            return err;
        DN_LOG_FROM(LogLevel::Info, kSourceFile, function,
                    L"[C" + std::to_wstring(model->clipID) + L"]PF_Cmd_UPDATE_PARAMS_UI");
        SS_GlobalData* global = nullptr;
        if (getDataFromHandler(err, &global, out_data, in_data, &out_data->global_data,
                               L"InitSequence - global_data - SS_GlobalData"))
            return err;
        if (host == HostApps::AfterEffects)
        {
            const SourceCheck check = recheckSource(err, in_data, out_data, params, *model);
            if (check == SourceCheck::Missing || check == SourceCheck::Unreadable)
            {
                disableAllParams(err, in_data, params);
                return err;
            }
            if (check == SourceCheck::Reloaded)
            {
                model->checkParamsAfterSetup = 0;
                keepIsoPopupsInClipList(*model, err, in_data, params);
            }
        }
        putPopupsBackInLists(*model, err, in_data, params);
        if (const auto du = uint16_t(params[kParamDecodeUsing]->u.pd.value - 1); isDecodeSource(du))
            model->setDecodeUsingIndex(du, false);
        updateDropdownChoices(*model, err, in_data, params);
        if (model->checkParamsAfterSetup != 0)
            checkParamsAfterResetup(*model, err, in_data, params);
        else
            updateFromGUIValues(*model, err, params);
        err = refreshParamsUI(*model, err, in_data, params);
    }
    catch (...)
    {
        showException(err, in_data, out_data, "UpdateParameterUI");
    }
    return err;
}
