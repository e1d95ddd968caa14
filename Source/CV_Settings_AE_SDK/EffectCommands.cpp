/*
 * Routes every host command of a settings effect to its handler and runs the module-wide set-up
 * and tear-down. effectMain logs each command, dispatches it, and turns any exception into an
 * error code so none reaches the host; commands only one effect answers go through the
 * EffectHandlers function pointers, and a null pointer answers with no error. GlobalSetup
 * allocates the global handle, registers with After Effects, moves older option and preset files,
 * lets the module accept or refuse the host, then loads options, logging, presets and the
 * process-wide manager, which GlobalSetDown releases. SequenceFlatten writes a flat copy of the
 * model into a new handle, and a shared flag lets only one settings window open at a time.
 */
#include "CV_Presets_Manager.h"
#include "DataHandles.h"
#include "EffectFramework.h"
#include "EffectParams.h"
#include "EffectUtilsLog.h"
#include "FlatEffectDataLoading.h"
#include "HostApplication.h"
#include "IniOptions.h"
#include "Instance.h"
#include "Manager.h"
#include "PluginWindows.h"
#include "ProductInfo.h"
#include "RecordText.h"
#include "SharedPrefs.h"
#include "SourceRecheck.h"
#include "StringUtils.h"
#include "SuiteHandler.h"
#include "UserMessages.h"
#include "cvUtils.h"
#include "dnLogging.h"
#include "host/effect/aegp_suites.h"
#include "host/effect/pf_suites.h"
#include "os/System.h"

#include <array>
#include <cstring>
#include <stdexcept>

// Shared by every effect instance in the process. LaunchSettingsPopup claims it with exchange and
// clears it on leaving, and GlobalSetup resets it.
std::atomic<bool> isSettingsPopupOpen{false};

