#include "EntryThreads.h"

#include "LoadedModule.h"

#include <execinfo.h>
#include <optional>

namespace hostsim
{
namespace
{
constexpr int kStackDepth = 128;
} // namespace

EntryThreads::EntryThreads(Journal& journal) : m_journal(journal), m_main(std::this_thread::get_id()) {}

void EntryThreads::check(const std::string& what, EntryThread expected) const
{
    if (onMainThread())
        return;
    if (onPluginThread())
        m_journal.violation("thread.plugin_thread", what + " arrived on a thread a plug-in started");
    else if (expected == EntryThread::Main)
        m_journal.violation("thread.not_main", what + " arrived on a host thread other than the main one");
}

bool onPluginThread()
{
    // A host thread inside a plug-in call may reach back into the host, and from there into another
    // plug-in (the source-settings bridge): that nesting is the host's own doing.
    if (inPluginCall())
        return false;
    // Who started a thread never changes, so its stack is walked once.
    thread_local std::optional<bool> t_pluginThread;
    if (!t_pluginThread)
    {
        void* frames[kStackDepth];
        const int depth = backtrace(frames, kStackDepth);
        t_pluginThread = false;
        for (int i = 0; i < depth && !*t_pluginThread; ++i)
            t_pluginThread = LoadedModule::holds(frames[i]);
    }
    return *t_pluginThread;
}
} // namespace hostsim
