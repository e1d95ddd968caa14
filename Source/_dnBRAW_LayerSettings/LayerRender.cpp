/*
 * Runs the layer effect's render. PreRender finds the settings model in the sequence data, gets
 * the source path, registers the clip and fills the decode prefs. getFrameNumber then turns the
 * host's time into a frame inside the clip. Render, and the CPU path of SmartRender, decode that
 * frame synchronously through the manager into the output. Failures paint a flat colour: azure for
 * a missing source, purple for setup or timing failures, red for decode or read failures. A GPU
 * failure in SmartRender sets the manager's m_GPURenderFailed, which makes SmartPreRender stop
 * offering GPU rendering.
 */
#include "LayerRender.h"

#include "DataHandles.h"
#include "EffectParams.h"
#include "ErrorFill.h"
#include "HostApplication.h"
#include "LayerGPU.h"
#include "LayerPrefs.h"
#include "LayerSource.h"
#include "LayerTiming.h"
#include "Manager.h"
#include "StringUtils.h"
#include "SuiteHandler.h"
#include "UserMessages.h"
#include "dnLogging.h"
#include "host/effect/pf_suites.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace
{
constexpr const char* kSourceFile = "CV_Settings_AE_SDK";

// A rect with no width or no height counts as empty.
bool emptyRect(const PF_Rect& r)
{
    return r.left >= r.right || r.top >= r.bottom;
}

// Empty rects are ignored. A union of {0,0,10,10} with {5,5,20,8} gives {0,0,20,10}.
void unionRect(PF_Rect& into, const PF_Rect& from)
{
    if (emptyRect(from))
        return;
    if (emptyRect(into))
    {
        into = from;
        return;
    }
    into = {std::min(into.left, from.left), std::min(into.top, from.top), std::max(into.right, from.right),
            std::max(into.bottom, from.bottom)};
}

// A frame index from a product that may be negative, not finite or past the clip: always inside the clip.
uint64_t frameInClip(double product, uint64_t frameCount)
{
    // Negative, zero, NaN and infinite products all map to frame 0.
    if (!std::isfinite(product) || product <= 0.0)
        return 0;
    // getFrameNumber only gets here with frameCount of at least 2. The product is truncated and
    // clamped, so 12.7 with 10 frames gives 9, and 3.9 gives 3.
    const double last = double(frameCount - 1);
    return product >= last ? frameCount - 1 : uint64_t(product);
}

void showError(PF_Err& err, PF_InData* in_data, PF_OutData* out_data, const std::string& text,
               const char* function)
{
    DN_LOG_FROM(LogLevel::Err, kSourceFile, function, stringToWString(text));
    displayMessageToTheUser(err, in_data, out_data, 0, text, true);
}

void decodeInto(PF_Err& err, PF_InData* in_data, PF_OutData* out_data, dnBRAW_Request_AE& request,
                PF_EffectWorld* world, const char* function, bool corruptCheckAfterFailure)
{
    dnBRAW_Manager* manager = theManager();
    // The manager check comes first, so without a manager no decode is attempted. Success needs a
    // zero return and neither failure flag set.
    const bool decoded = manager != nullptr && manager->ProcessFrameSync(&request, false, false) == 0 &&
                         !request.m_decodeFailed && !request.m_conversionFailed;
    if (!decoded)
    {
        fillWorld(in_data, world, kRed);
        showError(err, in_data, out_data, "Processing Frame Error, displayed in red here", function);
    }
    // A read failure paints red even when decoding worked. With corruptCheckAfterFailure it is
    // also reported after a failed decode, so the user can get both messages.
    if ((decoded || corruptCheckAfterFailure) && request.m_readFailed)
    {
        fillWorld(in_data, world, kRed);
        showError(err, in_data, out_data, "The BRAW Footage has a corrupted Frame, displayed in red here",
                  function);
    }
}
} // namespace

