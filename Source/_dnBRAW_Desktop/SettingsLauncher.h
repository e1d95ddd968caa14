#pragma once
// The settings and About window of the product, opened by the desktop program on its own (no argument) or for
// the panel ("-fromPProPanel"), with the installation check running beside it when logging is at INFO.
#include "CommandArguments.h"

// Shows the window modally and returns 0 however it is closed; the installation check has ended by then.
// Without a display nothing is shown: kExitNoWindow, with the reason on standard error.
int32_t launchSettingsWindow(bool fromPanel);
// The body of the installation-check thread: logs the diagnostic's trace at the level of its verdict.
void checkInstallFolder();
