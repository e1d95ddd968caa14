#pragma once
// The mutex of the decode engine and the one way it is taken: a try-lock first, and only a busy lock is
// logged, with who waited and for how long.
#include "ThreadSafety.h"

#include <condition_variable>
#include <cstddef>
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

// Many holders that only use what it guards, or one that replaces it. The one that replaces it goes first:
// once it waits, new holders wait behind it, so a stream of holders that overlap (renders on four threads)
// can never keep it out for good. The system's shared mutex lets new holders in ahead of it.
class CAPABILITY("shared mutex") dnSharedMutex
{
public:
    dnSharedMutex() = default;
    dnSharedMutex(const dnSharedMutex&) = delete;
    dnSharedMutex& operator=(const dnSharedMutex&) = delete;

    void lock() ACQUIRE();
    bool try_lock() TRY_ACQUIRE(true);
    void unlock() RELEASE();
    void lock_shared() ACQUIRE_SHARED();
    bool try_lock_shared() TRY_ACQUIRE_SHARED(true);
    void unlock_shared() RELEASE_SHARED();
    // Whether someone waits to take it exclusively, which new shared holders then wait behind.
    bool exclusiveWaiting() const;

private:
    mutable std::mutex m_state;
    std::condition_variable m_sharedGate;
    std::condition_variable m_exclusiveGate;
    size_t m_sharedHolders = 0;
    size_t m_exclusiveWaiting = 0;
    bool m_exclusiveHeld = false;
};

// Takes `mutex`; when it is busy and INFO is enabled, logs the wait under the caller's file and function.
// A lock error other than "busy" raises std::system_error.
void lockWithWaitLog(dnMutex& mutex, const char* lockName, const char* sourceFile, const char* function)
    ACQUIRE(mutex);
void lockWithWaitLog(dnSharedMutex& mutex, const char* lockName, const char* sourceFile, const char* function)
    ACQUIRE(mutex);
void lockSharedWithWaitLog(dnSharedMutex& mutex, const char* lockName, const char* sourceFile,
                           const char* function) ACQUIRE_SHARED(mutex);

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

// Holds a dnSharedMutex for one scope, shared (readers) or exclusive (the one that replaces what it guards).
class SCOPED_CAPABILITY dnSharedLock
{
public:
    dnSharedLock(dnSharedMutex& mutex, const char* lockName, const char* sourceFile, const char* function)
        ACQUIRE_SHARED(mutex)
        : m_mutex(mutex)
    {
        lockSharedWithWaitLog(mutex, lockName, sourceFile, function);
    }
    ~dnSharedLock() RELEASE() { m_mutex.unlock_shared(); }
    dnSharedLock(const dnSharedLock&) = delete;
    dnSharedLock& operator=(const dnSharedLock&) = delete;

private:
    dnSharedMutex& m_mutex;
};

class SCOPED_CAPABILITY dnExclusiveLock
{
public:
    dnExclusiveLock(dnSharedMutex& mutex, const char* lockName, const char* sourceFile, const char* function)
        ACQUIRE(mutex)
        : m_mutex(mutex)
    {
        lockWithWaitLog(mutex, lockName, sourceFile, function);
    }
    ~dnExclusiveLock() RELEASE() { m_mutex.unlock(); }
    dnExclusiveLock(const dnExclusiveLock&) = delete;
    dnExclusiveLock& operator=(const dnExclusiveLock&) = delete;

private:
    dnSharedMutex& m_mutex;
};
