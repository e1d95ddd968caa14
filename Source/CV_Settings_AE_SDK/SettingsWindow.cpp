/*
 * Opens the settings window through the host hooks' modal window when the build provides one;
 * otherwise it only logs a warning.
 */
#include "SettingsWindow.h"

#include "dnLogging.h"
#include "os/System.h"

void openSettingsWindow(int32_t hostKind, int32_t page, bool& changed)
{
    changed = false;
    const corvanta::os::HostHooks* hooks = corvanta::os::hostHooks();
    if (hooks != nullptr && hooks->modalWindow != nullptr)
    {
        uint8_t accepted = 0;
        // A nonzero return from the window leaves `changed` false, whatever it set.
        if (hooks->modalWindow(hooks->ctx, hostKind, page, &accepted) == 0)
            changed = accepted != 0;
        return;
    }
    DN_LOG(LogLevel::Warn, "openSettingsWindow", L"The settings window is not available in this build");
}
