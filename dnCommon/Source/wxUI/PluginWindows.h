#pragma once
// The windows a plug-in opens inside its host: the settings window (settings or About page) and the preset
// manager window. A host simulator that answers windows itself gets them instead, so the commands that open
// them run without a display.
#include <cstdint>

// The page the simulator is told for the preset manager window; the settings window has 1 (settings) and
// 3 (About).
constexpr int32_t kPresetWindowPage = 2;

// Runs the settings window of a host kind (`HostKind`) modally on page 1 or 3; `changed` tells whether the
// user accepted a change of the options.
void openSettingsWindow(int32_t hostKind, int32_t page, bool& changed);
// Runs the preset manager window of a preset slot modally; `changed` tells whether the preset was rewritten.
void openPresetWindow(int32_t hostKind, int slot, bool& changed);
