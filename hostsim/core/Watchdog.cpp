/*
 * Runs one background thread that watches armed calls. Each Scope arms an entry with a deadline of
 * now plus the limit and disarms it when the scope ends. The thread sleeps until the earliest
 * deadline, or until a new arm wakes it, and then looks again. An entry still armed at its
 * deadline is removed and journalled as `entry.hang`. It is then passed to the hang handler with
 * the lock released, so the handler may block or end the process without holding up arm and
 * disarm.
 */
#include "Watchdog.h"

#include <cstdio>
#include <cstdlib>

namespace hostsim
{
Watchdog::Watchdog(Journal& journal, std::chrono::milliseconds limit, HangHandler onHang)
    : m_journal(journal), m_limit(limit), m_onHang(std::move(onHang))
{
    // Without a given handler, a hang prints the journal's last 40 lines and ends the process with
    // _Exit. _Exit skips destructors and atexit handlers, so nothing waits on the hung thread.
    if (!m_onHang)
        m_onHang = [this](const std::string&)
        {
            for (const auto& line : m_journal.tail(40))
                std::fprintf(stderr, "%s\n", line.c_str());
            std::fflush(stderr);
            std::_Exit(1);
        };
    m_thread = std::thread([this] { run(); });
}

Watchdog::~Watchdog()
{
    {
        std::lock_guard lock(m_mutex);
        // Set under the lock so run() cannot miss it between testing m_stop and going to sleep.
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

Watchdog::Scope::Scope(Watchdog& dog, std::string what) : m_dog(dog), m_id(dog.arm(std::move(what))) {}

Watchdog::Scope::~Scope()
{
    m_dog.disarm(m_id);
}

uint64_t Watchdog::arm(std::string what)
{
    std::lock_guard lock(m_mutex);
    const uint64_t id = m_next++;
    // Every entry gets the same limit, measured on the steady clock so wall-clock changes do not
    // move deadlines.
    m_armed[id] = {std::chrono::steady_clock::now() + m_limit, std::move(what)};
    m_wake.notify_all();
    return id;
}

void Watchdog::disarm(uint64_t id)
{
    std::lock_guard lock(m_mutex);
    m_armed.erase(id);
}

void Watchdog::run()
{
    std::unique_lock lock(m_mutex);
    while (!m_stop)
    {
        if (m_armed.empty())
        {
            m_wake.wait(lock);
            continue;
        }
        auto first = m_armed.begin();
        for (auto it = m_armed.begin(); it != m_armed.end(); ++it)
            if (it->second.deadline < first->second.deadline)
                first = it;
        const auto deadline = first->second.deadline;
        if (std::chrono::steady_clock::now() < deadline)
        {
            m_wake.wait_until(lock, deadline);
            continue;
        }
        const std::string what = first->second.what;
        m_armed.erase(first);
        // The lock is dropped for the journal and the handler, so other threads can still arm and
        // disarm while a hang is handled.
        lock.unlock();
        m_journal.violation("entry.hang", what + " outlasted " + std::to_string(m_limit.count()) + " ms");
        m_onHang(what);
        lock.lock();
    }
}
} // namespace hostsim
