#pragma once
// Which host runs the effect, and which release of it.
#include "VersionInfo.h"
#include "host/effect/effect_params.h"

#include <cstdint>

// "PrMr" Premiere Pro, "FXTC" After Effects, anything else unknown.
HostApp hostAppOf(const PF_InData* in_data);
// The kind the settings window is opened with: 2 Premiere Pro, 1 After Effects, 0 unknown.
int32_t hostKindOf(HostApp host);

// The After Effects release of the effect API version in in_data; {255, major, minor, 0} when newer than
// every known one, all zero when unknown.
VersionInfo getHostVersionFromApiVersion(const PF_InData* in_data);
