#pragma once
// What a helper holds of one parameter while it talks to the host about it: a definition checked out of the
// host, or the AEGP effect and stream references. Each is given back on every way out.
#include "SuiteHandler.h"
#include "host/effect/aegp_suites.h"
#include "host/effect/effect_params.h"

#include <cstdint>

// The parameter's definition at in_data's time, checked out of the host; the caller checks it in again.
PF_Err checkoutParamDef(const PF_InData* in_data, int32_t index, PF_ParamDef& def);

// A definition checked out of the host (when `err` is 0), checked in again on every way out, a refused suite
// thrown meanwhile included, so the host's count stays balanced; the check-in's error is kept only when no
// earlier error is.
class CheckedOutParam
{
public:
    CheckedOutParam(PF_Err& err, const PF_InData* in_data, int32_t index);
    ~CheckedOutParam();
    CheckedOutParam(const CheckedOutParam&) = delete;
    CheckedOutParam& operator=(const CheckedOutParam&) = delete;

    bool checkedOut() const { return m_checkedOut; }
    PF_ParamDef& def() { return m_def; }

private:
    PF_Err& m_err;
    const PF_InData* m_inData;
    PF_ParamDef m_def{};
    bool m_checkedOut = false;
};

// The AEGP effect and stream references of one parameter, disposed of in reverse order; a disposal's error
// is kept only when no earlier error is. Every suite the disposals need is acquired before the first
// reference exists: a refused suite then throws with nothing to give back, and the destructor neither
// acquires nor throws.
class EffectStream
{
public:
    EffectStream(PF_Err& err, SuiteHandler& suites, const PF_InData* in_data, uint32_t aegpPluginId,
                 int32_t index, int32_t streamVersion);
    ~EffectStream();
    EffectStream(const EffectStream&) = delete;
    EffectStream& operator=(const EffectStream&) = delete;

    AEGP_EffectRefH effect() const { return m_effect; }
    AEGP_StreamRefH stream() const { return m_stream; }

private:
    PF_Err& m_err;
    const AEGP_StreamSuite* m_streams = nullptr;
    const AEGP_EffectSuite1* m_effects = nullptr;
    AEGP_EffectRefH m_effect = nullptr;
    AEGP_StreamRefH m_stream = nullptr;
};