namespace
{
std::wstring doubleText(double value)
{
    char text[64];
    // The %f format always gives six decimals.
    std::snprintf(text, sizeof(text), "%f", value);
    return stringToWString(text);
}

// What a frame from the rate cut to three decimals would be, as the host itself approximates layer rates.
void addApproximations(std::wstring& message, double rate, double remapValue, uint64_t frame)
{
    // Rate 29.9996 and remap value 10 give 300 for the rounded rate (30.000) and 299 for the
    // floored rate (29.999).
    const double rounded = std::floor(std::round(rate * 1000.0) / 1000.0 * remapValue);
    const double floored = std::floor(std::floor(rate * 1000.0) / 1000.0 * remapValue);
    // The lines are added only when at least one approximation differs from the frame passed in.
    if (rounded != double(frame) || floored != double(frame))
        message += L"    - Frame got by approximating layer framerate like Adobe (Round) : " +
                   doubleText(rounded) +
                   L"\n    - Frame got by approximating layer framerate like Adobe (Floor) : " +
                   doubleText(floored) + L"\n";
}
} // namespace

int getFrameNumber(PF_Err& err, const PF_InData* in_data, HostApp host, uint64_t clipID, uint64_t frameCount,
                   uint64_t& frame)
{
    constexpr const char* function = "getFrameNumber";
    std::wstring message = L"Determining Frame Number\n";
    // A single-frame clip returns success without writing frame; both callers start it at 0.
    if (frameCount <= 1)
    {
        DN_LOG_FROM(LogLevel::Info, kSourceFile, function, message + L"  - BRAW has only one frame");
        return 0;
    }
    // The long diagnostic text is built only when Info logging is on, but the closing Info log
    // call runs every time.
    const bool diagnostics = isLogLevelEnabled(LogLevel::Info);
    dnBRAW_Manager* manager = theManager();
    dnBRAW_Clip* clip = manager != nullptr ? manager->GetClip(clipID) : nullptr;
    // The clip rate is 0 when the clip or its init record is absent.
    const double clipRate = clip != nullptr && clip->m_sourceSettingsInitData
                                ? double(clip->m_sourceSettingsInitData->frameRate)
                                : 0.0;
    if (diagnostics)
        message += L"  - Time infos input : \n    - current_time : " +
                   std::to_wstring(in_data->current_time) + L"\n    - time_step : " +
                   std::to_wstring(in_data->time_step) + L"\n    - local_time_step : " +
                   std::to_wstring(in_data->local_time_step) + L"\n    - total_time : " +
                   std::to_wstring(in_data->total_time) + L"\n    - time_scale : " +
                   std::to_wstring(in_data->time_scale) + L"\n";
    // With a zero local step the frame cannot be computed; returning 1 makes the callers paint an
    // error image.
    if (in_data->local_time_step == 0)
    {
        DN_LOG_FROM(LogLevel::Err, kSourceFile, function,
                    L"local_time_step is 0 - Impossible to compute the frame needed.");
        return 1;
    }
    double product = 0.0;
    bool remapped = false;
    bool interpreted = false;
    double conformRate = 0.0;
    double remapValue = 0.0;
    // Only After Effects is asked for footage interpretation and time remapping; a failure of
    // either query returns 1.
    if (host == HostApps::AfterEffects)
    {
        ResultStatus status = AE_getFootageInterpretation(err, interpreted, conformRate, in_data);
        if (status.failed)
        {
            DN_LOG_FROM(LogLevel::Err, kSourceFile, function, std::wstring(status.message));
            return 1;
        }
        status = AE_getTimeRemapping(err, remapped, remapValue, in_data);
        if (status.failed)
        {
            DN_LOG_FROM(LogLevel::Err, kSourceFile, function, std::wstring(status.message));
            return 1;
        }
        // With remapping, the rate times the remap value is the frame, using the conform rate when
        // the footage is interpreted. For example 24 × 2.5 gives frame 60.
        if (remapped)
            product = (interpreted ? conformRate : clipRate) * remapValue;
    }
    if (!remapped)
        product = in_data->total_time > 0
                      ? double(in_data->current_time) * double(frameCount) / double(in_data->total_time)
                      : 0.0;
    frame = frameInClip(product, frameCount);
    if (diagnostics)
    {
        if (remapped)
            addApproximations(message, interpreted ? conformRate : clipRate, remapValue,
                              std::isfinite(product) && product > 0.0 ? uint64_t(product) : 0);
        int32_t stretchNum = 0;
        uint32_t stretchDen = 0;
        double compRate = 0.0;
        if (host == HostApps::AfterEffects)
        {
            // A separate error code keeps this diagnostic-only query from changing the caller's
            // err.
            PF_Err queryErr = PF_Err_NONE;
            const ResultStatus status =
                AE_getLayerStretchAndCompFramerate(queryErr, stretchNum, stretchDen, compRate, in_data);
            if (status.failed)
                DN_LOG_FROM(LogLevel::Err, kSourceFile, function, std::wstring(status.message));
        }
        message += L"  - Time infos computed : \n    - clip framerate : " + doubleText(clipRate) +
                   L"\n    - comp framerate : " + doubleText(compRate) + L"\n    - stretch Ratio : " +
                   std::to_wstring(stretchNum) + L"/" + std::to_wstring(stretchDen) +
                   L"\n    - frameRate interpreted : " +
                   (interpreted ? L"Yes - " + doubleText(conformRate) : std::wstring(L"No")) +
                   L"\n    - time Remapping : " +
                   (remapped ? L"Enabled - " + doubleText(remapValue) : std::wstring(L"Disabled")) + L"\n";
    }
    DN_LOG_FROM(LogLevel::Info, kSourceFile, function,
                message + L"    - Frame Number deducted : " + std::to_wstring(frame));
    return 0;
}