namespace
{
constexpr const char* kSourceFile = "CV_Settings_AE_SDK";

// Indexed by the PF_Cmd value, so the order must follow the host's command enumeration. effectMain
// rejects any command past PF_Cmd_GPU_DEVICE_SETDOWN before this table is read.
constexpr std::array<const char*, PF_Cmd_NUM_CMDS> kCommandNames = {
    "PF_Cmd_ABOUT",
    "PF_Cmd_GLOBAL_SETUP",
    "PF_Cmd_UNUSED_0",
    "PF_Cmd_GLOBAL_SETDOWN",
    "PF_Cmd_PARAMS_SETUP",
    "PF_Cmd_SEQUENCE_SETUP",
    "PF_Cmd_SEQUENCE_RESETUP",
    "PF_Cmd_SEQUENCE_FLATTEN",
    "PF_Cmd_SEQUENCE_SETDOWN",
    "PF_Cmd_DO_DIALOG",
    "PF_Cmd_FRAME_SETUP",
    "PF_Cmd_RENDER",
    "PF_Cmd_FRAME_SETDOWN",
    "PF_Cmd_USER_CHANGED_PARAM",
    "PF_Cmd_UPDATE_PARAMS_UI",
    "PF_Cmd_EVENT",
    "PF_Cmd_GET_EXTERNAL_DEPENDENCIES",
    "PF_Cmd_COMPLETELY_GENERAL",
    "PF_Cmd_QUERY_DYNAMIC_FLAGS",
    "PF_Cmd_AUDIO_RENDER",
    "PF_Cmd_AUDIO_SETUP",
    "PF_Cmd_AUDIO_SETDOWN",
    "PF_Cmd_ARBITRARY_CALLBACK",
    "PF_Cmd_SMART_PRE_RENDER",
    "PF_Cmd_SMART_RENDER",
    "PF_Cmd_RESERVED1",
    "PF_Cmd_RESERVED2",
    "PF_Cmd_RESERVED3",
    "PF_Cmd_GET_FLATTENED_SEQUENCE_DATA",
    "PF_Cmd_TRANSLATE_PARAMS_TO_PREFS",
    "PF_Cmd_RESERVED4",
    "PF_Cmd_SMART_RENDER_GPU",
    "PF_Cmd_GPU_DEVICE_SETUP",
    "PF_Cmd_GPU_DEVICE_SETDOWN",
};

std::string commandLogText(const EffectHandlers& handlers, PF_Cmd cmd)
{
    // Resetup is logged with the module's own text, which tells the two effects apart; every other
    // command is logged by its name from the table.
    if (cmd == PF_Cmd_SEQUENCE_RESETUP)
        return handlers.resetupLogText;
    return kCommandNames[size_t(cmd)];
}

// A module's handler, or no error when the module has none.
template <typename Handler, typename... Arguments> PF_Err call(Handler handler, Arguments... arguments)
{
    return handler != nullptr ? handler(arguments...) : PF_Err_NONE;
}

PF_Err dispatch(const EffectHandlers& handlers, PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data,
                PF_ParamDef* params[], PF_LayerDef* output, void* extra, PF_Err& err)
{
    switch (cmd)
    {
    case PF_Cmd_ABOUT:
        // ABOUT and DO_DIALOG open the same settings window; only ABOUT opens it on the About
        // page.
        return LaunchSettingsPopup_AfterGettingSequenceData(&err, in_data, out_data, true);
    case PF_Cmd_DO_DIALOG:
        return LaunchSettingsPopup_AfterGettingSequenceData(&err, in_data, out_data, false);
    case PF_Cmd_GLOBAL_SETUP:
        return GlobalSetup(handlers, in_data, out_data);
    case PF_Cmd_GLOBAL_SETDOWN:
        return GlobalSetDown(in_data);
    case PF_Cmd_PARAMS_SETUP:
        return ParamsSetup(in_data, out_data);
    case PF_Cmd_SEQUENCE_SETUP:
        return SequenceSetup(handlers, in_data, out_data);
    case PF_Cmd_SEQUENCE_RESETUP:
        return SequenceReSetup(handlers, in_data, out_data);
    case PF_Cmd_SEQUENCE_FLATTEN:
        // SEQUENCE_FLATTEN replaces the sequence data and disposes the old handle, while
        // GET_FLATTENED_SEQUENCE_DATA hands back a flat copy and keeps the old handle.
        return SequenceFlatten(in_data, out_data, params, true);
    case PF_Cmd_GET_FLATTENED_SEQUENCE_DATA:
        return SequenceFlatten(in_data, out_data, params, false);
    case PF_Cmd_SEQUENCE_SETDOWN:
        return SequenceSetdown(in_data, out_data);
    case PF_Cmd_USER_CHANGED_PARAM:
        return UserChangedParam(in_data, out_data, params,
                                static_cast<const PF_UserChangedParamExtra*>(extra));
    case PF_Cmd_UPDATE_PARAMS_UI:
        return UpdateParameterUI(in_data, out_data, params);
    case PF_Cmd_RENDER:
        return call(handlers.render, in_data, out_data, params, output);
    case PF_Cmd_SMART_PRE_RENDER:
        return call(handlers.smartPreRender, in_data, static_cast<PF_PreRenderExtra*>(extra));
    case PF_Cmd_SMART_RENDER:
    // Both smart render commands go to one handler, and the flag tells it whether the GPU command
    // was sent.
    case PF_Cmd_SMART_RENDER_GPU:
        return call(handlers.smartRender, in_data, out_data, static_cast<PF_SmartRenderExtra*>(extra),
                    cmd == PF_Cmd_SMART_RENDER_GPU);
    case PF_Cmd_GPU_DEVICE_SETUP:
        return call(handlers.gpuDeviceSetup, in_data, out_data, static_cast<PF_GPUDeviceSetupExtra*>(extra));
    case PF_Cmd_GPU_DEVICE_SETDOWN:
        return call(handlers.gpuDeviceSetdown, in_data, static_cast<PF_GPUDeviceSetdownExtra*>(extra));
    case PF_Cmd_TRANSLATE_PARAMS_TO_PREFS:
        return call(handlers.translateParamsToPrefs, in_data, out_data, params,
                    static_cast<PF_TranslateParamsToPrefsExtra*>(extra));
    // Commands with no case here, such as events and audio, are answered with no error.
    default:
        return PF_Err_NONE;
    }
}

// A module without GPU rendering answers the GPU commands without a log line.
bool silentCommand(const EffectHandlers& handlers, PF_Cmd cmd)
{
    // A module that has a GPU device set-up handler gets these commands logged like any other.
    return handlers.gpuDeviceSetup == nullptr &&
           (cmd == PF_Cmd_SMART_RENDER_GPU || cmd == PF_Cmd_GPU_DEVICE_SETUP ||
            cmd == PF_Cmd_GPU_DEVICE_SETDOWN);
}

void startLoggingFromOptions(const EffectHandlers& handlers, HostApp host)
{
    // Only the Desactivated level turns logging off; any other stored level starts logging at
    // Info.
    const IniOptions options = getOptions();
    if (options.loggingLevel == int32_t(LogLevel::Desactivated))
    {
        stopLogging();
        return;
    }
    initLogging(LogLevel::Info, handlers.logFileName, host, getHostAppVersion(), getPresetFolderList);
}

void showStatus(PF_Err& err, PF_InData* in_data, PF_OutData* out_data, const ResultStatus& status,
                const wchar_t* prefix)
{
    // The user sees the fixed prefix, not the status's own message.
    if (status.failed)
        displayMessageToTheUser(err, in_data, out_data, 0, std::wstring(prefix), true);
}

// Old preset names kept in the options file move into the preset files, once; a failed preset start keeps
// them in the options so the move is tried again at the next start.
void migratePresetNames(PF_Err& err, PF_InData* in_data, PF_OutData* out_data)
{
    IniOptions options = getOptions();
    if (!options.needToUpdate)
        return;
    // Names are matched to presets by index, so the move runs only when the preset list holds
    // exactly kPresetCount entries; otherwise needToUpdate stays set and the move is tried at a
    // later start.
    if (presetList.size() != CV_Presets_Manager::kPresetCount)
        return;
    for (size_t i = 0; i < CV_Presets_Manager::kPresetCount; ++i)
    {
        const std::string& name = options.presetsNames[i];
        // Empty names and the placeholder names are skipped, leaving that preset without a name.
        if (name.empty() || name == "No Preset" || name == "Untitled Preset" || name == "No Preset Saved Yet")
            continue;
        DN_LOG_FROM(LogLevel::Info, kSourceFile, "GlobalSetup",
                    L"Presets " + std::to_wstring(i) + L" exist. Name changed to " + stringToWString(name));
        presetList[i].name = CV_Presets_Manager::cleanPresetName(name);
        presetList[i].hasName = true;
        // A failed save is shown to the user but stops neither the loop nor the clearing of
        // needToUpdate below.
        const ResultStatus status = CV_Presets_Manager::savePresetFile(presetList[i]);
        if (status.failed)
            displayMessageToTheUser(err, in_data, out_data, 0, std::wstring(status.message), true);
        else
            DN_LOG_FROM(LogLevel::Info, kSourceFile, "GlobalSetup", L"Preset file exported");
    }
    DN_LOG_FROM(LogLevel::Info, kSourceFile, "GlobalSetup",
                L"Exporting Ini file without preset names inside");
    // Clearing the flag and saving makes the move run once. The save result is not checked, and
    // reloading reads back what the options file now holds.
    options.needToUpdate = false;
    setOptions(options);
    (void)saveOptions();
    loadOptions();
}
} // namespace

