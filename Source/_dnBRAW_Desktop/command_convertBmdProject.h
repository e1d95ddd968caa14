#pragma once
// Converts a project that uses the camera maker's source-settings effect into one that uses this system's,
// leaving the camera maker's values in a JSON file of the Cache folder for the panel.
#include "CommandArguments.h"

int32_t command_convertBmdProject(const ArgumentList& arguments);
