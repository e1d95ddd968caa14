#pragma once
// The mutex of the decode engine and the one way it is taken: a try-lock first, and only a busy lock is
// logged, with who waited and for how long.
#include "ThreadSafety.h"

#include <mutex>

class CAPABILITY("mutex") dnMutex
{
public:
    dnMutex() = default;
    dnMutex(const dnMutex&) = delete;
    dnMutex& operator=(const dnMutex&) = delete;

    void lock() ACQUIRE() { m_mutex.lock(); }
    bool try_lock() TRY_ACQUIRE(true) { return m_mutex.try_lock(); }
    void unlock() RELEASE() { m_mutex.unlock(); }

private:
    std::mutex m_mutex;
};

// Takes `mutex`; when it is busy and INFO is enabled, logs the wait under the caller's file and function.
// A lock error other than "busy" raises std::system_error.
void lockWithWaitLog(dnMutex& mutex, const char* lockName, const char* sourceFile, const char* function)
    ACQUIRE(mutex);

// Holds a dnMutex taken with lockWithWaitLog for one scope.
class SCOPED_CAPABILITY dnMutexLock
{
public:
    dnMutexLock(dnMutex& mutex, const char* lockName, const char* sourceFile, const char* function)
        ACQUIRE(mutex)
        : m_mutex(mutex)
    {
        lockWithWaitLog(mutex, lockName, sourceFile, function);
    }
    ~dnMutexLock() RELEASE() { m_mutex.unlock(); }
    dnMutexLock(const dnMutexLock&) = delete;
    dnMutexLock& operator=(const dnMutexLock&) = delete;

private:
    dnMutex& m_mutex;
};
