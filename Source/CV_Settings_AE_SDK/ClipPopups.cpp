/*
 * Fills the effect's popup menus with names taken from the presets manager and the model.
 * refreshPresetPopup writes the preset names and, in After Effects only, asks the host to redraw
 * that popup. updateDropdownChoices builds the lists of color science versions, gamuts, ISO
 * values, gammas and LUT sources, and writes the same lists into the matching popups of both
 * custom parameter maps. err is carried through every step: each host call runs only while it is
 * still PF_Err_NONE, so the first failure stops the rest.
 */
#include "ClipPopups.h"

#include "CV_Presets_Manager.h"
#include "CustomSets.h"
#include "EffectParams.h"
#include "HostApplication.h"
#include "PopupNames.h"
#include "RecordText.h"
#include "StringUtils.h"
#include "SuiteHandler.h"
#include "host/effect/pf_suites.h"

#include <list>
#include <string>

namespace
{
std::list<std::wstring> paddedIsoEntries(const EffectManager_AE& model, bool afterEffects)
{
    std::list<std::wstring> entries;
    // Bounded by both the count and the array's capacity, so a count larger than the array never
    // reads past it.
    for (uint16_t i = 0; i < model.isoCount && i < kIsoCapacity; ++i)
        entries.push_back(std::to_wstring(model.isoValues[i]));
    // With three ISO values, After Effects gets those three followed by "(-" entries up to
    // kIsoCapacity; any other host gets only the three.
    if (afterEffects)
        while (entries.size() < kIsoCapacity)
            entries.push_back(L"(-");
    return entries;
}
} // namespace

void refreshPresetPopup(EffectManager_AE& model, PF_Err& err, PF_InData* in_data, PF_ParamDef* params[])
{
    std::list<std::wstring> names;
    for (const std::string& name : CV_Presets_Manager::getPresetNames())
        names.push_back(stringToWString(name));
    changePopupNames(err, in_data, params, pluginIdOf(model), kParamPresetPopup, names);
    // Only After Effects is asked to redraw the popup after its names change.
    if (err == PF_Err_NONE && hostAppOf(in_data) == HostApps::AfterEffects)
    {
        SuiteHandler suites(in_data->pica_basicP);
        err = suites.get<PF_ParamUtilsSuite3>(kPFParamUtilsSuite, kPFParamUtilsSuiteVersion3)
                  .PF_UpdateParamUI(in_data->effect_ref, kParamPresetPopup, params[kParamPresetPopup]);
    }
}

void updateDropdownChoices(EffectManager_AE& model, PF_Err& err, PF_InData* in_data, PF_ParamDef* params[])
{
    const uint32_t id = pluginIdOf(model);
    if (err == PF_Err_NONE)
        refreshPresetPopup(model, err, in_data, params);
    std::list<std::wstring> colorSciences;
    for (uint16_t i = 0; i < model.colorScienceVersionCount && i < kColorScienceCapacity; ++i)
        colorSciences.push_back(L"Version " + std::to_wstring(model.colorScienceVersions[i]));
    std::list<std::wstring> gamuts;
    for (uint16_t i = 0; i < model.gamutCount && i < kGamutCapacity; ++i)
        gamuts.push_back(corvanta::records::fieldToWide(model.gamutNames[i]));
    const std::list<std::wstring> isos =
        paddedIsoEntries(model, hostAppOf(in_data) == HostApps::AfterEffects);
    std::list<std::wstring> gammas;
    for (uint16_t i = 0; i < model.gammaControls.gammaCount && i < kGammaCount; ++i)
        gammas.push_back(corvanta::records::fieldToWide(model.gammaControls.gammaNames[i]));
    std::list<std::wstring> luts;
    // Embedded comes before Sidecar; with only a sidecar LUT, the list is just "Sidecar".
    if (model.embeddedLutAvailable != 0)
        luts.push_back(L"Embedded");
    if (model.sidecarLutAvailable != 0)
        luts.push_back(L"Sidecar");
    // Custom A and Custom B get identical lists; each position picks that map's parameter for the
    // paired list.
    for (const auto* map : {&customAParamMap, &customBParamMap})
    {
        const std::pair<size_t, const std::list<std::wstring>*> popups[] = {
            {0, &colorSciences}, {1, &gamuts}, {3, &isos}, {11, &gammas}};
        for (const auto& [position, entries] : popups)
            if (err == PF_Err_NONE)
                changePopupNames(err, in_data, params, id, (*map)[position], *entries);
        // With no LUT source available, the LUT popup at position 7 is not rewritten and keeps its
        // previous names.
        if (err == PF_Err_NONE && !luts.empty())
            changePopupNames(err, in_data, params, id, (*map)[7], luts);
    }
}
