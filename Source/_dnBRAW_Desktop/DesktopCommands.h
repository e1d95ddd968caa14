#pragma once
// What every desktop command shares: the last-resort guard and the answer of commands this build lacks.
#include "commandLineManager.h"

// Runs a handler so that no exception ends the process: the text is logged and written to standard error,
// the decode objects are released, and the run exits with the bad-arguments code.
int32_t runGuarded(const CommandHandler& handler, const ArgumentList& arguments);

// A switch whose command this build does not carry answers on standard error with exit code 2.
CommandHandler notAvailableInThisBuild();
int32_t launchSettingsWindowUnavailable();
