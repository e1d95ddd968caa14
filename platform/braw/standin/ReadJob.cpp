/*
 * Implements one frame read as a Job. prepare() runs first and can refuse the submission through
 * the "Submit" failure switch; otherwise it marks the clip as having a job in flight. run()
 * applies the per-frame failure switches, reads the frame's stored bytes into a new Frame, clears
 * the in-flight mark, and then calls ReadComplete with the result and the frame, which is null on
 * failure.
 */
#include "braw/standin/ReadJob.h"

#include "braw/clip/ClipError.h"
#include "braw/standin/Frame.h"
#include "braw/standin/LastError.h"

#include <chrono>
#include <thread>

namespace corvanta::braw
{
namespace
{
// How long a frame switched to "SlowRead" takes, so tests can catch the engine waiting on it.
constexpr auto kSlowReadDelay = std::chrono::milliseconds(200);
} // namespace

ReadJob::ReadJob(std::shared_ptr<ClipData> clip, uint64_t frameIndex)
    : Job(clip->codec), m_clip(std::move(clip)), m_frameIndex(frameIndex)
{
}

HRESULT ReadJob::prepare()
{
    if (m_clip->failures->fails("Submit", static_cast<int64_t>(m_frameIndex)))
    {
        return E_FAIL;
    }
    m_inFlight.set(m_clip);
    return S_OK;
}

void ReadJob::run(IBlackmagicRawCallback* callback)
{
    const auto index = static_cast<int64_t>(m_frameIndex);
    HRESULT result = S_OK;
    com::ComPtr<Frame> frame;
    try
    {
        if (m_clip->failures->fails("SlowRead", index))
        {
            std::this_thread::sleep_for(kSlowReadDelay);
        }
        // This switch only arms the codec to fail its next flush; the read itself carries on.
        if (m_clip->failures->fails("FlushJobs", index))
        {
            m_clip->codec->failNextFlush();
        }
        if (m_clip->failures->fails("Read", index))
        {
            throw ClipError("Frame " + std::to_string(index) + " read failure switched on");
        }
        // adopt takes the new Frame without an AddRef; if readFrame throws, no Frame is built and
        // frame stays null for the callback.
        frame =
            com::ComPtr<Frame>::adopt(new Frame(m_clip, m_frameIndex, m_clip->file->readFrame(m_frameIndex)));
    }
    catch (const std::exception& e)
    {
        setLastError(m_clip->path.string() + ": " + e.what());
        result = E_FAIL;
    }
    m_inFlight.clear();
    if (callback != nullptr)
    {
        callback->ReadComplete(this, result, frame.get());
    }
}
} // namespace corvanta::braw
