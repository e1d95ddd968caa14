#pragma once
// Helpers of the sequence-data handlers that the effects' own handlers share.
#include "EffectFramework.h"

#include <string>

// A stored camera name may come unterminated from a project file: read at most its 64 bytes.
std::string boundedCameraName(const char (&field)[64]);
// The clip's constant lists of `cameraName`, rebuilt into `record` without the importer.
ResultStatus rebuildConstants(SourceSettingsInitData& record, const std::string& cameraName);
// Premiere Pro: the clip's description from the importer, through the host, into `*record`. A host that
// refuses the suite makes it throw the integer 13, after telling the user when `out_data` is given.
void askImporterForDescription(SourceSettingsInitData** record, PF_InData* in_data, PF_OutData* out_data);