namespace
{
// The live settings model behind the sequence data the const suite hands out; null, with infos.OnError set,
// when there is none or it is flat.
const EffectManager_AE* modelFromConstSequenceData(PF_Err& err, PF_InData* in_data,
                                                   const PF_EffectSequenceDataSuite1& suite,
                                                   LayerSettingsRenderInfos& infos, const char* function)
{
    const void* data = nullptr;
    // The suite is released right after this call, before the returned data is read.
    err = suite.PF_GetConstSequenceData(in_data->effect_ref, &data);
    in_data->pica_basicP->ReleaseSuite(kPFEffectSequenceDataSuite, kPFEffectSequenceDataSuiteVersion1);
    const auto* handle = static_cast<void* const*>(data);
    // The data is a handle, and the pointer it holds starts with the flat header; isFlat 1 means
    // there is no live model to use.
    const auto* header = handle != nullptr ? static_cast<const FlatEffectDataHeader*>(*handle) : nullptr;
    if (header == nullptr || header->isFlat == 1)
    {
        DN_LOG_FROM(LogLevel::Err, kSourceFile, function,
                    header == nullptr ? L"PF_Cmd_RENDER - sequence_data is nullptr"
                                      : L"PF_Cmd_RENDER - sequence_data is flat !");
        infos.OnError = 1;
        return nullptr;
    }
    // The same pointer the header was read through is used as the model.
    return static_cast<const EffectManager_AE*>(*handle);
}

// The live settings model behind in_data's sequence data handle; null when the handle cannot be read (the
// user is told) or is flat (infos.OnError set).
const EffectManager_AE* modelFromSequenceHandle(PF_Err& err, PF_InData* in_data, PF_OutData* out_data,
                                                LayerSettingsRenderInfos& infos, const char* function)
{
    FlatEffectDataHeader* header = nullptr;
    // A nonzero return from getDataFromHandler is a failure. The handle is read twice, first as
    // the header for the flat check, then as the model.
    if (getDataFromHandler(err, &header, out_data, in_data, &in_data->sequence_data,
                           L"PreRender - sequenceDataOut - FlatEffectDataHeader"))
        return nullptr;
    if (header->isFlat == 1)
    {
        DN_LOG_FROM(LogLevel::Err, kSourceFile, function, L"PF_Cmd_RENDER - sequence_data is flat !");
        infos.OnError = 1;
        return nullptr;
    }
    EffectManager_AE* live = nullptr;
    if (getDataFromHandler(err, &live, out_data, in_data, &in_data->sequence_data,
                           L"PreRender - sequenceDataOut - FlatEffectDataHeader"))
        return nullptr;
    return live;
}

// The sequence data's settings model, through the const suite where the host has it.
const EffectManager_AE* sequenceModel(PF_Err& err, PF_InData* in_data, PF_OutData* out_data,
                                      LayerSettingsRenderInfos& infos, const char* function)
{
    const PF_EffectSequenceDataSuite1* suite = nullptr;
    // The const suite is used when the basic suite exists and the acquire succeeds; otherwise the
    // sequence data handle is read directly.
    if (in_data->pica_basicP != nullptr &&
        in_data->pica_basicP->AcquireSuite(kPFEffectSequenceDataSuite, kPFEffectSequenceDataSuiteVersion1,
                                           reinterpret_cast<const void**>(&suite)) == 0 &&
        suite != nullptr)
        return modelFromConstSequenceData(err, in_data, *suite, infos, function);
    return modelFromSequenceHandle(err, in_data, out_data, infos, function);
}

// The init record of the clip at `path`, registering the clip and reading its record on first sight.
const SourceSettingsInitData& registeredClipRecord(const std::wstring& path, uint64_t& clipID)
{
    bool found = false;
    // Another render thread may register a clip at any moment: an unchecked failure could name its clip.
    if (dnBRAW_Manager::AddClipIfNew(path, clipID, &found) != 0)
        throw std::runtime_error("Impossible to add New Clip - Error happened");
    dnBRAW_Manager* manager = theManager();
    // On first sight the clip's init record is read from its file; the status and generated flag
    // are not checked here, and the lookups below throw if no record resulted.
    if (!found)
    {
        ResultStatus status;
        SourceSettingsInitData* record = nullptr;
        bool generated = false;
        dnBRAW_Manager::getSourceSettingsInitDataFromFile(status, &record, generated, clipID);
    }
    dnBRAW_Clip* clip = manager != nullptr ? manager->GetClip(clipID) : nullptr;
    if (clip == nullptr)
        throw std::runtime_error("Impossible to Get Clip !");
    const SourceSettingsInitData* record = clip->m_sourceSettingsInitData.get();
    if (record == nullptr)
        throw std::runtime_error("Clip has not been initialized");
    return *record;
}
} // namespace

