#pragma once
// After Effects queries of the layer the effect sits on and of its source item: the footage's path, whether
// it is missing, its comment and its frame-rate interpretation.
#include "ResultStatus.h"
#include "SuiteHandler.h"
#include "host/effect/aegp_suites.h"
#include "host/effect/effect_params.h"

#include <string>

// The layer the effect sits on; null when it cannot be had (err then holds why) or err already held an error.
AEGP_LayerH effectLayer(PF_Err& err, SuiteHandler& suites, const PF_InData* in_data);

ResultStatus AE_getSourceFilePath(PF_Err& err, std::wstring& path, const PF_InData* in_data);
bool AE_isSourceMissing(PF_Err& err, const PF_InData* in_data);
// The footage's rate interpretation: `interpreted` with the conformed rate, or the native rate.
ResultStatus AE_getFootageInterpretation(PF_Err& err, bool& interpreted, double& rate,
                                         const PF_InData* in_data);
ResultStatus AE_getSourceComment(PF_Err& err, std::u16string& comment, const PF_InData* in_data);
ResultStatus AE_setSourceComment(PF_Err& err, const std::u16string& comment, const PF_InData* in_data);
