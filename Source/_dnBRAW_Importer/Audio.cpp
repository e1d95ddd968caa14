/*
 * Reads a clip's audio through the decode SDK's clip-audio interface in two phases. GetInfoAudio
 * runs while the host asks for clip information. It fills the host record and the per-clip private
 * data with bit depth, channel count, sample rate and sample count, and decides whether the clip
 * has audio at all. SDKImportAudio7 later relies on those stored values to read a span of
 * interleaved samples, which the host's audio suite converts into the host's per-channel float
 * buffers. A span past the clip's end, a failed read or the unread tail of a short read is
 * delivered as silence.
 */
#include "Audio.h"

#include "Clip.h"
#include "Entry.h"
#include "Manager.h"
#include "Utils.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

using corvanta::com::ComPtr;

namespace
{
// Maps the SDK's bit depth to the host's sample type code. A result of 0, given for no depth and,
// after a log line, for any depth other than 8, 16, 24 or 32, makes GetInfoAudio report the clip
// as having no audio.
int32_t sampleTypeOf(uint32_t bitDepth)
{
    switch (bitDepth)
    {
    case 8:
        return 1;
    case 16:
        return 3;
    case 24:
        return 4;
    case 32:
        return 5;
    case 0:
        return 0;
    default:
        DN_LOG(LogLevel::Err, "GetInfoAudio", L"Unknown audio bit depth");
        return 0;
    }
}

// Zeroes rec.size floats in each channel buffer the host supplied and skips a null channel
// pointer; channels comes from the private data, so it must not exceed the number of entries in
// the host's buffer array.
void writeSilence(const imImportAudioRec7& rec, int32_t channels)
{
    for (int32_t c = 0; c < channels; ++c)
        if (rec.buffer[c])
            std::fill(rec.buffer[c], rec.buffer[c] + rec.size, 0.0f);
}
} // namespace

ResultStatus GetInfoAudio(dnBRAW_Clip* clip, BRAWI_PrivateData* data, imFileInfoRec8* fileInfo)
{
    std::wstring text = L"Getting Audio Infos\n";
    // The audio fields are cleared first, so every early return below leaves the host record
    // saying there is no audio.
    data->hasAudio = 0;
    fileInfo->hasAudio = 0;
    fileInfo->audioNumChannels = 0;
    fileInfo->audioSampleRate = 0.0f;
    fileInfo->audioSampleType = 0;
    fileInfo->audioNumSampleFrames = 0;
    dnBRAW_Manager* manager = theManager();
    // Without a clip, a manager or an SDK clip for this clip ID there is nothing to ask, and that
    // is reported as a failure, unlike a clip recorded without sound.
    const ComPtr<IBlackmagicRawClip> sdkClip = clip && manager ? manager->sdkClip(clip->m_clipID) : nullptr;
    if (!sdkClip)
        return makeFailure(L"GetInfoAudio - clip is not initialized");
    ResultStatus ok;
    setResult(ok, L"", true);
    ComPtr<IBlackmagicRawClipAudio> audio;
    // The SDK offers no audio interface for a clip recorded without sound: that clip has no audio, and is
    // imported as such rather than refused.
    if (sdkClip->QueryInterface(IID_IBlackmagicRawClipAudio, audio.putVoid()) != S_OK || !audio)
    {
        DN_LOG(LogLevel::Info, "GetInfoAudio",
               text + L"No IID_IBlackmagicRawClipAudio : the clip has no audio");
        return ok;
    }
    uint32_t bitDepth = 0;
    if (FAILED(audio->GetAudioBitDepth(&bitDepth)))
        return makeFailure(L"Impossible to get Audio Bit Depth from BM");
    text += L"Audio Bit Depth : " + std::to_wstring(bitDepth) + L"\n";
    // Kept in the private data because SDKImportAudio7 picks its conversion routine and its frame
    // size from it.
    data->audioBitDepth = int32_t(bitDepth);
    fileInfo->audioSampleType = sampleTypeOf(bitDepth);
    uint32_t channels = 0;
    if (FAILED(audio->GetAudioChannelCount(&channels)))
        return makeFailure(L"Impossible to get Audio Channel Count from BM");
    text += L"Audio Channel Count : " + std::to_wstring(channels) + L"\n";
    fileInfo->audioNumChannels = int32_t(channels);
    data->audioChannelCount = int32_t(channels);
    uint32_t sampleRate = 0;
    if (FAILED(audio->GetAudioSampleRate(&sampleRate)))
        return makeFailure(L"Impossible to get Audio Sample Rate from BM");
    text += L"Audio Sample Rate : " + std::to_wstring(sampleRate) + L"\n";
    fileInfo->audioSampleRate = float(sampleRate);
    uint64_t sampleCount = 0;
    if (FAILED(audio->GetAudioSampleCount(&sampleCount)))
        return makeFailure(L"Impossible to get Audio Sample Count from BM");
    text += L"Audio Sample Count : " + std::to_wstring(sampleCount) + L"\n";
    fileInfo->audioNumSampleFrames = int64_t(sampleCount);
    data->audioSampleCount = int64_t(sampleCount);
    // The clip's duration in audio samples: frames times sampleSize over timeScale gives seconds,
    // e.g. 240 frames of 1001 at a time scale of 24000 are 10.01 s, or 480480 samples at 48000 Hz;
    // a zero time scale would divide by zero, so the value is then left as it was.
    if (fileInfo->timeScale != 0)
        data->durationInAudioSamples = int64_t(double(fileInfo->durationFrames) * data->audioSampleRate *
                                               double(fileInfo->sampleSize) / double(fileInfo->timeScale));
    // Audio is announced only when all four values are usable: a 12-bit clip gets sample type 0
    // and is imported silent even with channels and samples.
    const bool hasAudio = channels > 0 && sampleRate > 0 && fileInfo->audioSampleType > 0 && sampleCount > 0;
    fileInfo->hasAudio = hasAudio ? 1 : 0;
    data->hasAudio = hasAudio ? 1 : 0;
    DN_LOG(LogLevel::Info, "GetInfoAudio", text);
    return ok;
}

