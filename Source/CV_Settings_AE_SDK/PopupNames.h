#pragma once
// A popup's entries text fitted to the buffer the host keeps, and written into it.
#include "host/effect/effect_params.h"

#include <cstddef>
#include <cstdint>
#include <list>
#include <string>

// Rewrites a popup's entries in the host's buffer. A text longer than the one the popup was registered
// with is cut at the last entry that fits, so the host's buffer is never overrun.
void changePopupNames(PF_Err& err, const PF_InData* in_data, PF_ParamDef* params[], uint32_t aegpPluginId,
                      int32_t index, uint16_t count, const std::string& names);
void changePopupNames(PF_Err& err, const PF_InData* in_data, PF_ParamDef* params[], uint32_t aegpPluginId,
                      int32_t index, const std::list<std::wstring>& entries);
// The longest text that fits a host buffer of `capacity` bytes (terminator excluded), cut at an entry.
std::string fitPopupNames(const std::string& names, size_t capacity);
