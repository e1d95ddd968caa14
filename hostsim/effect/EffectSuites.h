#pragma once
// The PF and AEGP suite tables of the effect host. Every slot is a function of its own that finds the active
// effect host.
#include "SuiteRegistry.h"

namespace hostsim
{
// The PF suites every effect host offers, plus Premiere Pro's (Utility, Source Settings) or After Effects'
// (AEGP).
void registerEffectSuites(SuiteRegistry& suites, bool premiere);
} // namespace hostsim
