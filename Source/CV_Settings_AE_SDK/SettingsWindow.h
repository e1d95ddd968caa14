#pragma once
// The settings and About window the effects open from their settings button, ABOUT and DO_DIALOG.
#include <cstdint>

// Runs the window modally; `changed` tells whether the user accepted a change of the options.
// Pages: 1 settings, 3 About; 2 the preset window (ours).
constexpr int32_t kPresetWindowPage = 2;

void openSettingsWindow(int32_t hostKind, int32_t page, bool& changed);
