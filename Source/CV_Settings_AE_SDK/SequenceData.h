#pragma once
// Helpers of the sequence-data handlers that the effects' own handlers share.
#include "EffectFramework.h"

#include <string>

// A stored camera name may come unterminated from a project file: read at most its 64 bytes.
std::string boundedCameraName(const char (&field)[64]);
// The clip's constant lists of `cameraName`, rebuilt into `record` without the importer.
ResultStatus rebuildConstants(SourceSettingsInitData& record, const std::string& cameraName);
