#include "Mutex.h"

#include "dnLogging.h"

#include <chrono>
#include <cstdint>
#include <sstream>

namespace
{
template <typename TryLock, typename Lock>
void takeWithWaitLog(const void* mutex, TryLock tryLock, Lock lock, const char* lockName,
                     const char* sourceFile, const char* function)
{
    if (tryLock())
        return;
    const auto address = reinterpret_cast<uintptr_t>(mutex);
    DN_LOG_FROM(LogLevel::Info, sourceFile, function,
                [&]
                {
                    std::wostringstream message;
                    message << L" MU" << address << L" No try_lock " << lockName << L" Will wait for it !";
                    return message.str();
                }());
    const auto start = std::chrono::steady_clock::now();
    lock();
    const auto waited = std::chrono::steady_clock::now() - start;
    DN_LOG_FROM(LogLevel::Info, sourceFile, function,
                [&]
                {
                    std::wostringstream message;
                    message << L" MU" << address << L" " << lockName << L" lock dt "
                            << std::chrono::duration_cast<std::chrono::microseconds>(waited).count()
                            << L" us";
                    return message.str();
                }());
}
} // namespace

void lockWithWaitLog(dnMutex& mutex, const char* lockName, const char* sourceFile,
                     const char* function) NO_THREAD_SAFETY_ANALYSIS
{
    takeWithWaitLog(
        &mutex, [&mutex] { return mutex.try_lock(); }, [&mutex] { mutex.lock(); }, lockName, sourceFile,
        function);
}

void lockWithWaitLog(dnSharedMutex& mutex, const char* lockName, const char* sourceFile,
                     const char* function) NO_THREAD_SAFETY_ANALYSIS
{
    takeWithWaitLog(
        &mutex, [&mutex] { return mutex.try_lock(); }, [&mutex] { mutex.lock(); }, lockName, sourceFile,
        function);
}

void lockSharedWithWaitLog(dnSharedMutex& mutex, const char* lockName, const char* sourceFile,
                           const char* function) NO_THREAD_SAFETY_ANALYSIS
{
    takeWithWaitLog(
        &mutex, [&mutex] { return mutex.try_lock_shared(); }, [&mutex] { mutex.lock_shared(); }, lockName,
        sourceFile, function);
}
