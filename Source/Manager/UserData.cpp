/*
 * Implements the request record's lifetime and a process-wide job-end counter. A record in flight
 * is only marked by DeleteAsync, and the callback ending its stage checks takeDeleteRequest under
 * the record's mutex and calls destroy itself. Every stage end bumps the counter under its own
 * mutex and wakes all waiters.
 */
#include "UserData.h"

#include "Request.h"

#include <chrono>

// A null request, or one without image import, starts out of flight, so DeleteAsync deletes the
// record at once.
dnBRAW_UserData::dnBRAW_UserData(dnBRAW_Request* request, bool metadataOnly, bool readMetadata,
                                 bool ownsRequest)
    : m_request(request), m_ownsRequest(ownsRequest),
      m_inFlight(request != nullptr && request->m_enableImageImport), m_metadataOnly(metadataOnly),
      m_readMetadata(readMetadata)
{
    ++s_live;
}

dnBRAW_UserData::~dnBRAW_UserData()
{
    --s_live;
}

uint32_t dnBRAW_UserData::DeleteAsync()
{
    {
        dnMutexLock lock(m_mutex, "in_userData->m_mutex", __FILE__, "DeleteAsync");
        if (m_inFlight)
        {
            m_deleteRequested = true;
            return 0;
        }
    }
    // Deleted after the lock's block ends, since the guard would otherwise unlock a mutex inside
    // freed memory.
    destroy(this);
    return 0;
}

bool dnBRAW_UserData::takeDeleteRequest()
{
    return m_deleteRequested;
}

void dnBRAW_UserData::destroy(dnBRAW_UserData* record) NO_THREAD_SAFETY_ANALYSIS
{
    // A record built with ownsRequest false leaves its request to the caller.
    if (record->m_request != nullptr && record->m_ownsRequest)
    {
        record->m_request->Release();
        delete record->m_request;
        record->m_request = nullptr;
    }
    delete record;
}

uint64_t dnBRAW_UserData::jobEnds()
{
    std::lock_guard lock(s_jobEndMutex);
    return s_jobEnds;
}

void dnBRAW_UserData::signalJobEnd()
{
    {
        std::lock_guard lock(s_jobEndMutex);
        ++s_jobEnds;
    }
    s_jobEnd.notify_all();
}

bool dnBRAW_UserData::waitForJobEnd(uint64_t seen, std::chrono::nanoseconds limit)
{
    std::unique_lock lock(s_jobEndMutex);
    // With seen 5, this returns true as soon as any job ends and the count reaches 6, and false if
    // limit passes first.
    return s_jobEnd.wait_for(lock, limit, [&] { return s_jobEnds != seen; });
}

bool dnBRAW_UserData::awaitedStageOver() const
{
    if (m_metadataOnly)
        return m_readDone;
    return m_finished || m_decodeFailed;
}

int64_t steadyClockNanos()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
