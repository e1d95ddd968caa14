#pragma once
// The first pass of the camera-maker project conversion: the values of the camera maker's source-settings
// effect per clip item, written as JSON for the panel, and the components of this system's effect that
// share a chain with it, which the second pass removes.
#include "ResultStatus.h"
#include "prprojXML_Tools.h"

#include <functional>
#include <memory>
#include <string>

class XmlLineReader;
struct ProjectMaps;

// Chain identifier to the component references to delete in it.
using ComponentDeletionMap = TextListMap;

constexpr const char* kBmdSourceEffect = "AE.ADBE BlackmagicRawPremiereSourceEffect";
constexpr const char* kOwnSourceEffect = "AE.ADBE_BRAW_Source_Settings";

[[nodiscard]] ResultStatus
getProjectItemsBRAWSourceSettings_from_BMDProject(const std::wstring& xmlPath, const std::wstring& jsonPath,
                                                  ComponentDeletionMap& deletionMap);

// The same pass in two steps, so the scan can read the XML lines while the project is still being unpacked:
// `scan` reads every line of `in`, `progress` telling how far the project is read (0 to 1); `write` then
// relates what was found, fills `deletionMap` and writes the values file.
class BmdProjectScan
{
public:
    BmdProjectScan();
    ~BmdProjectScan();
    BmdProjectScan(const BmdProjectScan&) = delete;
    BmdProjectScan& operator=(const BmdProjectScan&) = delete;

    [[nodiscard]] ResultStatus scan(XmlLineReader& in, const std::function<float()>& progress);
    [[nodiscard]] ResultStatus write(const std::wstring& jsonPath, ComponentDeletionMap& deletionMap);

private:
    std::unique_ptr<ProjectMaps> m_maps;
};
