#include "ParamValues.h"

#include "EffectUtils.h"
#include "host/effect/pf_suites.h"

#include <stdexcept>
#include <string>

[[noreturn]] void failCheckout(int32_t index)
{
    throw std::runtime_error("Impossible to checkout param" + std::to_string(index));
}

double valueOfKind(const PF_ParamDef& def, int kind)
{
    switch (kind)
    {
    case kSlider:
        return def.u.fs_d.value;
    case kPopup:
        return double(def.u.pd.value - 1);
    case kCheckbox:
        return double(def.u.bd.value);
    default:
        return 0.0;
    }
}

double valueFromArray(PF_Err& err, PF_ParamDef* params[], int32_t index, int kind)
{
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
    err = in_data->inter.checkin_param(in_data->effect_ref, &copy);
    if (err != PF_Err_NONE)
        failCheckout(index);
    return value;
}

double checkoutParamValue(PF_Err& err, PF_InData* in_data, PF_ParamDef* params[], int32_t index, int kind,
                          uint32_t aegpPluginId)
{
    if (params != nullptr)
        return valueFromArray(err, params, index, kind);
    if (hostAppOf(in_data) != HostApps::PremierePro)
    {
        double value = AE_getParamValueWithSuites(err, in_data, aegpPluginId, index);
        if (err != PF_Err_NONE)
            failCheckout(index);
        return kind == kPopup ? value - 1.0 : value;
    }
    return valueCheckedOut(err, in_data, index, kind);
}
