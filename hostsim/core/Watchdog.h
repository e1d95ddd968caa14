#pragma once
// Stops the run when one call into a plug-in outlasts its limit (a Join that never returns, a dead lock):
// the hang is journalled as `entry.hang` with the journal's tail, and the handler runs (by default it prints
// the tail and ends the process, since the hung thread cannot be taken back).
#include "Journal.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace hostsim
{
class Watchdog
{
public:
    using HangHandler = std::function<void(const std::string& what)>;

    Watchdog(Journal& journal, std::chrono::milliseconds limit, HangHandler onHang = {});
    ~Watchdog();
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    class Scope
    {
    public:
        Scope(Watchdog& dog, std::string what);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        Watchdog& m_dog;
        uint64_t m_id;
    };

    // Arms the watchdog for the length of the returned scope.
    [[nodiscard]] Scope guard(std::string what) { return Scope(*this, std::move(what)); }

private:
    struct Armed
    {
        std::chrono::steady_clock::time_point deadline;
        std::string what;
    };
    uint64_t arm(std::string what);
    void disarm(uint64_t id);
    void run();

    Journal& m_journal;
    std::chrono::milliseconds m_limit;
    HangHandler m_onHang;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::map<uint64_t, Armed> m_armed;
    uint64_t m_next = 1;
    bool m_stop = false;
    std::thread m_thread;
};
} // namespace hostsim
