/*
 * Reads a clip's properties and metadata from the SDK and turns them into displayable text. init
 * queries the opened SDK clip for its size, frame rate, available resolutions and audio format,
 * and fails on the first query that does not return S_OK. The metadata functions walk an SDK
 * metadata iterator key by key, converting each VARIANT through variantText (and safeArrayText for
 * arrays) into a string. Values too long to show become a fixed "Too big to display" text.
 * Exceptions raised during a metadata walk are logged and whatever was gathered before them is
 * returned.
 */
#include "Clip.h"

#include "SourceSettingsInitData.h"
#include "StringUtils.h"
#include "dnLogging.h"

#include <array>
#include <cstdio>
#include <exception>
#include <optional>
#include <sstream>

using corvanta::com::ComPtr;
using corvanta::com::UniqueBstr;
using corvanta::com::UniqueVariant;

namespace
{
constexpr size_t kMaxDisplayedStringLength = 100;
constexpr LONG kMaxDisplayedArrayLength = 25;
constexpr const wchar_t* kTooBig = L"Too big to display";

std::wstring printfFloat(double value)
{
    char buffer[64];
    // "%f" prints six decimals, so 24.0 becomes "24.000000".
    std::snprintf(buffer, sizeof(buffer), "%f", value);
    return stringToWString(buffer);
}

// Unlocks the array's data on every exit.
class SafeArrayAccess
{
public:
    explicit SafeArrayAccess(SAFEARRAY* array) : m_array(array)
    {
        // A failed access is remembered, so the destructor unlocks only data that was actually
        // locked.
        m_result = SafeArrayAccessData(array, &m_data);
    }
    ~SafeArrayAccess()
    {
        if (SUCCEEDED(m_result))
            SafeArrayUnaccessData(m_array);
    }
    SafeArrayAccess(const SafeArrayAccess&) = delete;
    SafeArrayAccess& operator=(const SafeArrayAccess&) = delete;

