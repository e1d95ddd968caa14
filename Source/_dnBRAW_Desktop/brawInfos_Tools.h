#pragma once
// The clip information document the panel shows for each `.braw` clip of a project.
#include "JsonFile.h"
#include "ResultStatus.h"
#include "SourceSettingsInitData.h"

#include <cstdint>
#include <string>
#include <vector>

// Adds one clip object per pair of clip path and Premiere node id to `root`, keyed by the node id. A clip
// that cannot be registered or described is left out and the others still come; the status is then the last
// such failure. Needs the process-wide manager, usable. `nodeIds` has at least as many entries as `paths`.
ResultStatus createJsonWithBRAWInfos(JsonFile& json, rapidjson::Value& root,
                                     const std::vector<std::wstring>& paths,
                                     const std::vector<std::wstring>& nodeIds);

// Fills the empty `object` with the node id, the metadata gathered while the clip's record is first built in
// this run (an empty object afterwards) and the clip's information; nothing is added on failure.
ResultStatus fillJsonObjectWithBRAWInfos(JsonFile& json, rapidjson::Value& object, uint64_t clipID,
                                         const std::wstring& nodeId);

// Adds the members of one clip object from "filepath" on, from the clip's source-settings record.
void fillJsonWithClipInfos(const SourceSettingsInitData& initData, JsonFile& json, rapidjson::Value& object);
