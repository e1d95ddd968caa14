#include "Mutex.h"

#include "dnLogging.h"

#include <chrono>
#include <cstdint>
#include <sstream>

void lockWithWaitLog(dnMutex& mutex, const char* lockName, const char* sourceFile, const char* function)
{
    if (mutex.try_lock())
        return;
    const auto address = reinterpret_cast<uintptr_t>(&mutex);
    if (isLogLevelEnabled(LogLevel::Info))
    {
        std::wostringstream message;
        message << L" MU" << address << L" No try_lock " << lockName << L" Will wait for it !";
        logMessage(message.str(), LogLevel::Info, sourceFile, function);
    }
    const auto start = std::chrono::steady_clock::now();
    mutex.lock();
    const auto waited = std::chrono::steady_clock::now() - start;
    if (isLogLevelEnabled(LogLevel::Info))
    {
        std::wostringstream message;
        message << L" MU" << address << L" " << lockName << L" lock dt "
                << std::chrono::duration_cast<std::chrono::microseconds>(waited).count() << L" us";
        logMessage(message.str(), LogLevel::Info, sourceFile, function);
    }
}