PF_Err effectMain(const EffectHandlers& handlers, PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data,
                  PF_ParamDef* params[], PF_LayerDef* output, void* extra)
{
    PF_Err err = PF_Err_NONE;
    try
    {
        // Commands beyond the last known one are logged and answered with no error, which also
        // keeps commandLogText inside its table.
        if (uint32_t(cmd) > uint32_t(PF_Cmd_GPU_DEVICE_SETDOWN))
        {
            DN_LOG_FROM(LogLevel::Info, kSourceFile, "EffectMain", L"Unknown cmd : " + std::to_wstring(cmd));
            return PF_Err_NONE;
        }
        if (!silentCommand(handlers, cmd))
            DN_LOG_FROM(LogLevel::Info, kSourceFile, "EffectMain",
                        stringToWString(commandLogText(handlers, cmd)));
        return dispatch(handlers, cmd, in_data, out_data, params, output, extra, err);
    }
    catch (int32_t code)
    {
        // A handler may throw a host error code as an int32_t, and that code becomes the command's
        // result.
        return code;
    }
    // Nothing else may cross into the host: an exception there ends the host's process.
    catch (const std::exception& e)
    {
        DN_LOG_FROM(LogLevel::Err, kSourceFile, "EffectMain",
                    L"Exception escaped the command handler : " + stringToWString(e.what()));
        // Any other exception is logged and reported to the host as
        // PF_Err_INTERNAL_STRUCT_DAMAGED.
        return PF_Err_INTERNAL_STRUCT_DAMAGED;
    }
    catch (...)
    {
        DN_LOG_FROM(LogLevel::Err, kSourceFile, "EffectMain",
                    L"Unknown exception escaped the command handler");
        return PF_Err_INTERNAL_STRUCT_DAMAGED;
    }
}

