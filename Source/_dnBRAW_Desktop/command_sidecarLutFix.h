#pragma once
// Rewrites the 3D LUT entry of a clip's sidecar file into the syntax the SDK reads.
#include "CommandArguments.h"

int32_t command_sidecarLutFix(const ArgumentList& arguments);
