#pragma once
// "-trim in out first end": writes a new clip holding frames first to end (end excluded) of the input clip,
// printing the SDK's progress for the panel.
#include "CommandArguments.h"

int32_t command_trim(const ArgumentList& arguments);
// One progress line for the panel: <<{"progress": 12.5}>>, flushed at once. Returns 1.
int printTrimProgress(float percent);
