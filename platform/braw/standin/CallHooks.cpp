#include "braw/standin/CallHooks.h"

#include <atomic>
#include <mutex>

namespace corvanta::braw
{
namespace
{
std::mutex g_mutex;
std::atomic<bool> g_armed{false};
std::string g_call;
ClipCallHook g_hook = nullptr;
void* g_context = nullptr;
} // namespace

void armClipCallHook(std::string call, ClipCallHook hook, void* context)
{
    std::lock_guard lock(g_mutex);
    g_call = std::move(call);
    g_hook = hook;
    g_context = context;
    g_armed = hook != nullptr;
}

void runClipCallHook(std::string_view call)
{
    // Every call of every clip passes here: without an armed hook it costs one load.
    if (!g_armed.load())
    {
        return;
    }
    ClipCallHook hook = nullptr;
    void* context = nullptr;
    {
        std::lock_guard lock(g_mutex);
        if (g_hook == nullptr || g_call != call)
        {
            return;
        }
        hook = g_hook;
        context = g_context;
        g_hook = nullptr;
        g_armed = false;
    }
    // Run outside the lock: the hook may call into the stand-in from another thread and wait for it.
    hook(context);
}
} // namespace corvanta::braw
