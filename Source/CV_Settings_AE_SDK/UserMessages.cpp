/*
 * Routes a message for the user to the host running the effect. In Premiere Pro the message is
 * logged and copied, prefixed, into out_data's return message, and errors also set the
 * display-error flag. In After Effects it is logged and passed to the AEGP utility suite's report
 * call. Any other host gets nothing. The wide overload converts and forwards, and showException
 * turns the exception being handled into an error message.
 */
#include "UserMessages.h"

#include "EffectUtilsLog.h"
#include "HostApplication.h"
#include "StringUtils.h"
#include "SuiteHandler.h"
#include "dnLogging.h"
#include "host/effect/aegp_suites.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr const char* kSourceFile = kEffectUtilsSourceFile;
} // namespace

void displayMessageToTheUser(PF_Err& err, const PF_InData* in_data, PF_OutData* out_data,
                             uint32_t aegpPluginId, const std::string& message, bool isError)
{
    const HostApp host = hostAppOf(in_data);
    if (host == HostApps::PremierePro)
    {
        const LogLevel level = isError ? LogLevel::Err : LogLevel::Warn;
        if (isLogLevelEnabled(level))
            logMessage(L"Message to the user : " + stringToWString(message), level, kSourceFile,
                       "displayMessageToTheUser");
        // Without out_data (the settings launcher may run without one) the log is all the user gets.
        if (out_data == nullptr)
            return;
        const std::string shown = "BRAW - " + message;
        // Leaves room for the terminator: a text longer than PF_MAX_RETURN_MSG - 1 bytes keeps
        // only that many, with the NUL written right after them.
        const size_t length = std::min(shown.size(), PF_MAX_RETURN_MSG - 1);
        std::memcpy(out_data->return_msg, shown.data(), length);
        out_data->return_msg[length] = '\0';
        if (isError)
            out_data->out_flags |= PF_OutFlag_DISPLAY_ERROR_MESSAGE;
    }
    else if (host == HostApps::AfterEffects)
    {
        DN_LOG_FROM(LogLevel::Warn, kSourceFile, "displayMessageToTheUser",
                    L"Message to the user : " + stringToWString(message));
        SuiteHandler suites(in_data->pica_basicP);
        // The report runs only while err is still PF_Err_NONE, so an earlier error code is kept;
        // otherwise the report's own result becomes err.
        if (err == PF_Err_NONE)
        {
            const auto& utility =
                suites.get<AEGP_UtilitySuite7>(kAEGPUtilitySuite, kAEGPUtilitySuiteVersion7);
            err = utility.AEGP_ReportInfo(aegpPluginId, message.c_str());
        }
    }
}

void displayMessageToTheUser(PF_Err& err, const PF_InData* in_data, PF_OutData* out_data,
                             uint32_t aegpPluginId, const std::wstring& message, bool isError)
{
    displayMessageToTheUser(err, in_data, out_data, aegpPluginId, wstringToString(message), isError);
}

void showException(PF_Err& err, PF_InData* in_data, PF_OutData* out_data, const char* handler)
{
    try
    {
        // A bare rethrow needs an exception in flight, so this works only from inside a catch
        // block; called anywhere else, std::terminate ends the program.
        throw;
    }
    catch (const std::exception& e)
    {
        displayMessageToTheUser(err, in_data, out_data, 0, std::string(e.what()), true);
    }
    catch (...)
    {
        // Exceptions not derived from std::exception carry no text, so only the handler's name can
        // be reported.
        displayMessageToTheUser(err, in_data, out_data, 0,
                                std::string("Unknown Error happened in ") + handler, true);
    }
}