    bool ok() const { return SUCCEEDED(m_result); }
    const void* data() const { return m_data; }

private:
    SAFEARRAY* m_array;
    void* m_data = nullptr;
    HRESULT m_result;
};

template <typename T> T element(const void* data, LONG index)
{
    // `index` counts from the start of the data, not from the array's lower bound.
    return static_cast<const T*>(data)[index];
}

// Nothing when the array cannot be read, so the key gets no pair.
std::optional<std::wstring> safeArrayText(SAFEARRAY* array)
{
    const char* function = "GetMetadataFromIterator";
    SafeArrayAccess access(array);
    if (!access.ok())
    {
        DN_LOG(LogLevel::Err, function, L"Failed to access safeArray data!");
        return std::nullopt;
    }
    VARTYPE type = VT_EMPTY;
    if (FAILED(SafeArrayGetVartype(array, &type)))
    {
        DN_LOG(LogLevel::Err, function, L"Failed to get BlackmagicRawVariantType from safeArray!");
        return std::nullopt;
    }
    LONG lower = 0;
    LONG upper = 0;
    if (FAILED(SafeArrayGetLBound(array, 1, &lower)))
    {
        DN_LOG(LogLevel::Err, function, L"Failed to get LBound from safeArray!");
        return std::nullopt;
    }
    if (FAILED(SafeArrayGetUBound(array, 1, &upper)))
    {
        DN_LOG(LogLevel::Err, function, L"Failed to get UBound from safeArray!");
        return std::nullopt;
    }
    // The count is computed in 64 bits so that upper − lower + 1 cannot overflow a LONG. Bounds 0
    // and 24 give 25 elements, which are shown; 0 and 25 give 26, which becomes "Too big to
    // display".
    const int64_t count = static_cast<int64_t>(upper) - lower + 1;
    if (count > kMaxDisplayedArrayLength)
        return std::wstring(kTooBig);
    std::wostringstream text;
    for (LONG i = 0; i < count; ++i)
    {
        if (i > 0)
            text << L", ";
        // Element types other than the six listed write nothing, so such an array yields only its
        // ", " separators.
        switch (type)
        {
        case VT_I2:
            text << element<int16_t>(access.data(), i);
            break;
        case VT_I4:
            text << element<int32_t>(access.data(), i);
            break;
        case VT_R4:
            text << element<float>(access.data(), i);
            break;
        case VT_UI1:
            text << static_cast<unsigned>(element<uint8_t>(access.data(), i));
            break;
        case VT_UI2:
            text << element<uint16_t>(access.data(), i);
            break;
        case VT_UI4:
            text << element<uint32_t>(access.data(), i);
            break;
        default:
            break;
        }
    }
    return text.str();
}

std::optional<std::wstring> variantText(const VARIANT& value)
{
    switch (value.vt)
    {
    case VT_I2:
        return std::to_wstring(value.iVal);
    case VT_I4:
        return std::to_wstring(value.intVal);
    case VT_UI2:
        return std::to_wstring(value.uiVal);
    case VT_UI4:
        return std::to_wstring(value.uintVal);
    case VT_R4:
        return printfFloat(value.fltVal);
    case VT_BSTR:
    {
        // A null BSTR has length 0, so it falls through to an empty string, which addPair then
        // drops.
        const uint32_t length = SysStringLen(value.bstrVal);
        if (length > kMaxDisplayedStringLength)
            return std::wstring(kTooBig);
        return value.bstrVal != nullptr ? std::wstring(value.bstrVal, length) : std::wstring();
    }
    case VT_SAFEARRAY:
        return safeArrayText(value.parray);
    default:
        return std::wstring(L"Unknown");
    }
}

// Every pair is logged, but only non-empty values are stored.
void addPair(ClipMetadata& metadata, const std::wstring& key, const std::wstring& value)
{
    DN_LOG(LogLevel::Info, "operator()", L"    - Metadata Found : " + key + L" : " + value);
    if (!value.empty())
        metadata.emplace_back(key, value);
}

void walkIterator(IBlackmagicRawMetadataIterator* iterator, ClipMetadata& metadata)
{
    for (;;)
    {
        UniqueBstr key;
        // A failing GetKey is what ends the walk once the iterator is past its last entry.
        if (FAILED(iterator->GetKey(key.put())))
            return;
        UniqueVariant value;
        // Anything but S_OK stops the whole walk, keeping the pairs gathered so far.
        if (iterator->GetData(value.get()) != S_OK)
        {
            DN_LOG(LogLevel::Err, "GetMetadataFromIterator",
                   L"Failed to get data from IBlackmagicRawMetadataIterator!");
            return;
        }
        // A value that cannot be read as text (an unreadable SAFEARRAY) skips only its own key.
        if (const std::optional<std::wstring> text = variantText(*value))
            addPair(metadata, key.str(), *text);
        // Next's result is not checked; the following GetKey decides whether the walk goes on.
        iterator->Next();
    }
}
} // namespace

dnBRAW_Clip::dnBRAW_Clip(uint64_t clipID, std::wstring path) : m_clipID(clipID), m_path(std::move(path))
{
    // No BSTR is built for an empty path, so m_pathBstr stays empty.
    if (!m_path.empty())
        m_pathBstr = UniqueBstr(m_path);
}

dnBRAW_Clip::~dnBRAW_Clip()
{
    releaseSdkClips();
}

void dnBRAW_Clip::releaseSdkClips()
{
    // Both SDK clips are released only after init has run at least once; otherwise they are left
    // alone.
    if (m_initialized == 0)
        return;
    m_BM.reset();
    m_GPUClip.reset();
    m_initialized = 0;
}

