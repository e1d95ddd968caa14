#pragma once
// Parameters as a user names them: by their registered name in the set the effect shows, and popup entries
// by their text.
#include "EffectHost.h"

#include <string>

namespace hostsim
{
// The parameter named `name` that the effect shows (the first of hidden twins otherwise); -1 when none.
int32_t findParam(const EffectHost& host, const EffectInstance& instance, const std::string& name);
// A popup entry by its text (1-based), else the text as a number; false when it is neither.
bool parseParamValue(const PF_ParamDef& def, const std::string& text, double& value);
} // namespace hostsim
