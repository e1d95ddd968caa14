#pragma once
// The project file commands: unpack a project into its XML text, pack an XML text into a project, and the
// time-shift fix that rewrites a project without the infinite-duration marks of its media.
#include "CommandArguments.h"

int32_t command_convertPrprojToXML(const ArgumentList& arguments);
int32_t command_convertXMLToPrproj(const ArgumentList& arguments);
int32_t command_preventShiftIssueForPrProj(const ArgumentList& arguments);
