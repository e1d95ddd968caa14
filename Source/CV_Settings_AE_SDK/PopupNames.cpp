/*
 * Replaces a popup's entry names after fitting them to the length the popup was registered with.
 * Under Premiere the names are copied into the params array's definition. Under After Effects they
 * are written into the popup union of the effect obtained through AEGP, and the effect reference
 * is disposed of afterwards.
 */
#include "PopupNames.h"

#include "EffectParams.h"
#include "EffectUtilsLog.h"
#include "HostApplication.h"
#include "StringUtils.h"
#include "SuiteHandler.h"
#include "dnLogging.h"
#include "host/effect/aegp_suites.h"

#include <cstring>

namespace
{
constexpr const char* kSourceFile = kEffectUtilsSourceFile;
} // namespace

// The names are cut at the last '|' at or before capacity, so no entry is split. For example,
// "ab|cd|ef" with capacity 5 becomes "ab|cd". With no separator in reach, the result is empty.
std::string fitPopupNames(const std::string& names, size_t capacity)
{
    if (names.size() <= capacity)
        return names;
    const size_t cut = names.rfind('|', capacity);
    return cut == std::string::npos ? std::string() : names.substr(0, cut);
}

void changePopupNames(PF_Err& err, const PF_InData* in_data, PF_ParamDef* params[], uint32_t aegpPluginId,
                      int32_t index, uint16_t count, const std::string& names)
{
    (void)count;
    const size_t capacity = registeredPopupNamesLength(index);
    const std::string fitted = fitPopupNames(names, capacity);
    // Logged whenever entries were cut.
    if (fitted.size() != names.size())
        DN_LOG_FROM(LogLevel::Err, kSourceFile, "changePopupNames",
                    L"changePopupNames - entries of param " + std::to_wstring(index) + L" cut from " +
                        std::to_wstring(names.size()) + L" to " + std::to_wstring(fitted.size()) +
                        L" bytes, the length the popup was registered with");
    if (hostAppOf(in_data) == HostApps::PremierePro)
    {
        // Under Premiere the names go into the array's definition, and no host update call is made
        // here.
        in_data->utils->string_copy(const_cast<char*>(params[index]->u.pd.u_names), fitted.c_str());
        return;
    }
    SuiteHandler suites(in_data->pica_basicP);
    // Once err holds a failure, nothing is asked of the host.
    if (err != PF_Err_NONE)
        return;
    const auto& pfInterface =
        suites.get<AEGP_PFInterfaceSuite1>(kAEGPPFInterfaceSuite, kAEGPPFInterfaceSuiteVersion1);
    // Acquired before the reference exists, so that a refusal leaves nothing to dispose of.
    const auto& effects = suites.get<AEGP_EffectSuite1>(kAEGPEffectSuite, kAEGPEffectSuiteVersion1);
    AEGP_EffectRefH effect = nullptr;
    err = pfInterface.AEGP_GetNewEffectForEffect(aegpPluginId, in_data->effect_ref, &effect);
    if (err != PF_Err_NONE || effect == nullptr)
        return;
    int32_t type = 0;
    PF_ParamDefUnion value{};
    err = effects.AEGP_GetEffectParamUnionByIndex(aegpPluginId, effect, index, &type, &value);
    // Written only when the parameter is a popup with a names buffer; size()+1 also copies the
    // terminating zero.
    if (err == PF_Err_NONE && type == AEGP_EffectParamType_POPUP && value.pd.u_names != nullptr)
        std::memcpy(const_cast<char*>(value.pd.u_names), fitted.c_str(), fitted.size() + 1);
    // The effect is disposed of whether or not the names were written.
    const PF_Err e = effects.AEGP_DisposeEffect(effect);
    if (err == PF_Err_NONE)
        err = e;
}

void changePopupNames(PF_Err& err, const PF_InData* in_data, PF_ParamDef* params[], uint32_t aegpPluginId,
                      int32_t index, const std::list<std::wstring>& entries)
{
    // The entries are joined by makePopupNames before fitting.
    changePopupNames(err, in_data, params, aegpPluginId, index, uint16_t(entries.size()),
                     makePopupNames(entries));
}
