/*
 * Runs a codec's jobs on a pool of worker threads fed from one queue, and the pool grows on
 * demand. submit counts each job as outstanding and wakes a worker. The worker runs the job
 * outside the lock with the callback registered at that moment, releases it, and signals idleness
 * when the count reaches zero. flush and shutdown both wait for that signal; shutdown then stops
 * and joins the workers. One mutex guards the queue, the counters and all of the configuration.
 */
#include "braw/standin/CodecCore.h"

#include "braw/standin/Job.h"
#include "braw/standin/LastError.h"
#include "braw/standin/Violations.h"

#include <algorithm>
#include <string>

namespace corvanta::braw
{
CodecCore::CodecCore() : m_threadCount(maxThreadCount()) {}

CodecCore::~CodecCore()
{
    shutdown();
}

uint32_t CodecCore::maxThreadCount()
{
    // hardware_concurrency may return 0 when the count is unknown, so at least one thread is
    // reported.
    return std::max(1u, std::thread::hardware_concurrency());
}

HRESULT CodecCore::submit(Job* job)
{
    std::lock_guard lock(m_mutex);
    if (m_stopping)
    {
        setLastError("Job submitted after its codec was released");
        return E_FAIL;
    }
    // Workers start on the first submit, and again after the count is raised, up to the configured
    // number. Each captures shared_from_this, so the core must already be held by a shared_ptr.
    while (m_threads.size() < m_threadCount)
    {
        m_threads.emplace_back([self = shared_from_this()] { self->work(); });
    }
    // The queue's own reference, which the worker releases once run returns. Counting the job as
    // outstanding here makes any flush that starts now wait for it.
    job->AddRef();
    m_queue.push_back(job);
    ++m_outstanding;
    m_workAvailable.notify_one();
    return S_OK;
}

HRESULT CodecCore::flush()
{
    std::unique_lock lock(m_mutex);
    // A worker waiting for its own pool would wait for itself.
    if (onWorkerThread())
    {
        return E_UNEXPECTED;
    }
    // The predicate is rechecked under the lock, so jobs queued by callbacks during the wait keep
    // it blocked until they finish as well.
    m_idle.wait(lock, [this] { return m_outstanding == 0; });
    if (m_failNextFlush)
    {
        // The switch is consumed by a single flush.
        m_failNextFlush = false;
        setLastError("FlushJobs failure switched on");
        return E_FAIL;
    }
    return S_OK;
}

void CodecCore::failNextFlush()
{
    std::lock_guard lock(m_mutex);
    m_failNextFlush = true;
}

void CodecCore::shutdown()
{
    std::vector<std::thread> threads;
    {
        std::unique_lock lock(m_mutex);
        // On a worker, for example when a callback released the codec's last reference, waiting
        // would block on itself, so shutdown stops without waiting.
        if (!onWorkerThread())
        {
            // The real library does not wait here: its user must flush first. The stand-in still waits, so
            // the process survives, and records the misuse for the tests.
            if (m_outstanding != 0 && !m_stopping)
            {
                recordViolation("Codec released with " + std::to_string(m_outstanding) +
                                " job(s) still in flight; FlushJobs must come first");
            }
            m_idle.wait(lock, [this] { return m_outstanding == 0; });
        }
        m_stopping = true;
        // Taking the threads out under the lock lets them be joined without it, so workers can
        // reacquire the lock and exit.
        threads.swap(m_threads);
    }
    m_workAvailable.notify_all();
    for (std::thread& t : threads)
    {
        // A thread cannot join itself, so the worker running shutdown is detached; its captured
        // pointer keeps the core alive until it returns.
        if (t.get_id() == std::this_thread::get_id())
        {
            t.detach();
        }
        else
        {
            t.join();
        }
    }
}

bool CodecCore::onWorkerThread() const
{
    const auto self = std::this_thread::get_id();
    return std::any_of(m_threads.begin(), m_threads.end(),
                       [self](const std::thread& t) { return t.get_id() == self; });
}

void CodecCore::work()
{
    std::unique_lock lock(m_mutex);
    for (;;)
    {
        m_workAvailable.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
        // Workers return only when stopping is set and the queue is empty, so jobs queued before
        // shutdown still run.
        if (m_queue.empty())
        {
            return;
        }
        Job* job = m_queue.front();
        m_queue.pop_front();
        // The callback is read for each job, so SetCallback takes effect from the next dequeued
        // job.
        IBlackmagicRawCallback* callback = m_callback;
        lock.unlock();
        // No lock is held here: callbacks call back into the stand-in and submit more jobs.
        try
        {
            job->run(callback);
        }
        catch (...)
        {
            // An engine callback that throws must not take the worker, and with it the host, down.
            setLastError("A completion callback threw");
        }
        // The job is released before the count drops, so once a flush returns, the queue's
        // reference to every job has been released.
        job->Release();
        lock.lock();
        if (--m_outstanding == 0)
        {
            m_idle.notify_all();
        }
    }
}

void CodecCore::setCallback(IBlackmagicRawCallback* callback)
{
    std::lock_guard lock(m_mutex);
    m_callback = callback;
}

IBlackmagicRawCallback* CodecCore::callback() const
{
    std::lock_guard lock(m_mutex);
    return m_callback;
}

HRESULT CodecCore::setThreadCount(uint32_t count)
{
    if (count == 0 || count > maxThreadCount())
    {
        return E_INVALIDARG;
    }
    std::lock_guard lock(m_mutex);
    // This only sets the pool size used by a later submit; existing workers never exit before
    // shutdown.
    m_threadCount = count;
    return S_OK;
}

uint32_t CodecCore::threadCount() const
{
    std::lock_guard lock(m_mutex);
    return m_threadCount;
}

void CodecCore::setPipeline(const PipelineSettings& pipeline)
{
    std::lock_guard lock(m_mutex);
    m_pipeline = pipeline;
}

PipelineSettings CodecCore::pipeline() const
{
    std::lock_guard lock(m_mutex);
    return m_pipeline;
}

void CodecCore::setWriteMetadataPerFrame(bool value)
{
    std::lock_guard lock(m_mutex);
    m_writeMetadataPerFrame = value;
}

bool CodecCore::writeMetadataPerFrame() const
{
    std::lock_guard lock(m_mutex);
    return m_writeMetadataPerFrame;
}
} // namespace corvanta::braw
