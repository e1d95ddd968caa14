#pragma once
// The first pass of the camera-maker project conversion: the values of the camera maker's source-settings
// effect per clip item, written as JSON for the panel, and the components of this system's effect that
// share a chain with it, which the second pass removes.
#include "ResultStatus.h"
#include "prprojXML_Tools.h"

#include <string>

// Chain identifier to the component references to delete in it.
using ComponentDeletionMap = TextListMap;

constexpr const char* kBmdSourceEffect = "AE.ADBE BlackmagicRawPremiereSourceEffect";
constexpr const char* kOwnSourceEffect = "AE.ADBE_BRAW_Source_Settings";

[[nodiscard]] ResultStatus
getProjectItemsBRAWSourceSettings_from_BMDProject(const std::wstring& xmlPath, const std::wstring& jsonPath,
                                                  ComponentDeletionMap& deletionMap);
