#pragma once
// Relinking a project's media in two runs: list the media paths of a project, then rewrite the project with
// old/new path pairs. The two runs share the unpacked project in the Cache folder.
#include "CommandArguments.h"

int32_t command_convertPrprojToXML_and_getAllMediaPath(const ArgumentList& arguments);
int32_t command_replaceAllMediaPathInXml_andConvertToPrproj(const ArgumentList& arguments);
