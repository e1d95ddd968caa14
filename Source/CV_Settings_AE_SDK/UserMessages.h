#pragma once
// Telling the user something: Premiere Pro's return message, After Effects' report dialog, and the log; and
// what a command handler's catch-all tells of an error it caught.
#include "host/effect/effect_params.h"

#include <cstdint>
#include <string>

void displayMessageToTheUser(PF_Err& err, const PF_InData* in_data, PF_OutData* out_data,
                             uint32_t aegpPluginId, const std::string& message, bool isError);
void displayMessageToTheUser(PF_Err& err, const PF_InData* in_data, PF_OutData* out_data,
                             uint32_t aegpPluginId, const std::wstring& message, bool isError);
// The one catch-all of a command handler, called from its `catch (...)`: tells the user what was thrown
// (its text, or that `handler` failed) and sets `err`.
void showException(PF_Err& err, PF_InData* in_data, PF_OutData* out_data, const char* handler);