ResultStatus dnBRAW_Clip::init()
{
    const char* function = "init";
    DN_LOG(LogLevel::Info, function, L"Initializing Clip : " + std::to_wstring(m_clipID));
    // The flag is set before any check, so even an init that fails lets releaseSdkClips free the
    // SDK clips.
    m_initialized = 1;
    if (!m_BM)
        return makeFailure(L"Impossible to get Width !");
    if (m_BM->GetWidth(&m_width) != S_OK)
        return makeFailure(L"Impossible to get Width !");
    if (m_BM->GetHeight(&m_height) != S_OK)
        return makeFailure(L"Impossible to get Height !");
    if (m_BM->GetFrameRate(&m_frameRate) != S_OK)
        return makeFailure(L"Failed to get FrameRate from BM");
    // The negated comparison also rejects NaN, which fails every ordered test.
    if (!(m_frameRate > 0.0f))
        return makeFailure(L"FrameRate has a weird value : " + printfFloat(m_frameRate));

    ComPtr<IBlackmagicRawClipResolutions> resolutions;
    if (FAILED(m_BM->QueryInterface(IID_IBlackmagicRawClipResolutions, resolutions.putVoid())) ||
        !resolutions)
        return makeFailure(L"Impossible to query Resolutions !");
    uint32_t count = 0;
    if (resolutions->GetResolutionCount(&count) != S_OK)
        return makeFailure(L"Impossible to get ResolutionCount !");
    DN_LOG(LogLevel::Info, function, L"Resolutions found : " + std::to_wstring(count));

    // The list is cleared so that a repeated init does not append the same resolutions again. A
    // failure partway through leaves only the resolutions read so far.
    m_resolutions.clear();
    for (uint32_t index = 0; index < count; ++index)
    {
        ClipResolution resolution;
        if (resolutions->GetResolution(index, &resolution.width, &resolution.height) != S_OK)
            return makeFailure(L"Impossible to get Resolution from index " + std::to_wstring(index));
        DN_LOG(LogLevel::Info, function,
               L"    - " + resolutionToWString(resolution.width, resolution.height));
        if (resolutions->GetClosestScaleForResolution(resolution.width, resolution.height, false,
                                                      &resolution.scale) != S_OK)
            return makeFailure(L"Impossible to get ClosestScale from Resolution !");
        uint32_t securityWidth = 0;
        uint32_t securityHeight = 0;
        // Each resolution must map to a scale and back to the same width and height; any mismatch
        // fails the whole init.
        resolutions->GetClosestResolutionForScale(resolution.scale, &securityWidth, &securityHeight);
        if (securityWidth != resolution.width || securityHeight != resolution.height)
            return makeFailure(L"Scale from Resolution does not return the same Resolution ! SecurityRes : " +
                               resolutionToWString(securityWidth, securityHeight));
        m_resolutions.push_back(resolution);
    }
    // The sound format is kept only if all four audio queries succeed; otherwise it stays zeroed.
    m_sound = {};
    ComPtr<IBlackmagicRawClipAudio> audio;
    if (m_BM->QueryInterface(IID_IBlackmagicRawClipAudio, audio.putVoid()) == S_OK && audio)
    {
        ClipSound sound;
        if (audio->GetAudioBitDepth(&sound.bitDepth) == S_OK &&
            audio->GetAudioChannelCount(&sound.channelCount) == S_OK &&
            audio->GetAudioSampleRate(&sound.sampleRate) == S_OK &&
            audio->GetAudioSampleCount(&sound.sampleCount) == S_OK)
            m_sound = sound;
    }
    return {};
}

int dnBRAW_Clip::getClipMetadata(IBlackmagicRawClip* sdkClip, ClipMetadata& metadata)
{
    if (sdkClip == nullptr)
    {
        DN_LOG(LogLevel::Warn, "getClipMetadata", L"No clip openeded, cannot write Metadata");
        return 1;
    }
    // A local iterator, so overlapping calls from several host threads never share one.
    ComPtr<IBlackmagicRawMetadataIterator> iterator;
    if (FAILED(sdkClip->GetMetadataIterator(iterator.put())) || !iterator)
    {
        DN_LOG(LogLevel::Err, "getClipMetadata", L"Failed to get IBlackmagicRawMetadataIterator!");
        return 1;
    }
    metadata = GetMetadataFromIterator(iterator.get());
    return 0;
}

ClipMetadata dnBRAW_Clip::getMostPopularMetadata(IBlackmagicRawClip* sdkClip)
{
    static constexpr std::array<const wchar_t*, 5> kKeys = {L"reel_name", L"scene", L"take", L"good_take",
                                                            L"braw_compression_ratio"};
    ClipMetadata result;
    try
    {
        ClipMetadata metadata;
        if (getClipMetadata(sdkClip, metadata) != 0)
            return result;
        for (const auto& [key, value] : metadata)
        {
            bool popular = false;
            for (const wchar_t* wanted : kKeys)
                popular = popular || key == wanted;
            if (!popular)
                continue;
            // Boolean text is normalised, so "false" becomes "0" and "true" becomes "1"; every
            // other value is copied as it is.
            if (value == L"false")
                result.emplace_back(key, L"0");
            else if (value == L"true")
                result.emplace_back(key, L"1");
            else
                result.emplace_back(key, value);
        }
    }
    catch (const std::exception& error)
    {
        DN_LOG(LogLevel::Err, "getMostPopularMetadata",
               L"Error raised when Getting Most Popular Metadata : " + stringToWString(error.what()));
    }
    catch (...)
    {
        DN_LOG(LogLevel::Err, "getMostPopularMetadata",
               L"Unknown error raised when Getting Most Popular Metadata ");
    }
    return result;
}

