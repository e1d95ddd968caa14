// One decode round through the decode manager, built into two loadable modules: one on the engine as
// shipped, one on the engine with every log call compiled away. The logging-off benchmark loads both into
// one process, so the two read against each other in the same run.
#include "Instance.h"
#include "Manager.h"
#include "Request.h"

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace
{
class DroppingRequest final : public dnBRAW_Request
{
public:
    DroppingRequest() : dnBRAW_Request(true) {}
    uint32_t onImageProcessed() override
    {
        m_processedImage.reset();
        return 0;
    }
};

dnBRAW_Manager* g_engine = nullptr;
} // namespace

// Brings the instance and manager up on the SDK in `pluginFolder`; false when the manager is not usable.
extern "C" __attribute__((visibility("default"))) bool corvantaBenchOpen(const char* pluginFolder)
{
    createInstance(PluginKind::Importer);
    initBM(std::filesystem::path(pluginFolder).wstring() + L"/");
    g_engine = &createManager();
    g_engine->init();
    return g_engine->m_errorInfo.failed == 0;
}

// Frames 0 to frameCount - 1 of the clip requested from `hostThreads` host threads at once, waited for and
// dropped; false when the clip cannot be opened.
extern "C" __attribute__((visibility("default"))) bool
corvantaBenchDecode(const char* clip, uint32_t frameCount, int hostThreads)
{
    uint64_t clipID = 0;
    if (dnBRAW_Manager::AddClipIfNew(std::filesystem::path(clip).wstring(), clipID) != 0)
        return false;
    std::vector<std::thread> hosts;
    for (int t = 0; t < hostThreads; ++t)
        hosts.emplace_back(
            [t, frameCount, hostThreads, clipID]
            {
                for (uint64_t frame = static_cast<uint64_t>(t); frame < frameCount; frame += hostThreads)
                {
                    auto* request = new DroppingRequest;
                    request->m_queueID = t;
                    request->setup(frame, frameCount, clipID, nullptr, 0, TargetPixelFormat::BGRA_16_UP,
                                   false);
                    request->m_resourceFormat = blackmagicRawResourceFormatBGRAU16;
                    request->m_decodeScale = blackmagicRawResolutionScaleFull;
                    if (g_engine->AddProcessFrameAsync(request, false, false) != 0)
                        delete request;
                }
            });
    for (auto& host : hosts)
        host.join();
    g_engine->Join(false);
    for (uint64_t frame = 0; frame < frameCount; ++frame)
    {
        DroppingRequest probe;
        probe.m_queueID = static_cast<int32_t>(frame % static_cast<uint64_t>(hostThreads));
        probe.setup(frame, frameCount, clipID, nullptr, 0, TargetPixelFormat::BGRA_16_UP, false);
        dnBRAW_Request* back = nullptr;
        bool processing = false;
        g_engine->FindInQueue(&probe, back, processing);
        delete back;
    }
    return true;
}

extern "C" __attribute__((visibility("default"))) void corvantaBenchClose()
{
    if (g_engine != nullptr)
    {
        g_engine->FlushQueue(kAllQueues);
        destroyManager();
        g_engine = nullptr;
    }
    releaseInstance();
}
