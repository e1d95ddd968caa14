#pragma once
// The record of one queued request, travelling with its SDK read and decode jobs as their user data. Its
// mutex guards every field once the job is submitted; the queue's lock is always taken before it.
#include "Mutex.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

class dnBRAW_Request;

class dnBRAW_UserData
{
public:
    dnBRAW_UserData(dnBRAW_Request* request, bool metadataOnly, bool readMetadata, bool ownsRequest = true);
    virtual ~dnBRAW_UserData();
    dnBRAW_UserData(const dnBRAW_UserData&) = delete;
    dnBRAW_UserData& operator=(const dnBRAW_UserData&) = delete;

    // Deletes the record (and the request it owns) now, or marks it for the callback still running on it.
    uint32_t DeleteAsync();
    // For a callback ending its stage: whether the record was marked, decided while the record is locked,
    // so the callback never reads a record that a host thread may already have deleted.
    bool takeDeleteRequest() REQUIRES(m_mutex);
    // Deletes a record whose deletion was requested; the caller holds the last reference to it.
    static void destroy(dnBRAW_UserData* record);
    // Records alive in the process: from the start of a submission, which may still be taking its SDK clip,
    // until the job is over and its record deleted, flushed or not.
    static int64_t liveCount() { return s_live.load(); }
    // Every callback that ends a job's stage (a read, a decode, a failure, a flushed job) counts here, so a
    // host thread waiting for one job sleeps until some job ends and then looks at its own again.
    static uint64_t jobEnds();
    static void signalJobEnd();
    // Waits until the count passes `seen` (a value of jobEnds) or `limit` is over; false when it timed out.
    static bool waitForJobEnd(uint64_t seen, std::chrono::nanoseconds limit);

    // Whether the stage the caller waits for is over: the read for a metadata-only job, else the
    // conversion, or a failure of either stage.
    bool awaitedStageOver() const REQUIRES(m_mutex);

    dnMutex m_mutex;
    dnBRAW_Request* m_request GUARDED_BY(m_mutex);
    bool m_ownsRequest GUARDED_BY(m_mutex);
    bool m_inFlight GUARDED_BY(m_mutex);
    bool m_deleteRequested GUARDED_BY(m_mutex) = false;
    bool m_metadataOnly GUARDED_BY(m_mutex);
    bool m_readMetadata GUARDED_BY(m_mutex);
    bool m_readFailed GUARDED_BY(m_mutex) = false;
    // The decode-and-process stage could not be started or reported an error: no image will come.
    bool m_decodeFailed GUARDED_BY(m_mutex) = false;
    bool m_readDone GUARDED_BY(m_mutex) = false;
    bool m_processed GUARDED_BY(m_mutex) = false;
    bool m_finished GUARDED_BY(m_mutex) = false;
    int64_t m_submitTime GUARDED_BY(m_mutex) = 0;
    int64_t m_readCompleteTime GUARDED_BY(m_mutex) = 0;
    int64_t m_readDuration GUARDED_BY(m_mutex) = 0;
    int64_t m_decodeSubmitTime GUARDED_BY(m_mutex) = 0;
    int64_t m_processCompleteTime GUARDED_BY(m_mutex) = 0;
    int64_t m_decodeDuration GUARDED_BY(m_mutex) = 0;

private:
    static inline std::atomic<int64_t> s_live{0};
    static inline std::mutex s_jobEndMutex;
    static inline std::condition_variable s_jobEnd;
    static inline uint64_t s_jobEnds = 0;
};

// The steady clock of the stage timings, in nanoseconds.
int64_t steadyClockNanos();
