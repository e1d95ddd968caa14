/*
 * Opens the plug-in's settings and preset manager windows, first letting a host simulator answer
 * in their place; changed starts false and only the simulator or the window sets it.
 */
#include "PluginWindows.h"

#include "PresetManagerPopup.h"
#include "cvHostPopup.h"
#include "os/System.h"

namespace
{
// True when a host simulator answered the window in place of the toolkit.
bool answeredByHost(int32_t hostKind, int32_t page, bool& changed)
{
    // An empty optional means the simulator does not answer, and the real window opens.
    const std::optional<bool> answer = corvanta::os::simulatedWindowAnswer(hostKind, page);
    if (!answer)
        return false;
    changed = *answer;
    return true;
}
} // namespace

void openSettingsWindow(int32_t hostKind, int32_t page, bool& changed)
{
    changed = false;
    if (answeredByHost(hostKind, page, changed))
        return;
    openSettingsPopup(static_cast<HostKind>(hostKind), page, changed);
}

void openPresetWindow(int32_t hostKind, int slot, bool& changed)
{
    changed = false;
    if (answeredByHost(hostKind, kPresetWindowPage, changed))
        return;
    CV_Presets_Manager::openPopup(slot, changed);
}
