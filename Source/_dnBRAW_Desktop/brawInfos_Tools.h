#pragma once
// The clip information document the panel shows for each `.braw` clip of a project.
#include "JsonFile.h"
#include "SourceSettingsInitData.h"

// Adds the members of one clip object from "filepath" on, from the clip's source-settings record.
void fillJsonWithClipInfos(const SourceSettingsInitData& initData, JsonFile& json, rapidjson::Value& object);
