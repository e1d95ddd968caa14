#pragma once
// The clip's audio: its format for the clip information, and its samples for ImportAudio7.
#include "PrivateData.h"
#include "ResultStatus.h"
#include "host/importer/importer_records.h"

class dnBRAW_Clip;

[[nodiscard]] ResultStatus GetInfoAudio(dnBRAW_Clip* clip, BRAWI_PrivateData* data, imFileInfoRec8* fileInfo);
