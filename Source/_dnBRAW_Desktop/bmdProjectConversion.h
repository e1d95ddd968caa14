#pragma once
// The second pass of the camera-maker project conversion: the camera maker's source-settings effects become
// this system's, media elements lose their infinite-duration and one-line offline-reason lines, and the
// listed components are removed from their chains.
#include "ResultStatus.h"
#include "bmdProjectValues.h"

#include <string>

// `alsoPack`, when given, receives the same lines as `outXml`.
[[nodiscard]] ResultStatus convertBMDProject(const std::wstring& inXml, const std::wstring& outXml,
                                             const ComponentDeletionMap& deletionMap,
                                             ProjectPacker* alsoPack = nullptr);
[[nodiscard]] ResultStatus convertBMDProject(XmlLineReader& in, const std::wstring& outXml,
                                             const ComponentDeletionMap& deletionMap,
                                             ProjectPacker* alsoPack = nullptr);