VersionInfo getHostAppVersion()
{
    // Only the first two dot-separated numbers are parsed into major and minor, and the other two
    // fields are 0. Text without two leading numbers gives a default VersionInfo, and a number
    // above 255 keeps only its low byte.
    const std::string version = corvanta::os::hostExecutableVersion();
    unsigned major = 0;
    unsigned minor = 0;
    if (std::sscanf(version.c_str(), "%u.%u", &major, &minor) != 2)
        return {};
    return {uint8_t(major), uint8_t(minor), 0, 0};
}

PF_Err GlobalSetup(const EffectHandlers& handlers, PF_InData* in_data, PF_OutData* out_data)
{
    constexpr const char* function = "GlobalSetup";
    PF_Err err = PF_Err_NONE;
    initProductInfo();
    out_data->my_version = kEffectVersion;
    const HostApp host = hostAppOf(in_data);
    // An unknown host is refused before any suite is acquired or handle allocated, so nothing
    // needs freeing.
    if (host == HostApps::Unknown)
    {
        displayMessageToTheUser(err, in_data, out_data, 0, std::string("Global Setup - Unknown Host !"),
                                true);
        return PF_Err_UNRECOGNIZED_PARAM_TYPE;
    }
    // slot collects the errors of the rest of set-up, including those from messages shown to the
    // user, and is what GlobalSetup returns.
    PF_Err slot = PF_Err_NONE;
    {
        SuiteHandler suites(in_data->pica_basicP);
        const auto& handles = suites.get<PF_HandleSuite2>(kPFHandleSuite, kPFHandleSuiteVersion2);
        // Acquired before the handle exists: a refusal then leaves no global handle behind.
        const AEGP_UtilitySuite7* utility =
            host == HostApps::AfterEffects
                ? &suites.get<AEGP_UtilitySuite7>(kAEGPUtilitySuite, kAEGPUtilitySuiteVersion7)
                : nullptr;
        PF_Handle global = handles.host_new_handle(sizeof(SS_GlobalData));
        if (global == nullptr)
            slot = PF_Err_INTERNAL_STRUCT_DAMAGED;
        else
        {
            uint32_t pluginId = 0;
            // Any host other than After Effects skips registration and stores 0 as the plug-in id.
            if (utility != nullptr)
                slot = utility->AEGP_RegisterWithAEGP(nullptr, "Corvanta Layer Settings", &pluginId);
            // On a failed registration the handle is disposed and global_data stays unset.
            if (slot == PF_Err_NONE)
            {
                static_cast<SS_GlobalData*>(*global)->aegpPluginId = pluginId;
                out_data->global_data = global;
            }
            else
                handles.host_dispose_handle(global);
        }
        // The file transfers run whatever happened above, and a failure is shown with a fixed
        // message.
        showStatus(slot, in_data, out_data, transferOldIniOptionsFile(),
                   L"The Corvanta Ini File changed its location and an error happened during transfer");
        showStatus(slot, in_data, out_data, transferOldPresetFolder(),
                   L"The Corvanta Presets changed their location and an error happened during transfer");

        if (const PF_Err refusal = handlers.acceptHost(host, in_data, out_data); refusal != PF_Err_NONE)
        {
            // The host sends no set-down after a refusal: the global handle would be left behind.
            if (out_data->global_data != nullptr)
                handles.host_dispose_handle(out_data->global_data);
            out_data->global_data = nullptr;
            return refusal;
        }
        // Options are loaded only after the host is accepted, and logging starts from them, so the
        // options line logged below reflects the loaded file.
        loadOptions();
        startLoggingFromOptions(handlers, host);
    }
    DN_LOG_FROM(LogLevel::Info, kSourceFile, function, optionsToString());
    try
    {
        // A failure to initialise presets is shown to the user and set-up goes on.
        CV_Presets_Manager::init();
    }
    catch (const std::exception& e)
    {
        displayMessageToTheUser(slot, in_data, out_data, 0,
                                std::string("Error happened when initializing Presets - ") + e.what(), true);
    }
    catch (...)
    {
        displayMessageToTheUser(slot, in_data, out_data, 0,
                                std::string("Unknown error happened when initializing Presets"), true);
    }
    migratePresetNames(slot, in_data, out_data);
    DN_LOG_FROM(LogLevel::Info, kSourceFile, function, L"Initializing Blackmagic");
    // The instance and manager are process-wide: only a set-up that finds no manager creates them,
    // and later set-ups reuse it.
    if (theManager() == nullptr)
    {
        createInstance(handlers.pluginKind);
        initBM();
        createManager().init();
    }
    // Resets the window flag so that a fresh set-up starts with no settings window counted as
    // open.
    isSettingsPopupOpen = false;
    return slot;
}

