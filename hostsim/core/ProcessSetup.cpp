/*
 * Parses the faults first, since the suite refusals are read from them, then makes the watchdog
 * and the hooks scope.
 */
#include "ProcessSetup.h"

#include <cstdlib>

namespace hostsim
{
ProcessServices setUpProcess(const ProcessOptions& options, Faults& faults, SuiteRegistry& suites,
                             Journal& journal)
{
    for (const auto& text : options.faults)
    {
        std::string error;
        // A malformed fault is journalled and skipped; the rest still apply.
        if (!faults.add(text, error))
            journal.violation("hostsim.bad_fault", error);
    }
    for (const auto& rule : faults.rules("suite.refuse"))
        suites.refuse(rule.param("name"), int32_t(std::strtol(rule.param("version").c_str(), nullptr, 10)));
    if (faults.has("suite.refuse_all"))
        suites.refuseAll();
    ProcessServices services;
    services.watchdog = std::make_unique<Watchdog>(journal, options.watchdog);
    // The scope lives on the heap because the hooks record holds its address, which must survive
    // moving services out.
    services.hooks =
        std::make_unique<HostHooksScope>(journal, options.hostExecutableVersion, options.systemRoot.string());
    return services;
}

void reportUnusedFaults(const Faults& faults, Journal& journal)
{
    for (const auto& target : faults.unusedTargets())
        journal.violation("hostsim.bad_fault", "fault '" + target +
                                                   "' was never looked at: no such fault, "
                                                   "or the run never reached it");
}
} // namespace hostsim
