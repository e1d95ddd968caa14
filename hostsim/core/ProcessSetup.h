#pragma once
// What every simulated host process is made with, whichever plug-ins it loads, and the set-up all of them
// share: the faults, the suites those faults refuse, the watchdog and the hooks record.
#include "Faults.h"
#include "HostHooks.h"
#include "Journal.h"
#include "SuiteRegistry.h"
#include "Watchdog.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace hostsim
{
struct ProcessOptions
{
    std::filesystem::path pluginFolder;
    std::vector<std::string> faults;   // `TARGET[,key=value]...` each
    std::filesystem::path systemRoot;  // exported through the hooks; empty leaves the plug-in's default
    std::string hostExecutableVersion; // exported through the hooks
    std::chrono::milliseconds watchdog{60'000};
};

// The services a process keeps from its start to its end.
struct ProcessServices
{
    std::unique_ptr<Watchdog> watchdog;
    std::unique_ptr<HostHooksScope> hooks;
};

// Reads the faults into `faults` and refuses the suites they name (`suite.refuse,name=N,version=V`,
// `suite.refuse_all`), then starts the watchdog and fills the hooks record. A malformed fault is the
// violation `hostsim.bad_fault`: a mistyped fault must not silently run a clean test.
ProcessServices setUpProcess(const ProcessOptions& options, Faults& faults, SuiteRegistry& suites,
                             Journal& journal);

// At the end of a run: a fault whose target the host never looked at is the violation `hostsim.bad_fault`,
// since the test it was given to ran without it.
void reportUnusedFaults(const Faults& faults, Journal& journal);
} // namespace hostsim