PF_Err GlobalSetDown(PF_InData* in_data)
{
    // The manager's queue is flushed before the manager and then the instance are released.
    if (dnBRAW_Manager* manager = theManager())
        manager->FlushQueue(-2);
    destroyManager();
    releaseInstance();
    // global_data is null when set-up failed or the host was refused. Nulling it after disposal
    // keeps a later set-down from disposing it again.
    if (in_data->global_data != nullptr)
    {
        DN_LOG_FROM(LogLevel::Info, kSourceFile, "GlobalSetDown", L"Disposing Global Data");
        SuiteHandler suites(in_data->pica_basicP);
        suites.get<PF_HandleSuite2>(kPFHandleSuite, kPFHandleSuiteVersion2)
            .host_dispose_handle(in_data->global_data);
        in_data->global_data = nullptr;
    }
    return PF_Err_NONE;
}

PF_Err SequenceFlatten(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[], bool disposeOld)
{
    constexpr const char* function = "SequenceFlatten";
    PF_Err err = PF_Err_NONE;
    // With no sequence data there is nothing to flatten, and no error is returned.
    if (in_data->sequence_data == nullptr)
        return PF_Err_NONE;
    try
    {
        SuiteHandler suites(in_data->pica_basicP);
        const auto& handles = suites.get<PF_HandleSuite2>(kPFHandleSuite, kPFHandleSuiteVersion2);
        FlatEffectDataHeader* header = nullptr;
        // The header is read first because the handle holds either the live model or flat data,
        // and isFlat tells them apart; both records are read from the start of the handle.
        if (getDataFromHandler(err, &header, out_data, in_data, &in_data->sequence_data,
                               L"SequenceFlatten - sequenceData - FlatEffectDataHeader"))
            return err;
        // Data that is already flat is copied byte for byte into a new handle of the same size
        // rather than flattened again.
        if (header->isFlat == 1)
        {
            DN_LOG_FROM(LogLevel::Warn, kSourceFile, function,
                        L"Special Case when Data is already Flat in SequenceFlatten (Error)");
            const uint64_t size = handles.host_get_handle_size(in_data->sequence_data);
            PF_Handle copy = handles.host_new_handle(size);
            void* target = copy != nullptr ? handles.host_lock_handle(copy) : nullptr;
            // A failed allocation or lock returns out-of-memory, frees any new handle and leaves
            // the old sequence data in place.
            if (target == nullptr)
            {
                if (copy != nullptr)
                    handles.host_dispose_handle(copy);
                return PF_Err_OUT_OF_MEMORY;
            }
            std::memcpy(target, *in_data->sequence_data, size_t(size));
            handles.host_unlock_handle(copy);
            // Only SEQUENCE_FLATTEN disposes the old handle; GET_FLATTENED_SEQUENCE_DATA keeps it
            // and only hands back the copy.
            if (disposeOld)
                handles.host_dispose_handle(in_data->sequence_data);
            out_data->sequence_data = copy;
            return err;
        }
        EffectManager_AE* model = nullptr;
        if (getDataFromHandler(err, &model, out_data, in_data, &in_data->sequence_data,
                               L"SequenceFlatten - sequenceData - EffectManager_AE"))
            return err;
        DN_LOG_FROM(LogLevel::Info, kSourceFile, function,
                    L"[C" + std::to_wstring(model->clipID) + L"]PF_Cmd_SequenceFlatten");
        const HostApp host = hostAppOf(in_data);
        // An unknown host returns with the sequence data unchanged.
        if (host == HostApps::Unknown)
            return err;
        // In After Effects the clip's source is checked again before the model is flattened.
        if (host == HostApps::AfterEffects)
            recheckSource(err, in_data, out_data, params, *model);

        // The flat record is built by value and then copied into a new handle of exactly its size.
        const FlatEffectData flat = flattenEffectData(*model);

        PF_Handle flatHandle = handles.host_new_handle(sizeof(FlatEffectData));
        void* target = flatHandle != nullptr ? handles.host_lock_handle(flatHandle) : nullptr;
        if (target == nullptr)
        {
            if (flatHandle != nullptr)
                handles.host_dispose_handle(flatHandle);
            return PF_Err_OUT_OF_MEMORY;
        }
        std::memcpy(target, &flat, sizeof(flat));
        handles.host_unlock_handle(flatHandle);
        if (disposeOld)
            handles.host_dispose_handle(in_data->sequence_data);
        out_data->sequence_data = flatHandle;
    }
    catch (...)
    {
        // Exceptions are shown to the user here and do not reach effectMain.
        showException(err, in_data, out_data, "SequenceFlatten");
    }
    return err;
}

