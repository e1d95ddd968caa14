/*
 * Implements the COM clip over a shared ClipData. The getters read the clip file's description,
 * frame table, timecode, settings snapshot and lazily read audio, and the job factories pass the
 * same ClipData to new ReadJob and TrimJob objects. Most methods ask fails() before answering.
 * That runs any armed test hook and consults the clip's failure switches, so a test can make one
 * call return E_FAIL, while a few switches bend a result instead (ShortAudioRead,
 * ResolutionRoundTrip). Where a method checks its arguments, it does so before fails(), so an
 * invalid argument gets E_POINTER or E_INVALIDARG and runs no hook. Detailed refusals go through
 * setLastError.
 */
#include "braw/standin/Clip.h"

#include "braw/clip/ClipError.h"
#include "braw/standin/ImagePipeline.h"
#include "braw/standin/LastError.h"
#include "braw/standin/MetadataIterator.h"
#include "braw/standin/ProcessingAttributes.h"
#include "braw/standin/ReadJob.h"
#include "braw/standin/TrimJob.h"
#include "braw/standin/Violations.h"

#include <algorithm>
#include <cstring>

namespace corvanta::braw
{
namespace
{
// Index i in both arrays stands for the divisor 1 << i, which GetResolution and
// GetClosestScaleForResolution rely on.
constexpr BlackmagicRawResolutionScale kScales[] = {
    blackmagicRawResolutionScaleFull, blackmagicRawResolutionScaleHalf, blackmagicRawResolutionScaleQuarter,
    blackmagicRawResolutionScaleEighth};
constexpr BlackmagicRawResolutionScale kUpsideDownScales[] = {
    blackmagicRawResolutionScaleFullUpsideDown, blackmagicRawResolutionScaleHalfUpsideDown,
    blackmagicRawResolutionScaleQuarterUpsideDown, blackmagicRawResolutionScaleEighthUpsideDown};
// Must equal the length of both scale arrays.
constexpr uint32_t kScaleCount = 4;

// The getters evaluate fails() before give, so with a null pointer and the call switched to fail
// the answer is E_FAIL, not E_POINTER.
template <typename T> HRESULT give(T* out, T value)
{
    if (out == nullptr)
    {
        return E_POINTER;
    }
    *out = value;
    return S_OK;
}
} // namespace

Clip::Clip(std::shared_ptr<ClipData> data) : m_data(std::move(data)) {}

Clip::~Clip()
{
    // A clip released under running jobs is only recorded; the release itself goes ahead.
    if (const int64_t inFlight = m_data->jobsInFlight.load(); inFlight > 0)
    {
        recordViolation("Clip " + m_data->path.string() + " released with " + std::to_string(inFlight) +
                        " of its job(s) still in flight");
    }
}

// IUnknown and the base clip interface are always answered. The other three can be refused through
// failure switches, and audio is offered only when the clip has channels. Each fails() check here
// also runs a hook armed for that query name.
void* Clip::findInterface(REFIID iid)
{
    if (iid == IID_IUnknown || iid == IID_IBlackmagicRawClip)
    {
        return static_cast<IBlackmagicRawClip*>(this);
    }
    if (iid == IID_IBlackmagicRawClipEx && !fails("QueryClipEx"))
    {
        return static_cast<IBlackmagicRawClipEx*>(this);
    }
    if (iid == IID_IBlackmagicRawClipAudio && m_data->description().audio.channelCount > 0 &&
        !fails("QueryClipAudio"))
    {
        return static_cast<IBlackmagicRawClipAudio*>(this);
    }
    if (iid == IID_IBlackmagicRawClipResolutions && !fails("QueryClipResolutions"))
    {
        return static_cast<IBlackmagicRawClipResolutions*>(this);
    }
    return nullptr;
}

HRESULT Clip::GetWidth(uint32_t* width)
{
    return fails("GetWidth") ? E_FAIL : give(width, m_data->description().width);
}

HRESULT Clip::GetHeight(uint32_t* height)
{
    return fails("GetHeight") ? E_FAIL : give(height, m_data->description().height);
}

HRESULT Clip::GetFrameRate(float* frameRate)
{
    return fails("GetFrameRate") ? E_FAIL : give(frameRate, m_data->description().frameRate);
}

HRESULT Clip::GetFrameCount(uint64_t* frameCount)
{
    return fails("GetFrameCount") ? E_FAIL : give(frameCount, m_data->file->frameCount());
}

HRESULT Clip::GetTimecodeForFrame(uint64_t frameIndex, BSTR* timecode)
{
    if (timecode == nullptr)
    {
        return E_POINTER;
    }
    // An out-of-range frame is checked first and short-circuits the switch. The frame index goes
    // to the switch check along with the call name, and every failing path nulls the
    // out-parameter.
    if (frameIndex >= m_data->file->frameCount() ||
        fails("GetTimecodeForFrame", static_cast<int64_t>(frameIndex)))
    {
        *timecode = nullptr;
        return frameIndex >= m_data->file->frameCount() ? E_INVALIDARG : E_FAIL;
    }
    *timecode = toBstr(m_data->timecode(frameIndex));
    return S_OK;
}

HRESULT Clip::GetMetadataIterator(IBlackmagicRawMetadataIterator** iterator)
{
    if (iterator == nullptr)
    {
        return E_POINTER;
    }
    if (fails("GetMetadataIterator"))
    {
        *iterator = nullptr;
        return E_FAIL;
    }
    *iterator = new MetadataIterator(m_data, m_data->description().metadata, -1);
    return S_OK;
}

// No fails() call here, so neither hooks nor switches affect metadata lookups, and an unknown key
// gives E_INVALIDARG.
HRESULT Clip::GetMetadata(BSTR key, VARIANT* value)
{
    const MetadataItem* item = findMetadata(m_data->description().metadata, key);
    return item != nullptr ? metadataToVariant(*item, value) : E_INVALIDARG;
}

HRESULT Clip::GetCameraType(BSTR* cameraType)
{
    if (cameraType == nullptr)
    {
        return E_POINTER;
    }
    if (fails("GetCameraType"))
    {
        *cameraType = nullptr;
        return E_FAIL;
    }
    *cameraType = toBstr(m_data->description().cameraType);
    return S_OK;
}

HRESULT Clip::CloneClipProcessingAttributes(IBlackmagicRawClipProcessingAttributes** attributes)
{
    if (attributes == nullptr)
    {
        return E_POINTER;
    }
    if (fails("CloneClipProcessingAttributes"))
    {
        *attributes = nullptr;
        return E_FAIL;
    }
    // One snapshot supplies both the clip settings and the LUTs, so they match even if a
    // concurrent sidecar reload swaps the clip's settings in between.
    const std::shared_ptr<const ClipSettingsSet> settings = m_data->settings();
    *attributes = new ClipAttributes(settings->clip, settings->luts, m_data->failures);
    return S_OK;
}

HRESULT Clip::GetSidecarFileAttached(bool* isAttached)
{
    return fails("GetSidecarFileAttached") ? E_FAIL : give(isAttached, m_data->settings()->hasSidecar);
}

HRESULT Clip::ReloadSidecarFile()
{
    if (fails("ReloadSidecarFile"))
    {
        return E_FAIL;
    }
    // A failed reload leaves the clip's settings as they were and only reports the message.
    const SidecarOutcome outcome = m_data->reloadSidecar();
    if (!outcome.error.empty())
    {
        setLastError(outcome.error);
        return E_FAIL;
    }
    return S_OK;
}

HRESULT Clip::CreateJobReadFrame(uint64_t frameIndex, IBlackmagicRawJob** job)
{
    if (job == nullptr)
    {
        return E_POINTER;
    }
    *job = nullptr;
    if (frameIndex >= m_data->file->frameCount())
    {
        setLastError("Read of frame " + std::to_string(frameIndex) + " refused, the clip has " +
                     std::to_string(m_data->file->frameCount()) + " frames");
        return E_INVALIDARG;
    }
    if (fails("CreateJobReadFrame", static_cast<int64_t>(frameIndex)))
    {
        return E_FAIL;
    }
    *job = new ReadJob(m_data, frameIndex);
    return S_OK;
}

HRESULT Clip::CreateJobTrim(BSTR fileName, uint64_t frameIndex, uint64_t frameCount,
                            IBlackmagicRawClipProcessingAttributes* clipAttributes,
                            IBlackmagicRawFrameProcessingAttributes* frameAttributes, IBlackmagicRawJob** job)
{
    if (job == nullptr || fileName == nullptr)
    {
        return E_POINTER;
    }
    *job = nullptr;
    const uint64_t total = m_data->file->frameCount();
    const std::filesystem::path output = fromBstr(fileName);
    std::error_code error;
    // Writing over the clip being read would destroy the source of the trim.
    if (frameCount == 0 || frameIndex >= total || frameCount > total - frameIndex || output.empty() ||
        std::filesystem::equivalent(output, m_data->path, error))
    {
        setLastError("Trim of " + std::to_string(frameCount) + " frames from frame " +
                     std::to_string(frameIndex) + " refused, the clip has " + std::to_string(total) +
                     " frames");
        return E_INVALIDARG;
    }
    auto* clip = dynamic_cast<ClipAttributes*>(clipAttributes);
    auto* frame = dynamic_cast<FrameAttributes*>(frameAttributes);
    if ((clipAttributes != nullptr && clip == nullptr) || (frameAttributes != nullptr && frame == nullptr))
    {
        return E_INVALIDARG;
    }
    if (fails("CreateJobTrim"))
    {
        return E_FAIL;
    }
    *job = new TrimJob(m_data, output, frameIndex, frameCount,
                       clip != nullptr ? std::optional<ClipSettings>(clip->snapshot()) : std::nullopt,
                       frame != nullptr ? std::optional<FrameSettings>(frame->snapshot()) : std::nullopt);
    return S_OK;
}

HRESULT Clip::GetMaxBitStreamSizeBytes(uint32_t* maxBitStreamSizeBytes)
{
    uint32_t largest = 0;
    // Scans every frame entry on each call and gives 0 for a clip without frames. It has no
    // failure switch.
    for (uint64_t i = 0; i < m_data->file->frameCount(); ++i)
    {
        largest = std::max(largest, m_data->file->frameEntry(i).size);
    }
    return give(maxBitStreamSizeBytes, largest);
}

HRESULT Clip::GetBitStreamSizeBytes(uint64_t frameIndex, uint32_t* bitStreamSizeBytes)
{
    if (frameIndex >= m_data->file->frameCount())
    {
        return E_INVALIDARG;
    }
    if (fails("GetBitStreamSizeBytes", static_cast<int64_t>(frameIndex)))
    {
        return E_FAIL;
    }
    return give(bitStreamSizeBytes, m_data->file->frameEntry(frameIndex).size);
}

HRESULT Clip::QueryTimecodeInfo(uint32_t* baseFrameIndex, bool* isDropFrameTimecode)
{
    if (baseFrameIndex == nullptr || isDropFrameTimecode == nullptr)
    {
        return E_POINTER;
    }
    if (fails("QueryTimecodeInfo"))
    {
        return E_FAIL;
    }
    *baseFrameIndex = m_data->description().timecodeBase;
    *isDropFrameTimecode = m_data->description().dropFrame;
    return S_OK;
}

HRESULT Clip::GetAudioFormat(BlackmagicRawAudioFormat* format)
{
    return fails("GetAudioFormat") ? E_FAIL : give(format, blackmagicRawAudioFormatPCMLittleEndian);
}

HRESULT Clip::GetAudioBitDepth(uint32_t* bitDepth)
{
    return fails("GetAudioBitDepth") ? E_FAIL : give(bitDepth, m_data->description().audio.bitDepth);
}

HRESULT Clip::GetAudioChannelCount(uint32_t* channelCount)
{
    return fails("GetAudioChannelCount") ? E_FAIL
                                         : give(channelCount, m_data->description().audio.channelCount);
}

HRESULT Clip::GetAudioSampleRate(uint32_t* sampleRate)
{
    return fails("GetAudioSampleRate") ? E_FAIL : give(sampleRate, m_data->description().audio.sampleRate);
}

HRESULT Clip::GetAudioSampleCount(uint64_t* sampleCount)
{
    return fails("GetAudioSampleCount") ? E_FAIL : give(sampleCount, m_data->description().audio.sampleCount);
}

HRESULT Clip::GetAudioSamples(int64_t sampleFrameIndex, void* buffer, uint32_t bufferSizeBytes,
                              uint32_t maxSampleCount, uint32_t* samplesRead, uint32_t* bytesRead)
{
    if (buffer == nullptr || samplesRead == nullptr || bytesRead == nullptr)
    {
        return E_POINTER;
    }
    *samplesRead = 0;
    *bytesRead = 0;
    const AudioFormat& a = m_data->description().audio;
    // An index equal to sampleCount is accepted and reads zero samples with S_OK.
    if (sampleFrameIndex < 0 || static_cast<uint64_t>(sampleFrameIndex) > a.sampleCount)
    {
        return E_INVALIDARG;
    }
    if (fails("GetAudioSamples"))
    {
        return E_FAIL;
    }
    // One sample frame spans all channels. With 4-byte frames, a 1000-byte buffer, maxSampleCount
    // 300 and 500 samples left, count is min(300, 250, 500) = 250.
    const uint64_t frameBytes = static_cast<uint64_t>(a.channelCount) * audioBytesPerSample(a.bitDepth);
    uint64_t count = std::min<uint64_t>({maxSampleCount, bufferSizeBytes / frameBytes,
                                         a.sampleCount - static_cast<uint64_t>(sampleFrameIndex)});
    if (fails("ShortAudioRead"))
    {
        // The switch caps the read at one sample frame, so the caller sees a partial read.
        count = std::min<uint64_t>(count, 1);
    }
    try
    {
        // The first audio() call reads the file and may throw. On that path the outputs stay 0.
        const std::vector<uint8_t>& audio = m_data->audio();
        std::memcpy(buffer, audio.data() + static_cast<uint64_t>(sampleFrameIndex) * frameBytes,
                    count * frameBytes);
        if (a.bitDepth == 8)
        {
            // 8-bit PCM is unsigned, 128 being silence; the clip file keeps every depth signed.
            auto* bytes = static_cast<uint8_t*>(buffer);
            for (uint64_t i = 0; i < count * frameBytes; ++i)
            {
                // Flipping the top bit maps signed to unsigned: -128 becomes 0, 0 becomes 128 and
                // 127 becomes 255.
                bytes[i] ^= 0x80;
            }
        }
    }
    catch (const ClipError& e)
    {
        setLastError(e.what());
        return E_FAIL;
    }
    *samplesRead = static_cast<uint32_t>(count);
    *bytesRead = static_cast<uint32_t>(count * frameBytes);
    return S_OK;
}

HRESULT Clip::GetResolutionCount(uint32_t* count)
{
    return give(count, kScaleCount);
}

HRESULT Clip::GetResolution(uint32_t index, uint32_t* width, uint32_t* height)
{
    if (width == nullptr || height == nullptr)
    {
        return E_POINTER;
    }
    if (index >= kScaleCount)
    {
        return E_INVALIDARG;
    }
    // Index 2 means divisor 4, the quarter resolution.
    const ImageSize size = scaledSize(m_data->description().width, m_data->description().height, 1u << index);
    *width = size.width;
    *height = size.height;
    return S_OK;
}

HRESULT Clip::GetClosestResolutionForScale(BlackmagicRawResolutionScale scale, uint32_t* width,
                                           uint32_t* height)
{
    if (width == nullptr || height == nullptr)
    {
        return E_POINTER;
    }
    *width = 0;
    *height = 0;
    ScaleInfo info;
    // An unknown scale leaves both outputs 0. This method has no failure switch.
    if (!scaleInfoFor(scale, info))
    {
        return E_INVALIDARG;
    }
    const ImageSize size =
        scaledSize(m_data->description().width, m_data->description().height, info.divisor);
    *width = size.width;
    *height = size.height;
    return S_OK;
}

HRESULT Clip::GetClosestScaleForResolution(uint32_t width, uint32_t height, bool requestUpsideDown,
                                           BlackmagicRawResolutionScale* scale)
{
    if (scale == nullptr)
    {
        return E_POINTER;
    }
    // The smallest listed resolution still covering the request; the full one when none does.
    uint32_t chosen = 0;
    // Later indices are smaller, so the last one that covers is the smallest covering one. For
    // 4096x2160 with sizes 4096x2160, 2048x1080, 1024x540 and 512x270, a 1000x600 request picks
    // index 1, and a request larger than full stays at 0.
    for (uint32_t i = 0; i < kScaleCount; ++i)
    {
        const ImageSize size = scaledSize(m_data->description().width, m_data->description().height, 1u << i);
        if (size.width >= width && size.height >= height)
        {
            chosen = i;
        }
    }
    if (fails("ResolutionRoundTrip"))
    {
        // The switch moves to the next smaller scale and wraps eighth back to full, so the scale
        // no longer maps back to a covering resolution.
        chosen = (chosen + 1) % kScaleCount;
    }
    *scale = requestUpsideDown ? kUpsideDownScales[chosen] : kScales[chosen];
    return S_OK;
}
} // namespace corvanta::braw
