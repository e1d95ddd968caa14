#pragma once
// Which threads a host sends each plug-in entry on. The thread that made the host is its main thread: it
// loads the plug-ins and sends every set-up, file, parameter and project entry. Frames, audio and renders
// may also come from threads the host starts for them. No entry ever arrives on a thread a plug-in started:
// a plug-in thread that reaches a host function which calls back into a plug-in runs that plug-in outside
// every order the host keeps.
#include "Journal.h"

#include <string>
#include <thread>

namespace hostsim
{
enum class EntryThread
{
    Main,    // the host's main thread only
    AnyHost, // the main thread or a thread the host started (readers, renders)
};

class EntryThreads
{
public:
    // The calling thread is the host's main thread.
    explicit EntryThreads(Journal& journal);

    // Journals `thread.plugin_thread` when `what` arrives on a thread a plug-in started, and
    // `thread.not_main` when an entry of the main thread arrives on another host thread.
    void check(const std::string& what, EntryThread expected) const;
    bool onMainThread() const { return std::this_thread::get_id() == m_main; }

private:
    Journal& m_journal;
    std::thread::id m_main;
};

// True when the calling thread was started by a loaded plug-in: no host call into a plug-in is under way on
// it, yet plug-in code lies below on its stack.
bool onPluginThread();
} // namespace hostsim
