#pragma once
// The PF and AEGP suite tables of the effect host. Every function is a separate thunk that finds the
// active effect host, so the basic suite sees the calling module in its return address.
#include "SuiteRegistry.h"

namespace hostsim
{
// The PF suites every effect host offers, plus Premiere Pro's (Utility, Source Settings) or After Effects'
// (AEGP).
void registerEffectSuites(SuiteRegistry& suites, bool premiere);
} // namespace hostsim