void LaunchSettingsPopup(PF_Err& err, PF_InData* in_data, PF_OutData* out_data, bool initDataObtained,
                         bool about)
{
    constexpr const char* function = "LaunchSettingsPopup";
    // exchange sets the flag and returns its old value in one step, so two calls cannot both open
    // the window. This early return happens before Guard exists, so it leaves the open window's
    // flag set, while Guard clears it on every later return or exception.
    if (isSettingsPopupOpen.exchange(true))
        return;
    struct Guard
    {
        ~Guard() { isSettingsPopupOpen = false; }
    } guard;
    try
    {
        const HostApp host = hostAppOf(in_data);
        if (host == HostApps::Unknown)
        {
            displayMessageToTheUser(err, in_data, out_data, 0,
                                    std::string("UserChangedParam - Unknown Host !"), true);
            return;
        }
        // The level from before the window opened decides below whether logging is switched on or
        // off.
        const int32_t oldLevel = getOptions().loggingLevel;
        bool changed = false;
        // about picks page 3 and otherwise page 1; changed reports whether the user changed the
        // options.
        openSettingsWindow(hostKindOf(host), about ? 3 : 1, changed);
        if (!changed)
            return;
        loadOptions();
        const int32_t newLevel = getOptions().loggingLevel;
        // The code treats a lower level as more logging: any drop restarts logging at Info with
        // the host's log file, and a move from a lower level to Desactivated stops it. switchedOn
        // is true only for a drop that starts from Desactivated.
        const bool switchedOn = newLevel < oldLevel && oldLevel == int32_t(LogLevel::Desactivated);
        if (newLevel < oldLevel)
            initLogging(LogLevel::Info,
                        host == HostApps::PremierePro ? L"Corvanta_Source_Settings.log"
                                                      : L"Corvanta_Layer_Settings.log",
                        host, getHostAppVersion(), getPresetFolderList);
        else if (oldLevel < int32_t(LogLevel::Desactivated) && newLevel == int32_t(LogLevel::Desactivated))
            stopLogging();
        DN_LOG_FROM(LogLevel::Info, kSourceFile, function, optionsToString());
        // In Premiere Pro the change is sent through the source settings command as a record whose
        // optionsChanged is 1, passed as a pointer to its pointer together with its size.
        if (host == HostApps::PremierePro)
        {
            SourceSettingsInitData record;
            record.optionsChanged = 1;
            SourceSettingsInitData* recordPointer = &record;
            ScopedSuite sourceSettings(in_data, out_data, kPFSourceSettingsSuite,
                                       kPFSourceSettingsSuiteVersion2);
            sourceSettings.get<PF_SourceSettingsSuite2>().PerformSourceSettingsCommand(
                in_data->effect_ref, &recordPointer, int32_t(sizeof(SourceSettingsInitData)));
        }
        // The user gets a message only when logging goes from off to on, and the wording depends
        // on whether the clip's init data was obtained in Premiere Pro.
        if (switchedOn)
        {
            const std::wstring text = host == HostApps::PremierePro && initDataObtained
                                          ? L"Logs are now activated. Please try to reproduce your issue and "
                                            L"send us the log files at "
                                          : L"Logs are now activated : Please close and re-open Premiere "
                                            L"Pro. Then try to reproduce your "
                                            L"issue and send us the log files at ";
            displayMessageToTheUser(err, in_data, out_data, 0, text + kSupportEmailAddress, false);
        }
    }
    catch (...)
    {
        showException(err, in_data, out_data, "LaunchSettingsPopup");
    }
}

