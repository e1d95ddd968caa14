/*
 * The command that rewrites the LUT entry of the sidecar named in argument 1 and maps the outcome
 * to an exit code: success, or kExitWorkFailed with the failure message passed to refuse.
 */
#include "command_sidecarLutFix.h"

#include "DesktopCommands.h"
#include "LutUtility.h"
#include "ProjectCommandSupport.h"

int32_t command_sidecarLutFix(const ArgumentList& arguments)
{
    constexpr const char* kFunction = "command_sidecarLutFix";
    if (arguments.size() < 2)
        return refuseArguments("Impossible to call command_sidecarLutFix with less than 2 parameters",
                               __FILE__, kFunction);
    // The panel shows the reason of a refusal.
    const ResultStatus status = updateSidecarWithGoodLUTSyntax(arguments[1]);
    return status.failed ? refuse(status.message, __FILE__, kFunction, kExitWorkFailed) : kExitSuccess;
}