PF_Err PreRender(PF_InData* in_data, PF_OutData* out_data, HostApp host, PF_ParamDef* params[],
                 LayerSettingsRenderInfos& infos)
{
    constexpr const char* function = "PreRender";
    PF_Err err = PF_Err_NONE;
    infos.OnError = 0;
    // Premiere only marks the error and returns success without reading any settings.
    if (host == HostApps::PremierePro)
    {
        DN_LOG_FROM(LogLevel::Err, kSourceFile, function,
                    L"SourceSettings applied in Source should not call PreRender selector !");
        infos.OnError = 1;
        return PF_Err_NONE;
    }
    try
    {
        // With no model, err is returned as it stands.
        const EffectManager_AE* model = sequenceModel(err, in_data, out_data, infos, function);
        if (model == nullptr)
            return err;
        std::wstring path;
        const ResultStatus pathStatus = AE_getSourceFilePath(err, path, in_data);
        if (pathStatus.failed)
        {
            DN_LOG_FROM(LogLevel::Err, kSourceFile, function, std::wstring(pathStatus.message));
            // The message is cut to 255 characters and thrown, so the catch below reports it.
            throw std::runtime_error(getResultMessage(pathStatus).substr(0, 255));
        }
        // A missing source sets sourceMissing as well, which Render and SmartRender paint azure.
        if (AE_isSourceMissing(err, in_data))
        {
            DN_LOG_FROM(LogLevel::Warn, kSourceFile, function, L"PreRender - AE Source Missing !");
            infos.OnError = 1;
            infos.sourceMissing = 1;
            return err;
        }
        uint64_t clipID = 0;
        const SourceSettingsInitData& record = registeredClipRecord(path, clipID);
        // The params array is null when SmartRender calls this, so every value is checked out
        // instead.
        fillPrefsWithDirectValues(*model, err, in_data, params, infos.prefs, record.isoCount, record.isoList);
        infos.downsampleX = {0.0f, int32_t(in_data->downsample_x.den), uint32_t(in_data->downsample_x.num)};
        infos.downsampleY = {0.0f, int32_t(in_data->downsample_y.den), uint32_t(in_data->downsample_y.num)};
        infos.brawID = clipID;
        infos.brawFrameCount = record.framesCount;
    }
    catch (...)
    {
        infos.OnError = 1;
        // Any exception, including those from the prefs fill and clip registration, marks infos as
        // failed and is reported to the user.
        showException(err, in_data, out_data, "Render");
    }
    return err;
}