PF_Err LaunchSettingsPopup_AfterGettingSequenceData(PF_Err* err, PF_InData* in_data, PF_OutData* out_data,
                                                    bool about)
{
    try
    {
        // Without sequence data the window still opens, with init data treated as not obtained.
        if (in_data->sequence_data != nullptr)
        {
            EffectManager_AE* model = nullptr;
            // When the model cannot be read from the handle, the failure is shown and the window
            // does not open.
            if (getDataFromHandler(
                    *err, &model, out_data, in_data, &in_data->sequence_data,
                    L"LaunchSettingsPopup_AfterGettingSequenceData - sequenceData - EffectManager_AE"))
                return *err;
            // A nonzero initDataFromClip chooses the shorter logging message in Premiere Pro.
            LaunchSettingsPopup(*err, in_data, out_data, model->initDataFromClip != 0, about);
        }
        else
        {
            DN_LOG_FROM(LogLevel::Err, kEffectUtilsSourceFile, "LaunchSettingsPopup_AfterGettingSequenceData",
                        L"LaunchSettingsPopup - in_data->sequence_data is nullptr");
            LaunchSettingsPopup(*err, in_data, out_data, false, about);
        }
    }
    catch (...)
    {
        showException(*err, in_data, out_data, "LaunchSettingsPopup");
    }
    return *err;
}
