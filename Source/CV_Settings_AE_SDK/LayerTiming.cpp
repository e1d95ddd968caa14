/*
 * Reads timing values of the effect's layer from the host. The two After Effects queries each
 * build a suite handler from in_data, find the effect's layer through effectLayer, and read layer
 * or composition values. They report failures as a ResultStatus message, while err keeps the
 * host's error code. The Premiere Pro query borrows the utility suite for a single call and turns
 * a host error or any thrown exception into -1.
 */
#include "LayerTiming.h"

#include "EffectUtilsLog.h"
#include "LayerSource.h"
#include "SuiteHandler.h"
#include "dnLogging.h"
#include "host/effect/aegp_suites.h"
#include "host/effect/pf_suites.h"

namespace
{
constexpr const char* kSourceFile = kEffectUtilsSourceFile;
} // namespace

ResultStatus AE_getTimeRemapping(PF_Err& err, bool& remapped, double& value, const PF_InData* in_data)
{
    // Cleared first, so that every failure and the remapping-off case report no remapping; value
    // is written only on the full success path.
    remapped = false;
    SuiteHandler suites(in_data->pica_basicP);
    AEGP_LayerH layer = effectLayer(err, suites, in_data);
    if (layer == nullptr)
        return makeFailure(L"Impossible to get Effect Layer");
    uint32_t flags = 0;
    err = suites.get<AEGP_LayerSuite5>(kAEGPLayerSuite, kAEGPLayerSuiteVersion5)
              .AEGP_GetLayerFlags(layer, &flags);
    if (err != PF_Err_NONE)
        return makeFailure(L"Impossible to get Layer Flags");
    // Time remapping being off is a success with remapped false, not a failure.
    if ((flags & AEGP_LayerFlag_TIME_REMAPPING) == 0)
        return {};
    AEGP_StreamVal2 streamValue{};
    // A_Time is a ratio of time over scale; for example, current_time 48 with time_scale 24 is two
    // seconds.
    const A_Time time{in_data->current_time, in_data->time_scale};
    // The time-remap stream is sampled at that moment in layer time, through version 8 of the
    // stream suite.
    err = suites.get<AEGP_StreamSuite>(kAEGPStreamSuite, kAEGPStreamSuiteVersion8)
              .AEGP_GetLayerStreamValue(layer, AEGP_LayerStream_TIME_REMAP, AEGP_LTimeMode_LayerTime, &time,
                                        false, &streamValue, nullptr);
    if (err != PF_Err_NONE)
        return makeFailure(L"Error while getting Time Remapping Value");
    remapped = true;
    value = streamValue.one_d;
    return {};
}

// The stretch is stored before the frame rate is read, so a frame-rate failure still leaves
// stretchNum and stretchDen filled.
ResultStatus AE_getLayerStretchAndCompFramerate(PF_Err& err, int32_t& stretchNum, uint32_t& stretchDen,
                                                double& compRate, const PF_InData* in_data)
{
    SuiteHandler suites(in_data->pica_basicP);
    AEGP_LayerH layer = effectLayer(err, suites, in_data);
    if (layer == nullptr)
        return makeFailure(L"Impossible to get Effect Layer");
    const auto& layers = suites.get<AEGP_LayerSuite5>(kAEGPLayerSuite, kAEGPLayerSuiteVersion5);
    AEGP_CompH comp = nullptr;
    err = layers.AEGP_GetLayerParentComp(layer, &comp);
    // A null comp counts as a failure even without an error code, because the frame rate is read
    // from it.
    if (err != PF_Err_NONE || comp == nullptr)
        return makeFailure(L"Impossible to get Layer Parent Comp");
    A_Ratio stretch{};
    err = layers.AEGP_GetLayerStretch(layer, &stretch);
    if (err != PF_Err_NONE)
        return makeFailure(L"Impossible to get Layer Stretch Ratio");
    stretchNum = stretch.num;
    stretchDen = stretch.den;
    err = suites.get<AEGP_CompSuite4>(kAEGPCompSuite, kAEGPCompSuiteVersion4)
              .AEGP_GetCompFramerate(comp, &compRate);
    // A zero rate is reported as a failure, so a success never leaves compRate at zero.
    if (err != PF_Err_NONE || compRate == 0.0)
        return makeFailure(L"Impossible to get Comp Framerate");
    return {};
}

int32_t PPro_Get_Timecode_Frames(PF_Err& err, const PF_InData* in_data, PF_OutData* out_data)
{
    // Any exception thrown while acquiring or calling the suite ends in the catch below, which
    // returns -1.
    try
    {
        ScopedSuite utility(in_data, out_data, kPFUtilitySuite, kPFUtilitySuiteVersion8);
        // Starts at -1 and asks for the timecode in frames; on a host error -1 is returned
        // whatever frames holds.
        int32_t frames = -1;
        int32_t format = kPFTimecodeFormatFrames;
        err = utility.get<PF_UtilitySuite8>().GetClipTimecode(in_data->effect_ref, &frames, &format);
        return err == PF_Err_NONE ? frames : -1;
    }
    catch (...)
    {
        DN_LOG_FROM(LogLevel::Err, kSourceFile, "PPro_Get_Timecode_Frames",
                    L"Error raised when asking timecode from Premiere Pro");
        return -1;
    }
}
