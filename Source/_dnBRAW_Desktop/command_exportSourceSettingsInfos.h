#pragma once
// "-getSourceSettingsInfos" and "-generateJsonInfosFromBRAWPath": the clip information document of pairs of
// a clip path and a Premiere node id, printed framed on standard output or saved into the Cache folder.
#include "CommandArguments.h"

#include <string>

int32_t exportSourceSettingsInfos(const ArgumentList& arguments, bool toFile);
// The Cache folder's "brawInfos.corvanta", or empty when the folder cannot be had.
std::wstring getJsonPathToExport();
