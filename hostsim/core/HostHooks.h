#pragma once
// The `hostsim_hooks` record the simulator exports to the plug-ins it loads (the executable must export the
// symbol: link it with -Wl,--export-dynamic-symbol=hostsim_hooks). A scope fills it for the length of a run.
#include "Journal.h"
#include "host/common/host_hooks.h"

#include <functional>
#include <string>

namespace hostsim
{
class HostHooksScope
{
public:
    // Answers a window the plug-in would open: returns the window's result and sets *changed.
    using ModalWindow = std::function<int32_t(int32_t hostKind, int32_t page, uint8_t* changed)>;

    HostHooksScope(Journal& journal, std::string hostExecutableVersion, std::string systemRoot);
    ~HostHooksScope();
    HostHooksScope(const HostHooksScope&) = delete;
    HostHooksScope& operator=(const HostHooksScope&) = delete;

    // By default a window closes unchanged.
    void setModalWindow(ModalWindow window) { m_window = std::move(window); }
    // Withdraws the stand-in: the plug-in opens its real windows, on the display the process has.
    void showRealWindows();
    int windowCount() const { return m_windows; }

private:
    static int32_t modalWindowThunk(void* ctx, int32_t hostKind, int32_t page, uint8_t* changed);

    Journal& m_journal;
    std::string m_version;
    std::string m_root;
    ModalWindow m_window;
    int m_windows = 0;
};
} // namespace hostsim
