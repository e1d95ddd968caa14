#pragma once
// Telling the user something: Premiere Pro's return message, After Effects' report dialog, and the log.
#include "host/effect/effect_params.h"

#include <cstdint>
#include <string>

void displayMessageToTheUser(PF_Err& err, const PF_InData* in_data, PF_OutData* out_data,
                             uint32_t aegpPluginId, const std::string& message, bool isError);
void displayMessageToTheUser(PF_Err& err, const PF_InData* in_data, PF_OutData* out_data,
                             uint32_t aegpPluginId, const std::wstring& message, bool isError);
