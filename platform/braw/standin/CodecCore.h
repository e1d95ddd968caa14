#pragma once
// A codec's worker pool, callback registration and configuration. Clips, frames and jobs share it,
// so a job outliving its codec object fails cleanly instead of touching freed state.
#include "braw/BlackmagicRawAPI.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace corvanta::braw
{
class Job;

struct PipelineSettings
{
    BlackmagicRawPipeline pipeline = blackmagicRawPipelineCPU;
    void* context = nullptr;
    void* commandQueue = nullptr;
};

class CodecCore : public std::enable_shared_from_this<CodecCore>
{
public:
    CodecCore();
    ~CodecCore();
    CodecCore(const CodecCore&) = delete;
    CodecCore& operator=(const CodecCore&) = delete;

    // Queues the job, holding a reference to it until its callback has returned.
    HRESULT submit(Job* job);
    // Waits until every job, including those submitted from callbacks meanwhile, has completed.
    HRESULT flush();
    // The next flush waits as usual, then reports a failure (the "FlushJobs" switch of a frame read
    // meanwhile).
    void failNextFlush();
    // Flushes, stops the workers and refuses later jobs; no callback runs after it returns.
    void shutdown();

    void setCallback(IBlackmagicRawCallback* callback);
    IBlackmagicRawCallback* callback() const;

    HRESULT setThreadCount(uint32_t count);
    uint32_t threadCount() const;
    static uint32_t maxThreadCount();
    void setPipeline(const PipelineSettings& pipeline);
    PipelineSettings pipeline() const;
    void setWriteMetadataPerFrame(bool value);
    bool writeMetadataPerFrame() const;

private:
    // Each worker holds the core, so the last release may happen on a worker without freeing its pool.
    void work();
    bool onWorkerThread() const;

    mutable std::mutex m_mutex;
    std::condition_variable m_workAvailable;
    std::condition_variable m_idle;
    std::deque<Job*> m_queue;
    std::vector<std::thread> m_threads;
    uint64_t m_outstanding = 0;
    bool m_stopping = false;
    bool m_failNextFlush = false;
    IBlackmagicRawCallback* m_callback = nullptr;
    uint32_t m_threadCount;
    PipelineSettings m_pipeline;
    bool m_writeMetadataPerFrame = false;
};
} // namespace corvanta::braw
