/*
 * Implements the check-out and stream holders. Each constructor does nothing when err already
 * holds a failure, and each destructor gives back only what its constructor actually obtained. A
 * release error is folded into err only while err is still 0, so the first failure is the one
 * reported.
 */
#include "ParamRefs.h"

PF_Err checkoutParamDef(const PF_InData* in_data, int32_t index, PF_ParamDef& def)
{
    // Cleared first, so a failed check-out leaves no fields from an earlier use of the same
    // definition.
    def = PF_ParamDef{};
    return in_data->inter.checkout_param(in_data->effect_ref, index, in_data->current_time,
                                         in_data->time_step, in_data->time_scale, &def);
}

CheckedOutParam::CheckedOutParam(PF_Err& err, const PF_InData* in_data, int32_t index)
    : m_err(err), m_inData(in_data)
{
    if (m_err != PF_Err_NONE)
        return;
    m_err = checkoutParamDef(in_data, index, m_def);
    // Only a successful check-out is checked in again by the destructor.
    m_checkedOut = m_err == PF_Err_NONE;
}

CheckedOutParam::~CheckedOutParam()
{
    if (!m_checkedOut)
        return;
    const PF_Err e = m_inData->inter.checkin_param(m_inData->effect_ref, &m_def);
    if (m_err == PF_Err_NONE)
        m_err = e;
}

EffectStream::EffectStream(PF_Err& err, SuiteHandler& suites, const PF_InData* in_data, uint32_t aegpPluginId,
                           int32_t index, int32_t streamVersion)
    : m_err(err)
{
    if (m_err != PF_Err_NONE)
        return;
    const auto& pfInterface =
        suites.get<AEGP_PFInterfaceSuite1>(kAEGPPFInterfaceSuite, kAEGPPFInterfaceSuiteVersion1);
    const auto& streams = suites.get<AEGP_StreamSuite>(kAEGPStreamSuite, streamVersion);
    const auto& effects = suites.get<AEGP_EffectSuite1>(kAEGPEffectSuite, kAEGPEffectSuiteVersion1);
    m_streams = &streams;
    m_effects = &effects;
    m_err = pfInterface.AEGP_GetNewEffectForEffect(aegpPluginId, in_data->effect_ref, &m_effect);
    // When no effect was obtained, no stream is asked for; the destructor then disposes of
    // whichever references are non-null.
    if (m_err != PF_Err_NONE || m_effect == nullptr)
        return;
    m_err = streams.AEGP_GetNewEffectStreamByIndex(aegpPluginId, m_effect, index, &m_stream);
}

EffectStream::~EffectStream()
{
    // The stream is disposed of before the effect it was taken from.
    if (m_stream != nullptr)
    {
        const PF_Err e = m_streams->AEGP_DisposeStream(m_stream);
        if (m_err == PF_Err_NONE)
            m_err = e;
    }
    if (m_effect != nullptr)
    {
        const PF_Err e = m_effects->AEGP_DisposeEffect(m_effect);
        if (m_err == PF_Err_NONE)
            m_err = e;
    }
}