PF_Err SmartPreRender(PF_InData* in_data, PF_PreRenderExtra* extra)
{
    PF_CheckoutResult checkout{};
    // Checks out layer 0 for the whole requested area at the current time.
    const PF_Err err =
        extra->cb->checkout_layer(in_data->effect_ref, 0, 0, &extra->input->output_request,
                                  in_data->current_time, in_data->time_step, in_data->time_scale, &checkout);
    // The result rects grow to cover what the checked-out layer provides.
    unionRect(extra->output->result_rect, checkout.result_rect);
    unionRect(extra->output->max_result_rect, checkout.max_result_rect);
    extra->output->solid = 1;
    dnBRAW_Manager* manager = theManager();
    const bool gpuFailed = manager == nullptr || manager->m_GPURenderFailed.load();
    // GPU rendering is offered only for host API major 16 or later, what_gpu from 1 to 3, a live
    // manager, and no earlier GPU failure.
    if (getHostVersionFromApiVersion(in_data).major >= 16 && extra->input->what_gpu >= 1 &&
        extra->input->what_gpu <= 3 && !gpuFailed)
        extra->output->flags |= PF_RenderOutputFlag_GPU_RENDER_POSSIBLE;
    DN_LOG_FROM(LogLevel::Info, kSourceFile, "SmartPreRender",
                L"Smart PreRender - renderTarget : " + stringToWString(rectToString(checkout.result_rect)));
    return err;
}

PF_Err Render(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[], PF_LayerDef* output)
{
    constexpr const char* function = "Render";
    PF_Err err = PF_Err_NONE;
    const HostApp host = hostAppOf(in_data);
    // An unknown host gets a message but no painted output, and the render reports success.
    if (host == HostApps::Unknown)
    {
        displayMessageToTheUser(err, in_data, out_data, 0, std::string("Render - Unknown Host !"), true);
        return PF_Err_NONE;
    }
    if (output == nullptr)
        return PF_Err_OUT_OF_MEMORY;
    try
    {
        LayerSettingsRenderInfos infos;
        err = PreRender(in_data, out_data, host, params, infos);
        // The extent hint is moved into layer space by removing the pre-effect origin; left 100
        // with origin_x 20 gives 80.
        const PF_Rect rect{in_data->extent_hint.left - in_data->pre_effect_source_origin_x,
                           in_data->extent_hint.top - in_data->pre_effect_source_origin_y,
                           in_data->extent_hint.right - in_data->pre_effect_source_origin_x,
                           in_data->extent_hint.bottom - in_data->pre_effect_source_origin_y};
        if (infos.OnError)
        {
            fillWorld(in_data, output, infos.sourceMissing ? kAzure : kPurple);
            return err;
        }
        // Deep worlds decode to 16 bits per channel, all others to 8.
        const TargetPixelFormat format = (output->world_flags & PF_WorldFlag_DEEP) != 0
                                             ? TargetPixelFormat::ARGB_16_UP
                                             : TargetPixelFormat::ARGB_8_UP;
        uint64_t frame = 0;
        if (getFrameNumber(err, in_data, host, infos.brawID, infos.brawFrameCount, frame) == 1)
        {
            fillWorld(in_data, output, kPurple);
            return err;
        }
        dnBRAW_Request_AE request;
        // A setup failure paints the error colour and logs, returning err as PreRender and timing
        // left it.
        if (request.setup(infos, format, rect, frame, in_data, output) != 0)
        {
            fillOutputWithErrorColor(in_data, output);
            DN_LOG_FROM(LogLevel::Warn, kSourceFile, function, L"Render - Setup returned error !");
            return err;
        }
        // Passing true reports a corrupted frame even after a failed decode; the request is
        // released only after decodeInto returns.
        decodeInto(err, in_data, out_data, request, output, function, true);
        request.Release();
    }
    catch (const std::exception& e)
    {
        fillOutputWithErrorColor(in_data, output);
        displayMessageToTheUser(err, in_data, out_data, 0, std::string(e.what()), true);
    }
    return err;
}

