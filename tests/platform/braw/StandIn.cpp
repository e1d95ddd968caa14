/*
 * Loads the RAW SDK library once per process and gives tests factories, codecs and the library's
 * diagnostic counters, along with helpers that write and open synthetic clips. decodeFrame
 * installs a RecordingCallback, tags one read job with frameIndex + 1 as user data, submits it and
 * flushes. The callback then chains a decode-and-process job with the same user data and records
 * both results under that key. CUDA buffers are copied to host memory through the runtime's own
 * cudaMemcpy, OpenCL buffers get no bytes, and every other resource is copied directly. One mutex
 * guards all recorded state, because completions and the accessors may run on different threads.
 */
#include "StandIn.h"

#include "braw/clip/ClipWriter.h"
#include "cuda/CudaRuntime.h"

#include <cstring>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdexcept>

namespace corvanta::test
{
namespace
{
// CUDA images live in the runtime's device memory, which only its cudaMemcpy may read.
cudaError_t cudaCopyToHost(void* target, const void* device, size_t count)
{
    // Opened once, on the first CUDA image, and never closed; the initialization of a static local
    // is thread-safe. If loading fails the handle stays null, and every later copy reports
    // cudaErrorInsufficientDriver.
    static void* const runtime =
        dlopen((pluginDir() / kCudaRuntimeLibraryName).c_str(), RTLD_NOW | RTLD_LOCAL);
    const auto copy =
        runtime != nullptr ? reinterpret_cast<cudaMemcpyFn>(dlsym(runtime, "cudaMemcpy")) : nullptr;
    return copy != nullptr ? copy(target, device, count, cudaMemcpyDeviceToHost)
                           : cudaErrorInsufficientDriver;
}
} // namespace

std::filesystem::path pluginDir()
{
    return CORVANTA_PLUGIN_DIR;
}

StandIn& StandIn::instance()
{
    // If the constructor throws, the exception reaches the first caller. Under the language rules,
    // the next call to instance() tries the construction again.
    static StandIn standIn;
    return standIn;
}

StandIn::StandIn()
{
    const std::string path = (pluginDir() / kBlackmagicRawLibraryName).string();
    // RTLD_NOW makes unresolved symbols fail here rather than on first use. RTLD_LOCAL keeps the
    // library's symbols out of the global namespace. This class never closes the handle.
    m_library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (m_library == nullptr)
    {
        throw std::runtime_error("Cannot load " + path + ": " + dlerror());
    }
    m_create = reinterpret_cast<CreateBlackmagicRawFactoryInstanceFn>(
        dlsym(m_library, kCreateBlackmagicRawFactoryInstanceName));
    m_liveObjects = reinterpret_cast<CorvantaBrawLiveObjectsFn>(dlsym(m_library, kBrawLiveObjectsName));
    m_lastError = reinterpret_cast<CorvantaBrawLastErrorFn>(dlsym(m_library, kBrawLastErrorName));
    m_violations = reinterpret_cast<CorvantaBrawViolationsFn>(dlsym(m_library, kBrawViolationsName));
    // All four entry points are required. A library that lacks any of them cannot be used, and
    // construction throws.
    if (m_create == nullptr || m_liveObjects == nullptr || m_lastError == nullptr || m_violations == nullptr)
    {
        throw std::runtime_error("The stand-in lacks an entry point");
    }
}

ComPtr<IBlackmagicRawFactory> StandIn::factory() const
{
    // adopt takes over the reference that the create entry returns without adding another. Each
    // call creates a new factory.
    return ComPtr<IBlackmagicRawFactory>::adopt(m_create());
}

ComPtr<IBlackmagicRaw> StandIn::codec() const
{
    ComPtr<IBlackmagicRaw> codec;
    EXPECT_EQ(factory()->CreateCodec(codec.put()), S_OK);
    return codec;
}

int64_t StandIn::violations(std::string* last) const
{
    char text[1024];
    // The entry is given the buffer size so it can bound what it writes; the result is then read
    // as a C string.
    const int64_t count = m_violations(text, sizeof(text));
    if (last != nullptr)
    {
        *last = text;
    }
    return count;
}

std::string StandIn::lastError() const
{
    char text[1024];
    m_lastError(text, sizeof(text));
    return text;
}

std::filesystem::path writeClip(const std::filesystem::path& folder, const std::string& name,
                                const braw::ClipDescription& description)
{
    const std::filesystem::path path = folder / name;
    braw::writeSyntheticClip(path, description);
    return path;
}

// Returns an empty pointer when OpenClip fails. The HRESULT is only reported when the caller
// passes somewhere to put it.
ComPtr<IBlackmagicRawClip> openClip(IBlackmagicRaw* codec, const std::filesystem::path& path, HRESULT* result)
{
    com::UniqueBstr name(path.wstring());
    ComPtr<IBlackmagicRawClip> clip;
    const HRESULT hr = codec->OpenClip(name.get(), clip.put());
    if (result != nullptr)
    {
        *result = hr;
    }
    return clip;
}

// operator[] adds a DecodedImage with both results pending the first time a key appears. The
// caller must already hold m_mutex.
DecodedImage& RecordingCallback::entry(IBlackmagicRawJob* job)
{
    void* data = nullptr;
    job->GetUserData(&data);
    return m_images[reinterpret_cast<uintptr_t>(data)];
}

void RecordingCallback::ReadComplete(IBlackmagicRawJob* job, HRESULT result, IBlackmagicRawFrame* frame)
{
    void* userData = nullptr;
    job->GetUserData(&userData);
    {
        // The lock covers only the recording step. The chained job is created and submitted after
        // it is released, so a completion delivered inside Submit on this thread can still take
        // the non-recursive mutex.
        std::lock_guard lock(m_mutex);
        DecodedImage& image = entry(job);
        image.readResult = result;
        if (frame != nullptr)
        {
            com::UniqueBstr timecode;
            frame->GetTimecode(timecode.put());
            const std::wstring text = timecode.str();
            // Each wide character is narrowed one at a time into the string.
            image.timecode.assign(text.begin(), text.end());
        }
    }
    if (result == S_OK && m_request.decode)
    {
        frame->SetResourceFormat(m_request.format);
        frame->SetResolutionScale(m_request.scale);
        ComPtr<IBlackmagicRawFrameProcessingAttributes> attributes;
        frame->CloneFrameProcessingAttributes(attributes.put());
        if (m_request.frameSetup)
        {
            m_request.frameSetup(attributes.get());
        }
        IBlackmagicRawJob* decode = nullptr;
        if (frame->CreateJobDecodeAndProcessFrame(m_request.clipAttributes, attributes.get(), &decode) ==
            S_OK)
        {
            // The decode job carries the read's user data, so ProcessComplete records into the
            // same entry.
            decode->SetUserData(userData);
            // A job that was never submitted gets no completion, so it is released here. A
            // submitted job is released in ProcessComplete.
            if (decode->Submit() != S_OK)
            {
                decode->Release();
            }
        }
    }
    job->Release();
}

void RecordingCallback::DecodeComplete(IBlackmagicRawJob*, HRESULT)
{
    std::lock_guard lock(m_mutex);
    m_decodeComplete = true;
}

void RecordingCallback::ProcessComplete(IBlackmagicRawJob* job, HRESULT result,
                                        IBlackmagicRawProcessedImage* image)
{
    {
        std::lock_guard lock(m_mutex);
        DecodedImage& out = entry(job);
        out.processResult = result;
        if (image != nullptr)
        {
            image->GetWidth(&out.width);
            image->GetHeight(&out.height);
            image->GetResourceFormat(&out.format);
            image->GetResourceType(&out.type);
            image->GetResourceSizeBytes(&out.sizeBytes);
            void* resource = nullptr;
            image->GetResource(&resource);
            if (out.type == blackmagicRawResourceTypeBufferCUDA)
            {
                out.bytes.resize(out.sizeBytes);
                // If the copy fails the bytes are cleared, so a comparison fails instead of
                // matching a zero-filled buffer.
                if (cudaCopyToHost(out.bytes.data(), resource, out.sizeBytes) != cudaSuccess)
                {
                    out.bytes.clear();
                }
            }
            else if (out.type != blackmagicRawResourceTypeBufferOpenCL)
            {
                // Any type other than CUDA or OpenCL is read directly as sizeBytes bytes of host
                // memory.
                const auto* bytes = static_cast<const uint8_t*>(resource);
                out.bytes.assign(bytes, bytes + out.sizeBytes);
            }
        }
    }
    job->Release();
}

void RecordingCallback::TrimProgress(IBlackmagicRawJob*, float progress)
{
    std::lock_guard lock(m_mutex);
    m_trimProgress.push_back(progress);
}

void RecordingCallback::TrimComplete(IBlackmagicRawJob* job, HRESULT result)
{
    {
        std::lock_guard lock(m_mutex);
        m_trimResult = result;
    }
    job->Release();
}

// Returns a copy taken under the lock, so callers never read the map while a completion is writing
// to it.
std::map<uintptr_t, DecodedImage> RecordingCallback::images() const
{
    std::lock_guard lock(m_mutex);
    return m_images;
}

std::vector<float> RecordingCallback::trimProgress() const
{
    std::lock_guard lock(m_mutex);
    return m_trimProgress;
}

HRESULT RecordingCallback::trimResult() const
{
    std::lock_guard lock(m_mutex);
    return m_trimResult;
}

bool RecordingCallback::sawDecodeComplete() const
{
    std::lock_guard lock(m_mutex);
    return m_decodeComplete;
}

DecodedImage decodeFrame(IBlackmagicRaw* codec, IBlackmagicRawClip* clip, uint64_t frameIndex,
                         DecodeRequest request)
{
    // The callback lives on this stack frame, so every return path below detaches it from the
    // codec first.
    RecordingCallback callback(std::move(request));
    EXPECT_EQ(codec->SetCallback(&callback), S_OK);
    IBlackmagicRawJob* job = nullptr;
    const HRESULT created = clip->CreateJobReadFrame(frameIndex, &job);
    DecodedImage failed;
    if (created != S_OK)
    {
        failed.readResult = created;
        codec->SetCallback(nullptr);
        return failed;
    }
    // Keys start at 1 so that no job carries null user data; frame 0 is stored under key 1.
    job->SetUserData(reinterpret_cast<void*>(static_cast<uintptr_t>(frameIndex + 1)));
    const HRESULT submitted = job->Submit();
    if (submitted != S_OK)
    {
        job->Release();
        failed.readResult = submitted;
        codec->SetCallback(nullptr);
        return failed;
    }
    EXPECT_EQ(codec->FlushJobs(), S_OK);
    codec->SetCallback(nullptr);
    // at() throws std::out_of_range if the read never completed and nothing was recorded under the
    // key.
    return callback.images().at(frameIndex + 1);
}

std::vector<float> floatsOf(const DecodedImage& image)
{
    // The division rounds down, so trailing bytes that do not fill a float are dropped: 10 bytes
    // give 2 floats. memcpy avoids any alignment requirement on the byte buffer.
    std::vector<float> values(image.bytes.size() / sizeof(float));
    std::memcpy(values.data(), image.bytes.data(), values.size() * sizeof(float));
    return values;
}
} // namespace corvanta::test
