#pragma once
// Loads the RAW SDK stand-in the way the engine does (dlopen by absolute path, then the factory
// entry) and drives decodes through a recording callback.
#include "braw/BlackmagicRawAPI.h"
#include "braw/StandInHooks.h"
#include "braw/clip/ClipDescription.h"
#include "com/ComPtr.h"
#include "support/SdkCallbackDouble.h"

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace corvanta::test
{
using com::ComPtr;

// The loaded library; one per test process, as in the engine.
class StandIn
{
public:
    static StandIn& instance();

    ComPtr<IBlackmagicRawFactory> factory() const;
    ComPtr<IBlackmagicRaw> codec() const;
    int64_t liveObjects(const char* kind) const { return m_liveObjects(kind); }
    std::string lastError() const;
    // Misuses recorded so far in the process, and the text of the last one.
    int64_t violations(std::string* last = nullptr) const;

private:
    StandIn();
    void* m_library = nullptr;
    CreateBlackmagicRawFactoryInstanceFn m_create = nullptr;
    CorvantaBrawLiveObjectsFn m_liveObjects = nullptr;
    CorvantaBrawLastErrorFn m_lastError = nullptr;
    CorvantaBrawViolationsFn m_violations = nullptr;
};

std::filesystem::path pluginDir();
// Writes a synthetic clip through the clip writer library.
std::filesystem::path writeClip(const std::filesystem::path& folder, const std::string& name,
                                const braw::ClipDescription& description);
ComPtr<IBlackmagicRawClip> openClip(IBlackmagicRaw* codec, const std::filesystem::path& path,
                                    HRESULT* result = nullptr);

struct DecodedImage
{
    HRESULT readResult = E_PENDING_RESULT;
    HRESULT processResult = E_PENDING_RESULT;
    uint32_t width = 0;
    uint32_t height = 0;
    BlackmagicRawResourceFormat format = 0;
    BlackmagicRawResourceType type = 0;
    uint32_t sizeBytes = 0;
    std::vector<uint8_t> bytes;
    std::string timecode;
    static constexpr HRESULT E_PENDING_RESULT = 0x7FFFFFFF;
};

struct DecodeRequest
{
    BlackmagicRawResolutionScale scale = blackmagicRawResolutionScaleFull;
    BlackmagicRawResourceFormat format = blackmagicRawResourceFormatRGBF32;
    IBlackmagicRawClipProcessingAttributes* clipAttributes = nullptr;
    std::function<void(IBlackmagicRawFrameProcessingAttributes*)> frameSetup = {};
    bool decode = true;
};

// The engine's side of the callbacks: every read goes on to a decode-and-process job, and every
// job is released exactly once in its completion, as the engine does.
class RecordingCallback final : public SdkCallbackDouble
{
public:
    explicit RecordingCallback(DecodeRequest request = {}) : m_request(std::move(request)) {}

    void ReadComplete(IBlackmagicRawJob* job, HRESULT result, IBlackmagicRawFrame* frame) override;
    void DecodeComplete(IBlackmagicRawJob* job, HRESULT result) override;
    void ProcessComplete(IBlackmagicRawJob* job, HRESULT result,
                         IBlackmagicRawProcessedImage* image) override;
    void TrimProgress(IBlackmagicRawJob* job, float progress) override;
    void TrimComplete(IBlackmagicRawJob* job, HRESULT result) override;

    // Results by the user data the jobs carried.
    std::map<uintptr_t, DecodedImage> images() const;
    std::vector<float> trimProgress() const;
    HRESULT trimResult() const;
    bool sawDecodeComplete() const;

private:
    DecodedImage& entry(IBlackmagicRawJob* job);

    DecodeRequest m_request;
    mutable std::mutex m_mutex;
    std::map<uintptr_t, DecodedImage> m_images;
    std::vector<float> m_trimProgress;
    HRESULT m_trimResult = DecodedImage::E_PENDING_RESULT;
    bool m_decodeComplete = false;
};

// Reads and decodes one frame on the codec and waits for it.
DecodedImage decodeFrame(IBlackmagicRaw* codec, IBlackmagicRawClip* clip, uint64_t frameIndex,
                         DecodeRequest request = {});

std::vector<float> floatsOf(const DecodedImage& image);
} // namespace corvanta::test