PF_Err SmartRender(PF_InData* in_data, PF_OutData* out_data, PF_SmartRenderExtra* extra, bool gpu)
{
    constexpr const char* function = "SmartRender";
    PF_Err err = PF_Err_NONE;
    PF_EffectWorld* output = nullptr;
    err = extra->cb->checkout_output(in_data->effect_ref, &output);
    // A null output returns out of memory whatever the checkout returned.
    if (output == nullptr)
        return PF_Err_OUT_OF_MEMORY;
    try
    {
        ScopedSuite worlds(in_data, out_data, kPFWorldSuite, kPFWorldSuiteVersion2);
        TargetPixelFormat format = TargetPixelFormat::None;
        if (err == PF_Err_NONE)
        {
            uint32_t pixelFormat = 0;
            err = worlds.get<PF_WorldSuite2>().PF_GetPixelFormat(output, &pixelFormat);
            if (err == PF_Err_NONE)
            {
                // Four host pixel formats are mapped; any other sets PF_Err_BAD_CALLBACK_PARAM and
                // leaves the format as None.
                switch (pixelFormat)
                {
                case PF_PixelFormat_ARGB32:
                    format = TargetPixelFormat::ARGB_8_UP;
                    break;
                case PF_PixelFormat_ARGB64:
                    format = TargetPixelFormat::ARGB_16_UP;
                    break;
                case PF_PixelFormat_ARGB128:
                    format = TargetPixelFormat::ARGB_32_UP;
                    break;
                case PF_PixelFormat_GPU_BGRA128:
                    format = TargetPixelFormat::BGRA_32_UP;
                    break;
                default:
                    err = PF_Err_BAD_CALLBACK_PARAM;
                    break;
                }
            }
        }
        // None covers both a failed checkout and an unsupported format; on the GPU path nothing is
        // painted.
        if (format == TargetPixelFormat::None)
        {
            if (!gpu)
                fillWorld(in_data, output, kPurple);
            DN_LOG_FROM(LogLevel::Err, kSourceFile, function, L"Err is not ok after Getting pixel format");
            return err;
        }
        // The target rect covers the whole output world starting at its origin.
        const PF_Rect rect{output->origin_x, output->origin_y, output->origin_x + output->width,
                           output->origin_y + output->height};
        // On the GPU the orange error image is used whatever the cause; on the CPU a missing
        // source is azure and everything else purple.
        const auto errorImage = [&](bool sourceMissing)
        {
            if (gpu)
                displayErrorImage_GPU(err, in_data, extra, format, output);
            else
                fillWorld(in_data, output, sourceMissing ? kAzure : kPurple);
        };
        if (hostAppOf(in_data) == HostApps::Unknown)
        {
            displayMessageToTheUser(err, in_data, out_data, 0, std::string("SmartRender - Unknown Host !"),
                                    true);
            errorImage(false);
            return PF_Err_NONE;
        }
        LayerSettingsRenderInfos infos;
        // The host is passed as After Effects with no params, so PreRender never takes its
        // Premiere branch here and checks out each value.
        err = PreRender(in_data, out_data, HostApps::AfterEffects, nullptr, infos);
        if (infos.OnError)
        {
            errorImage(infos.sourceMissing != 0);
            DN_LOG_FROM(LogLevel::Err, kSourceFile, function, L"Displaying Error image");
            return err;
        }
        uint64_t frame = 0;
        if (getFrameNumber(err, in_data, hostAppOf(in_data), infos.brawID, infos.brawFrameCount, frame) == 1)
        {
            errorImage(false);
            return err;
        }
        if (gpu)
        {
            SmartRender_GPU(err, in_data, out_data, extra, infos, format, rect, frame, output);
            // A GPU error sets m_GPURenderFailed, so later SmartPreRender calls stop offering the
            // GPU; this frame still returns the error.
            if (err != PF_Err_NONE)
            {
                DN_LOG_FROM(LogLevel::Err, kSourceFile, function,
                            L"GPU Rendering failed, switching back to CPU Rendering");
                if (dnBRAW_Manager* manager = theManager())
                    manager->m_GPURenderFailed = true;
            }
            return err;
        }
        dnBRAW_Request_AE request;
        // When setup fails on the CPU path nothing is painted and err is returned as it stands.
        if (request.setup(infos, format, rect, frame, in_data, output) == 0)
        {
            // Passing false reports a corrupted frame only when the decode itself succeeded.
            decodeInto(err, in_data, out_data, request, output, "SmartRender_CPU", false);
            request.Release();
        }
    }
    catch (const std::exception& e)
    {
        // Unlike Render, an exception here only shows the message and paints no error colour.
        displayMessageToTheUser(err, in_data, out_data, 0, std::string(e.what()), true);
    }
    return err;
}
