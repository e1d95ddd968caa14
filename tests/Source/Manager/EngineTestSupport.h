#pragma once
// Brings the decode engine up on the RAW SDK stand-in exactly as a deliverable does: the instance loads
// BlackmagicRawAPI.dll from a module folder the test names, then the manager is initialised on it.
#include "Instance.h"
#include "Manager.h"
#include "Request.h"
#include "TempProfile.h"
#include "braw/clip/ClipDescription.h"
#include "braw/clip/ClipWriter.h"

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

namespace corvanta::test
{
std::filesystem::path pluginFolder();
std::wstring folderText(const std::filesystem::path& folder);

// Live objects of the stand-in loaded in this process ("all", "image", "job", ...), or -1 when not loaded.
int64_t sdkLiveObjects(const char* kind);

// Misuses of the SDK the stand-in has recorded in this process (0 when it is not loaded), and the last one's
// text.
int64_t sdkViolations(std::string* last = nullptr);

// A 64x36 clip description with a mono sound track, as every test clip has one.
braw::ClipDescription clipDescription(float frameRate, uint32_t frameCount);

// A clip of ours with `frameCount` frames of 64x36 pixels and the given failure switches.
std::filesystem::path writeClip(const std::filesystem::path& folder, const std::string& name,
                                uint32_t frameCount, std::vector<braw::FailureSwitch> failures = {});

struct RequestCounters
{
    std::atomic<int> processed{0};
    std::atomic<int> released{0};
    std::atomic<int> destroyed{0};
};

// A request in the importer's role: heap-made, queued, converted on the worker thread, deleted by its job
// when flushed. Its conversion only notes what it got and consumes the image.
class CountingRequest : public dnBRAW_Request
{
public:
    explicit CountingRequest(RequestCounters* counters, bool managerUsable = true);
    ~CountingRequest() override;
    uint32_t Release() override;
    uint32_t onImageProcessed() override;

    uint32_t m_seenWidth = 0;
    uint32_t m_seenHeight = 0;
    bool m_seenImage = false;
    bool m_seenOnGPU = false;

private:
    RequestCounters* m_counters;
};

// Logging at INFO into a temporary profile, and the engine's process-wide objects torn down after each test,
// when no object of the SDK may be left alive.
class EngineTest : public TempProfileTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Instance of `kind` on the plug-in folder, then the manager; asserts the manager is usable.
    dnBRAW_Manager& bringUp(PluginKind kind = PluginKind::LayerSettings);
    uint64_t addClip(const std::string& name, uint32_t frameCount,
                     std::vector<braw::FailureSwitch> failures = {});
    uint64_t addClip(const std::string& name, const braw::ClipDescription& description);
    // A request of `clipID` set up for frame `frame` of `frameCount`, in queue `queueID`.
    CountingRequest* newRequest(uint64_t clipID, uint64_t frame, uint64_t frameCount, int32_t queueID = 1);

    std::string logText() const;
    bool logHas(const std::string& text) const;
    size_t logCount(const std::string& text) const;

    std::filesystem::path clipFolder() const { return profile() / "clips"; }
    RequestCounters m_counters;

private:
    int64_t m_violationsBefore = 0;
};
} // namespace corvanta::test

// Parameterised cases print the deliverable's name, so their test names stay the same from build to build.
void PrintTo(PluginKind kind, std::ostream* out);
