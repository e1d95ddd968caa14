#include "command_sidecarLutFix.h"

#include "DesktopCommands.h"
#include "LutUtility.h"

int32_t command_sidecarLutFix(const ArgumentList& arguments)
{
    if (arguments.size() < 2)
        return refuseArguments("Impossible to call command_sidecarLutFix with less than 2 parameters",
                               __FILE__, "command_sidecarLutFix");
    return updateSidecarWithGoodLUTSyntax(arguments[1]).failed ? kExitWorkFailed : kExitSuccess;
}