int32_t SDKImportAudio7(stdParms* stdParms, imImportAudioRec7* rec)
{
    // Without a record or its channel pointer array nothing can be written, and 1 is returned.
    if (!rec || !rec->buffer)
        return 1;
    return withPrivateData(
        stdParms, rec->privateData,
        [&](BRAWI_PrivateData* data) -> int32_t
        {
            // A negative position asks to continue where the previous read ended, which
            // nextAudioSample remembers.
            const int64_t start = rec->position < 0 ? data->nextAudioSample : rec->position;
            // Clamped to the clip's end: 1000 samples, a start at 900 and a request of 256 give
            // 100 frames; a start at or past 1000 gives 0 or less.
            const int64_t frames = std::min<int64_t>(rec->size, data->audioSampleCount - start);
            // The next sequential read starts after the span the host asked for, but never past
            // the clip's end (1000 in the example above, not 1156).
            data->nextAudioSample = std::min<int64_t>(data->audioSampleCount, start + int64_t(rec->size));
            // Nothing of the clip lies in the span: the host still gets a zeroed buffer and no
            // error.
            if (frames <= 0)
            {
                DN_LOG(LogLevel::Info, "SDKImportAudio7",
                       L"numAudioFrames negative, stop importing Audio samples \t" +
                           std::to_wstring(data->audioSampleCount) + L"\t " + std::to_wstring(start));
                writeSilence(*rec, data->audioChannelCount);
                return imNoErr;
            }
            // Bytes of one interleaved frame in the SDK's buffer, e.g. 24-bit stereo gives 3 × 2 =
            // 6.
            const uint32_t bytesPerFrame =
                uint32_t(data->audioBitDepth / 8) * uint32_t(data->audioChannelCount);
            dnBRAW_Manager* manager = theManager();
            // The SDK clip is looked up again by ID on each call; a clip not found at open, or no
            // longer known to the manager, returns 1 with the buffers untouched.
            const ComPtr<IBlackmagicRawClip> clip =
                manager && data->clipFound ? manager->sdkClip(data->clipID) : nullptr;
            if (!clip)
                return 1;
            ComPtr<IBlackmagicRawClipAudio> audio;
            if (clip->QueryInterface(IID_IBlackmagicRawClipAudio, audio.putVoid()) != S_OK || !audio)
                return 1;
            using Convert = int32_t (*)(const void*, float**, int32_t, int32_t);
            const void* suite = nullptr;
            // The conversion routines come from the host's audio suite; when the suite cannot be
            // acquired the call throws.
            if (!data->basicSuite ||
                data->basicSuite->AcquireSuite(host::kAudioSuite, host::kAudioSuiteVersion, &suite) != 0 ||
                !suite)
            {
                DN_LOG(LogLevel::Err, "SDKImportAudio7", L"Audio Suite impossible to acquire");
                throw std::runtime_error("Audio Suite impossible to acquire");
            }
            // Hands the suite back however the lambda leaves, including by the throw for an
            // irregular bit depth below; it is built only after the acquisition succeeded, so
            // nothing is released that was not acquired.
            struct Release
            {
                SPBasicSuite* basic;
                ~Release() { basic->ReleaseSuite(host::kAudioSuite, host::kAudioSuiteVersion); }
            } release{data->basicSuite};
            const auto* audioSuite = static_cast<const PrSDKAudioSuite*>(suite);
            Convert convert = nullptr;
            // The conversion routine must match the bit depth the samples were stored with; any
            // other depth throws.
            switch (data->audioBitDepth)
            {
            case 8:
                convert = audioSuite->ConvertAndInterleave8;
                break;
            case 16:
                convert = audioSuite->ConvertAndInterleave16;
                break;
            case 24:
                convert = audioSuite->ConvertAndInterleave24;
                break;
            case 32:
                convert = audioSuite->ConvertAndInterleave32;
                break;
            default:
                throw std::runtime_error("Irregular audio Bit Depth : " +
                                         std::to_string(data->audioBitDepth));
            }
            // Holds exactly the clamped frame count, e.g. 100 frames of 6 bytes give 600 bytes.
            std::vector<uint8_t> buffer(size_t(frames) * bytesPerFrame);
            uint32_t framesRead = 0;
            uint32_t bytesRead = 0;
            const HRESULT read = audio->GetAudioSamples(start, buffer.data(), uint32_t(buffer.size()),
                                                        uint32_t(frames), &framesRead, &bytesRead);
            // The SDK's count is only meaningful after a successful read, and never more than was asked.
            if (FAILED(read))
            {
                DN_LOG(LogLevel::Err, "SDKImportAudio7",
                       L"Audio samples could not be read : silence delivered");
                writeSilence(*rec, data->audioChannelCount);
                return imNoErr;
            }
            // Clamped so that neither the conversion nor the zero fill below can run past frames.
            framesRead = std::min<uint32_t>(framesRead, uint32_t(frames));
            // Only the frames actually read are converted into the host's channel buffers.
            convert(buffer.data(), rec->buffer, data->audioChannelCount, int32_t(framesRead));
            // A read cut short leaves clip samples the host asked for unread: they are silence, never what
            // the host's buffer held before.
            for (int32_t c = 0; c < data->audioChannelCount; ++c)
                if (rec->buffer[c])
                    std::fill(rec->buffer[c] + framesRead, rec->buffer[c] + frames, 0.0f);
            return imNoErr;
        });
}