int32_t dnBRAW_Clip::getTimecodeFrames(IBlackmagicRawClip* sdkClip, bool& isDropFrame)
{
    ComPtr<IBlackmagicRawClipEx> clipEx;
    if (sdkClip == nullptr || FAILED(sdkClip->QueryInterface(IID_IBlackmagicRawClipEx, clipEx.putVoid())) ||
        !clipEx)
    {
        DN_LOG(LogLevel::Err, "getTimecodeFrames", L"Impossible to query ClipEx Interface");
        // -1 means failure, and isDropFrame is then left untouched.
        return -1;
    }
    uint32_t baseFrameIndex = 0;
    bool dropFrame = false;
    if (clipEx->QueryTimecodeInfo(&baseFrameIndex, &dropFrame) != S_OK)
    {
        DN_LOG(LogLevel::Err, "getTimecodeFrames", L"Error when getting Timecode Info from BM");
        return -1;
    }
    isDropFrame = dropFrame;
    // The unsigned base frame index is cast to int32_t.
    return static_cast<int32_t>(baseFrameIndex);
}

void dnBRAW_Clip::getAudioMetadata(IBlackmagicRawClip* sdkClip, ClipMetadata& metadata)
{
    constexpr const char* function = "getAudioMetadata";
    ComPtr<IBlackmagicRawClipAudio> audio;
    if (sdkClip == nullptr || sdkClip->QueryInterface(IID_IBlackmagicRawClipAudio, audio.putVoid()) != S_OK ||
        !audio)
    {
        DN_LOG(LogLevel::Err, function, L"Impossible to Query IID_IBlackmagicRawClipAudio");
        return;
    }
    const auto add =
        [&](HRESULT result, const wchar_t* key, const wchar_t* label, const wchar_t* failure, uint64_t value)
    {
        // Each audio query is independent, so a failed one logs and skips only its own key.
        if (result != S_OK)
        {
            DN_LOG(LogLevel::Err, function, failure);
            return;
        }
        DN_LOG(LogLevel::Info, function, label + std::to_wstring(value));
        metadata.emplace_back(key, std::to_wstring(value));
    };
    uint32_t value = 0;
    HRESULT result = audio->GetAudioBitDepth(&value);
    add(result, L"audioBitDepth", L"Audio Bit Depth : ", L"Impossible to get BitDepth", value);
    // `value` is reset before each query, so a failing call cannot pass the previous query's
    // number to `add`.
    value = 0;
    result = audio->GetAudioChannelCount(&value);
    add(result, L"audioChannelCount", L"Audio Channel Count : ", L"Impossible to get AudioChannelCount",
        value);
    value = 0;
    result = audio->GetAudioSampleRate(&value);
    add(result, L"audioSampleRate", L"Audio Sample Rate : ", L"Impossible to get AudioSampleRate", value);
    uint64_t sampleCount = 0;
    result = audio->GetAudioSampleCount(&sampleCount);
    add(result, L"audioSampleCount", L"Audio Sample Count : ", L"Impossible to get AudioSampleCount",
        sampleCount);
}

ClipMetadata GetMetadataFromIterator(IBlackmagicRawMetadataIterator* iterator)
{
    DN_LOG(LogLevel::Info, "GetMetadataFromIterator", L"Getting Metadata from Iterator");
    ClipMetadata metadata;
    if (iterator == nullptr)
        return metadata;
    try
    {
        walkIterator(iterator, metadata);
    }
    catch (const std::exception& error)
    {
        DN_LOG(LogLevel::Err, "GetMetadataFromIterator",
               L"Error raised when Getting Metadatas : " + stringToWString(error.what()));
    }
    catch (...)
    {
        DN_LOG(LogLevel::Err, "GetMetadataFromIterator", L"Unknown error raised when Getting Metadatas ");
    }
    return metadata;
}

std::string resolutionToString(uint32_t width, uint32_t height)
{
    return std::to_string(width) + "x" + std::to_string(height);
}

std::wstring resolutionToWString(uint32_t width, uint32_t height)
{
    return std::to_wstring(width) + L"x" + std::to_wstring(height);
}
