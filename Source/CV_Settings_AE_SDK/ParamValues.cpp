/*
 * Reads one parameter's value by one of three routes and turns failures into exceptions. The
 * routes are the params array, After Effects' AEGP streams at time 0, and a Premiere check-out at
 * in_data's time. valueOfKind maps a definition to a number by kind, shifting popups to 0-based.
 * checkoutParamValue picks the route. getPopupValue reports a failed Premiere check-out by
 * returning 65535 rather than throwing.
 */
#include "ParamValues.h"

#include "EffectUtilsLog.h"
#include "HostApplication.h"
#include "ParamRefs.h"
#include "SuiteHandler.h"
#include "dnLogging.h"
#include "host/effect/pf_suites.h"

#include <stdexcept>
#include <string>

namespace
{
constexpr const char* kSourceFile = kEffectUtilsSourceFile;
} // namespace

[[noreturn]] void failCheckout(int32_t index)
{
    throw std::runtime_error("Impossible to checkout param" + std::to_string(index));
}

// Any kind other than the three listed reads as 0.
double valueOfKind(const PF_ParamDef& def, int kind)
{
    switch (kind)
    {
    case kSlider:
        return def.u.fs_d.value;
    case kPopup:
        // Popups are 1-based in the host, so value 1 reads as entry 0.
        return double(def.u.pd.value - 1);
    case kCheckbox:
        return double(def.u.bd.value);
    default:
        return 0.0;
    }
}

double valueFromArray(PF_Err& err, PF_ParamDef* params[], int32_t index, int kind)
{
    // The array is read without a host call; err only decides whether to throw.
    if (err != PF_Err_NONE)
        failCheckout(index);
    return valueOfKind(*params[index], kind);
}

// The parameter's value at in_data's time, checked out and checked in again within the call.
double valueCheckedOut(PF_Err& err, PF_InData* in_data, int32_t index, int kind)
{
    PF_ParamDef copy{};
    if (err == PF_Err_NONE)
        err = in_data->inter.checkout_param(in_data->effect_ref, index, in_data->current_time,
                                            in_data->time_step, in_data->time_scale, &copy);
    if (err != PF_Err_NONE)
        failCheckout(index);
    const double value = valueOfKind(copy, kind);
    // The check-in's result replaces err, and the value is returned only when the check-in
    // succeeded.
    err = in_data->inter.checkin_param(in_data->effect_ref, &copy);
    if (err != PF_Err_NONE)
        failCheckout(index);
    return value;
}

double AE_getParamValueWithSuites(PF_Err& err, const PF_InData* in_data, uint32_t aegpPluginId, int32_t index)
{
    double value = 0.0;
    {
        SuiteHandler suites(in_data->pica_basicP);
        // The block closes before the throw below, so the stream references are disposed of first.
        EffectStream stream(err, suites, in_data, aegpPluginId, index, kAEGPStreamSuiteVersion8);
        if (stream.effect() == nullptr)
            DN_LOG_FROM(LogLevel::Err, kSourceFile, "AE_getParamValueWithSuites",
                        L"AE_getParamValueWithSuites - effectRef is nullptr");
        else if (stream.stream() == nullptr)
            DN_LOG_FROM(LogLevel::Err, kSourceFile, "AE_getParamValueWithSuites",
                        L"AE_getParamValueWithSuites - streamRef is nullptr");
        if (err == PF_Err_NONE && stream.stream() != nullptr)
        {
            const auto& streams = suites.get<AEGP_StreamSuite>(kAEGPStreamSuite, kAEGPStreamSuiteVersion8);
            AEGP_StreamValue2 streamValue{};
            const A_Time time{0, 1};
            err = streams.AEGP_GetNewStreamValue(aegpPluginId, stream.stream(), AEGP_LTimeMode_LayerTime,
                                                 &time, true, &streamValue);
            // Taken before the stream value is disposed of; when the read failed, the throw below
            // discards it.
            value = streamValue.val.one_d;
            const PF_Err e = streams.AEGP_DisposeStreamValue(&streamValue);
            if (err == PF_Err_NONE)
                err = e;
        }
    }
    if (err != PF_Err_NONE)
        throw std::runtime_error("AE_getParamValueWithSuites - Error is : " + std::to_string(err));
    return value;
}

uint16_t getPopupValue(PF_Err& err, const PF_InData* in_data, uint32_t aegpPluginId, int32_t index)
{
    if (hostAppOf(in_data) == HostApps::PremierePro)
    {
        // A failure already in err returns 65535 with no host call.
        if (err != PF_Err_NONE)
            return 65535;
        PF_ParamDef copy{};
        err = checkoutParamDef(in_data, index, copy);
        if (err != PF_Err_NONE)
            return 65535;
        // Converts the 1-based host value to a 0-based entry; for example, 3 becomes 2.
        const auto entry = uint16_t(uint16_t(copy.u.pd.value) - 1);
        // The check-in's error goes into err, yet the entry read is still returned.
        err = in_data->inter.checkin_param(in_data->effect_ref, &copy);
        return entry;
    }
    double value = 0.0;
    try
    {
        value = AE_getParamValueWithSuites(err, in_data, aegpPluginId, index);
    }
    catch (const std::runtime_error&)
    {
        // The message carries no code; err still holds it.
        throw std::runtime_error("AE_getParamValueWithSuites Error");
    }
    // A stream value of 3.0 becomes entry 2.
    return uint16_t(int32_t(value) - 1);
}

double checkoutParamValue(PF_Err& err, PF_InData* in_data, PF_ParamDef* params[], int32_t index, int kind,
                          uint32_t aegpPluginId)
{
    // When the command supplies params, the array is read and the host is not asked.
    if (params != nullptr)
        return valueFromArray(err, params, index, kind);
    if (hostAppOf(in_data) != HostApps::PremierePro)
    {
        double value = AE_getParamValueWithSuites(err, in_data, aegpPluginId, index);
        if (err != PF_Err_NONE)
            failCheckout(index);
        // Popups are shifted to 0-based here too, matching valueOfKind.
        return kind == kPopup ? value - 1.0 : value;
    }
    return valueCheckedOut(err, in_data, index, kind);
}
