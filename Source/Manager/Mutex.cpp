/*
 * Implements a shared mutex in which a waiting exclusive locker holds back new shared lockers. One
 * inner std::mutex guards its three counters, and there is one condition variable for each kind of
 * waiter. The lock helpers try the lock first and log only when they would block: a BusyLockLog
 * logs before the blocking call, and its taken() logs how long the wait lasted.
 */
#include "Mutex.h"

#include "dnLogging.h"

#include <chrono>
#include <cstdint>
#include <sstream>

namespace
{
// The log lines of a busy lock: one before waiting for it, one with the time waited once it is taken.
class BusyLockLog
{
public:
    // m_start is set by its default member initializer before this body runs, so the time that
    // taken() reports includes the cost of the first log line.
    BusyLockLog(const void* mutex, const char* lockName, const char* sourceFile, const char* function)
        : m_address(reinterpret_cast<uintptr_t>(mutex)), m_lockName(lockName), m_sourceFile(sourceFile),
          m_function(function)
    {
        DN_LOG_FROM(LogLevel::Info, m_sourceFile, m_function,
                    [&]
                    {
                        std::wostringstream message;
                        message << L" MU" << m_address << L" No try_lock " << m_lockName
                                << L" Will wait for it !";
                        return message.str();
                    }());
    }

    void taken() const
    {
        const auto waited = std::chrono::steady_clock::now() - m_start;
        DN_LOG_FROM(LogLevel::Info, m_sourceFile, m_function,
                    [&]
                    {
                        std::wostringstream message;
                        message << L" MU" << m_address << L" " << m_lockName << L" lock dt "
                                << std::chrono::duration_cast<std::chrono::microseconds>(waited).count()
                                << L" us";
                        return message.str();
                    }());
    }

private:
    uintptr_t m_address;
    const char* m_lockName;
    const char* m_sourceFile;
    const char* m_function;
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
};
} // namespace

// Counted before waiting, so lock_shared and try_lock_shared, which refuse while
// m_exclusiveWaiting is non-zero, stop letting new readers in. The readers already inside drain
// away, and the last unlock_shared wakes this gate.
void dnSharedMutex::lock()
{
    std::unique_lock state(m_state);
    ++m_exclusiveWaiting;
    m_exclusiveGate.wait(state, [this] { return !m_exclusiveHeld && m_sharedHolders == 0; });
    --m_exclusiveWaiting;
    m_exclusiveHeld = true;
}

bool dnSharedMutex::try_lock()
{
    // Unlike lock, this succeeds whenever nobody holds the mutex, even while other exclusive
    // lockers are queued.
    const std::lock_guard state(m_state);
    if (m_exclusiveHeld || m_sharedHolders != 0)
        return false;
    m_exclusiveHeld = true;
    return true;
}

void dnSharedMutex::unlock()
{
    {
        // The flag is cleared under m_state, but the notifications below run after m_state is
        // released, so woken threads do not block on it at once.
        const std::lock_guard state(m_state);
        m_exclusiveHeld = false;
    }
    // Another exclusive waiter goes next; the shared waiters check for one themselves.
    m_exclusiveGate.notify_one();
    m_sharedGate.notify_all();
}

void dnSharedMutex::lock_shared()
{
    std::unique_lock state(m_state);
    m_sharedGate.wait(state, [this] { return !m_exclusiveHeld && m_exclusiveWaiting == 0; });
    ++m_sharedHolders;
}

bool dnSharedMutex::try_lock_shared()
{
    const std::lock_guard state(m_state);
    if (m_exclusiveHeld || m_exclusiveWaiting != 0)
        return false;
    ++m_sharedHolders;
    return true;
}

void dnSharedMutex::unlock_shared()
{
    bool last = false;
    {
        const std::lock_guard state(m_state);
        // Only the holder that brings the count to zero wakes an exclusive waiter. Shared waiters
        // are never held back by shared holders, so they need no wake-up here.
        last = --m_sharedHolders == 0;
    }
    if (last)
        m_exclusiveGate.notify_one();
}

bool dnSharedMutex::exclusiveWaiting() const
{
    const std::lock_guard state(m_state);
    return m_exclusiveWaiting != 0;
}

void lockWithWaitLog(dnMutex& mutex, const char* lockName, const char* sourceFile, const char* function)
{
    // The path with no contention creates no BusyLockLog, so it logs nothing.
    if (mutex.try_lock())
        return;
    const BusyLockLog log(&mutex, lockName, sourceFile, function);
    mutex.lock();
    log.taken();
}

void lockWithWaitLog(dnSharedMutex& mutex, const char* lockName, const char* sourceFile, const char* function)
{
    if (mutex.try_lock())
        return;
    const BusyLockLog log(&mutex, lockName, sourceFile, function);
    mutex.lock();
    log.taken();
}

void lockSharedWithWaitLog(dnSharedMutex& mutex, const char* lockName, const char* sourceFile,
                           const char* function)
{
    if (mutex.try_lock_shared())
        return;
    const BusyLockLog log(&mutex, lockName, sourceFile, function);
    mutex.lock_shared();
    log.taken();
}
