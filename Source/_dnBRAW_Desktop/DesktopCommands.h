#pragma once
// What every desktop command shares: the process-wide decode objects, the last-resort guard and the answer
// of commands this build lacks.
#include "CommandArguments.h"

// Creates the process-wide instance (desktop mode) on the SDK beside the program and the manager on it;
// both exist afterwards whatever the result, which is the manager's init result (0 when it is usable).
uint32_t createGlobalManager();
// Waits for and drops every job, then releases the manager and the instance; safe when either is absent.
void releaseGlobalManager();

// Holds the decode objects for one command: created on entry, released on every way out, an exception
// included, so that nothing the SDK's threads still use outlives the objects declared before it.
class GlobalManagerScope
{
public:
    GlobalManagerScope() { createGlobalManager(); }
    ~GlobalManagerScope() { releaseGlobalManager(); }
    GlobalManagerScope(const GlobalManagerScope&) = delete;
    GlobalManagerScope& operator=(const GlobalManagerScope&) = delete;
};

// Whether the process-wide manager exists and brought the SDK up.
bool globalManagerUsable();

// Runs a handler so that no exception ends the process: the text is logged and written to standard error,
// the decode objects are released, and the run exits with the bad-arguments code.
int32_t runGuarded(const CommandHandler& handler, const ArgumentList& arguments);

// Logs `text` at ERR under `function` and writes it to standard error: the answer to too few arguments.
int32_t refuseArguments(const std::string& text, const char* file, const char* function);

// The window toolkit around one window mode, started when the program runs none yet and stopped after. It
// cannot start without a display, and the mode then shows nothing.
class WindowToolkitScope
{
public:
    WindowToolkitScope();
    ~WindowToolkitScope();
    WindowToolkitScope(const WindowToolkitScope&) = delete;
    WindowToolkitScope& operator=(const WindowToolkitScope&) = delete;

    bool usable() const;

private:
    bool m_started = false;
};

// Logs at ERR under `function` and writes to standard error that no window can be shown; returns
// kExitNoWindow.
int32_t refuseWithoutDisplay(const char* file, const char* function);
