/*
 * Wraps the After Effects and Premiere Pro SDK calls the effect needs: messages to the user,
 * enabling, visibility, values, defaults and popup entries of parameters, and queries about the
 * layer's source item, footage and timing. Many functions branch on hostAppOf. On Premiere Pro
 * they work on the parameter array or on definitions checked out and checked back in. On After
 * Effects they go through AEGP effect and stream references. A PF_Err shared by reference runs
 * through the calls: most host calls are skipped when it arrives set, and cleanup errors are kept
 * only when no earlier one is, so the first failure survives. CheckedOutParam and EffectStream
 * hold host references for one scope and give them back in their destructors.
 */
#include "EffectUtils.h"

#include "EffectParams.h"
#include "StringUtils.h"
#include "host/effect/aegp_suites.h"
#include "host/effect/pf_suites.h"

#include <array>
#include <cstring>
#include <optional>
#include <stdexcept>

namespace
{
constexpr const char* kSourceFile = kEffectUtilsSourceFile;

std::wstring widen(const std::string& text)
{
    return stringToWString(text);
}

// The frame every parameter update shares: a log line before and after the host call.
void updateParamUI(PF_Err& err, const PF_InData* in_data, int32_t index, const PF_ParamDef& def,
                   const char* prefix, const char* function)
{
    // The suite handler and both log lines exist even when `err` is already set, so the BEGIN/END
    // pair is always logged; only the host call depends on `err`.
    SuiteHandler suites(in_data->pica_basicP);
    DN_LOG_FROM(LogLevel::Debug, kSourceFile, function,
                widen(prefix) + std::to_wstring(index) + L" - BEGIN PF_UpdateParamUI");
    // An earlier error skips PF_UpdateParamUI and stays in `err`, so the first failure of a chain
    // of updates is the one the caller sees.
    if (err == PF_Err_NONE)
    {
        const auto& paramUtils =
            suites.get<PF_ParamUtilsSuite3>(kPFParamUtilsSuite, kPFParamUtilsSuiteVersion3);
        err = paramUtils.PF_UpdateParamUI(in_data->effect_ref, index, &def);
    }
    DN_LOG_FROM(LogLevel::Debug, kSourceFile, function,
                widen(prefix) + std::to_wstring(index) + L" - END PF_UpdateParamUI");
}

PF_Err checkout(const PF_InData* in_data, int32_t index, PF_ParamDef& def)
{
    // Zeroed first so no field of a reused definition survives a check-out that fills only part of
    // it. Each successful check-out must be matched by checkin_param on the same definition.
    def = PF_ParamDef{};
    // Checks out the value at the current time and time scale of `in_data`, not at time zero.
    return in_data->inter.checkout_param(in_data->effect_ref, index, in_data->current_time,
                                         in_data->time_step, in_data->time_scale, &def);
}

// A definition checked out of the host (when `err` is 0), checked in again on every way out, a refused suite
// thrown meanwhile included, so the host's count stays balanced; the check-in's error is kept only when no
// earlier error is.
class CheckedOutParam
{
public:
    CheckedOutParam(PF_Err& err, const PF_InData* in_data, int32_t index) : m_err(err), m_inData(in_data)
    {
        // With a pending error nothing is checked out, m_checkedOut stays false and the destructor
        // does nothing; def() then returns the zeroed definition.
        if (m_err != PF_Err_NONE)
            return;
        m_err = checkout(in_data, index, m_def);
        // Only a successful check-out is recorded, so a failed one is never checked in.
        m_checkedOut = m_err == PF_Err_NONE;
    }
    ~CheckedOutParam()
    {
        if (!m_checkedOut)
            return;
        const PF_Err e = m_inData->inter.checkin_param(m_inData->effect_ref, &m_def);
        if (m_err == PF_Err_NONE)
            m_err = e;
    }
    // Copying is removed because two owners would check the same definition in twice.
    CheckedOutParam(const CheckedOutParam&) = delete;
    CheckedOutParam& operator=(const CheckedOutParam&) = delete;

    bool checkedOut() const { return m_checkedOut; }
    PF_ParamDef& def() { return m_def; }

private:
    // A reference to the caller's error variable: the object must not outlive it, and its
    // destructor may still write to it.
    PF_Err& m_err;
    const PF_InData* m_inData;
    PF_ParamDef m_def{};
    bool m_checkedOut = false;
};

// The AEGP effect and stream references of one parameter, disposed of in reverse order; a disposal's error
// is kept only when no earlier error is. Every suite the disposals need is acquired before the first
// reference exists: a refused suite then throws with nothing to give back, and the destructor neither
// acquires nor throws.
class EffectStream
{
public:
    EffectStream(PF_Err& err, SuiteHandler& suites, const PF_InData* in_data, uint32_t aegpPluginId,
                 int32_t index, int32_t streamVersion)
        : m_err(err)
    {
        // A pending error leaves both references null, so the destructor disposes of nothing.
        if (m_err != PF_Err_NONE)
            return;
        const auto& pfInterface =
            suites.get<AEGP_PFInterfaceSuite1>(kAEGPPFInterfaceSuite, kAEGPPFInterfaceSuiteVersion1);
        // The stream suite version comes from the caller (4 or 8 in this file), and the same
        // version serves both the lookup and the disposal.
        const auto& streams = suites.get<AEGP_StreamSuite>(kAEGPStreamSuite, streamVersion);
        const auto& effects = suites.get<AEGP_EffectSuite1>(kAEGPEffectSuite, kAEGPEffectSuiteVersion1);
        // Stored before any reference exists, so whenever the destructor sees a reference its
        // suite pointer is already set.
        m_streams = &streams;
        m_effects = &effects;
        m_err = pfInterface.AEGP_GetNewEffectForEffect(aegpPluginId, in_data->effect_ref, &m_effect);
        // A null effect with no error still returns early: both references stay null, and stream()
        // returns null to the caller.
        if (m_err != PF_Err_NONE || m_effect == nullptr)
            return;
        m_err = streams.AEGP_GetNewEffectStreamByIndex(aegpPluginId, m_effect, index, &m_stream);
    }
    ~EffectStream()
    {
        // The stream is disposed of before the effect it was taken from, the reverse of the order
        // of creation.
        if (m_stream != nullptr)
        {
            const PF_Err e = m_streams->AEGP_DisposeStream(m_stream);
            if (m_err == PF_Err_NONE)
                m_err = e;
        }
        if (m_effect != nullptr)
        {
            const PF_Err e = m_effects->AEGP_DisposeEffect(m_effect);
            if (m_err == PF_Err_NONE)
                m_err = e;
        }
    }
    EffectStream(const EffectStream&) = delete;
    EffectStream& operator=(const EffectStream&) = delete;

    AEGP_EffectRefH effect() const { return m_effect; }
    AEGP_StreamRefH stream() const { return m_stream; }

private:
    PF_Err& m_err;
    const AEGP_StreamSuite* m_streams = nullptr;
    const AEGP_EffectSuite1* m_effects = nullptr;
    AEGP_EffectRefH m_effect = nullptr;
    AEGP_StreamRefH m_stream = nullptr;
};

struct VersionRow
{
    VersionInfo host;
    uint32_t api;
};
// Packs the major number into the upper 16 bits and the minor into the lower 16: api(13, 25) = 13
// * 65536 + 25 = 851993, and 851993 >> 16 = 13, 851993 & 0xFFFF = 25. A minor number must stay
// below 65536.
constexpr uint32_t api(uint32_t major, uint32_t minor)
{
    return major * 65536 + minor;
}
// Rows run from the newest API downward; getHostVersionFromApiVersion takes row 0 as the newest,
// so a new row belongs at the front.
constexpr std::array<VersionRow, 21> hostVersionTable = {{
    {{18, 2, 0, 0}, api(13, 25)}, {{18, 0, 0, 0}, api(13, 24)}, {{17, 7, 0, 0}, api(13, 23)},
    {{17, 6, 0, 0}, api(13, 22)}, {{17, 5, 0, 0}, api(13, 21)}, {{17, 1, 0, 0}, api(13, 20)},
    {{17, 0, 0, 0}, api(13, 18)}, {{16, 1, 0, 0}, api(13, 17)}, {{16, 0, 0, 0}, api(13, 16)},
    {{15, 0, 0, 0}, api(13, 15)}, {{14, 1, 0, 0}, api(13, 14)}, {{14, 0, 0, 0}, api(13, 13)},
    {{13, 8, 0, 0}, api(13, 11)}, {{13, 6, 0, 0}, api(13, 10)}, {{13, 5, 0, 0}, api(13, 9)},
    {{13, 0, 0, 0}, api(13, 7)},  {{12, 2, 0, 0}, api(13, 6)},  {{12, 1, 0, 0}, api(13, 5)},
    {{12, 0, 0, 0}, api(13, 4)},  {{11, 0, 1, 0}, api(13, 3)},  {{11, 0, 0, 0}, api(13, 2)},
}};

// Locks the handle and copies its zero-terminated UTF-16 text. `locked` tells releaseMemHandle
// whether an unlock is owed. The lock's result overwrites `err`. A failed lock or a null pointer
// gives an empty string.
std::u16string lockedText(SuiteHandler& suites, PF_Err& err, AEGP_MemHandle handle, bool& locked)
{
    const auto& memory = suites.get<AEGP_MemorySuite1>(kAEGPMemorySuite, kAEGPMemorySuiteVersion1);
    void* data = nullptr;
    err = memory.AEGP_LockMemHandle(handle, &data);
    locked = err == PF_Err_NONE && data != nullptr;
    return locked ? std::u16string(static_cast<const char16_t*>(data)) : std::u16string();
}

// Unlocks only what lockedText locked, but frees the handle in every case, so calling it after a
// failed lock still releases the handle.
void releaseMemHandle(SuiteHandler& suites, PF_Err& err, AEGP_MemHandle handle, bool locked)
{
    const auto& memory = suites.get<AEGP_MemorySuite1>(kAEGPMemorySuite, kAEGPMemorySuiteVersion1);
    if (locked)
    {
        const PF_Err e = memory.AEGP_UnlockMemHandle(handle);
        if (err == PF_Err_NONE)
            err = e;
    }
    const PF_Err e = memory.AEGP_FreeMemHandle(handle);
    if (err == PF_Err_NONE)
        err = e;
}

std::wstring fromUtf16(const std::u16string& text)
{
    // Each char16_t code unit becomes one wchar_t with no decoding, so a surrogate pair becomes
    // two wide characters.
    return std::wstring(text.begin(), text.end());
}

AEGP_LayerH effectLayer(PF_Err& err, SuiteHandler& suites, const PF_InData* in_data)
{
    AEGP_LayerH layer = nullptr;
    if (err == PF_Err_NONE)
        err = suites.get<AEGP_PFInterfaceSuite1>(kAEGPPFInterfaceSuite, kAEGPPFInterfaceSuiteVersion1)
                  .AEGP_GetEffectLayer(in_data->effect_ref, &layer);
    // Returns null on any error, a pending one included, so callers test only the layer.
    return err == PF_Err_NONE ? layer : nullptr;
}

// How far the lookup of the effect layer's source item got, so that each caller words its own failures.
enum class SourceItemLookup
{
    NoLayer,
    NoItem,
    Found
};

// An error already in `err` counts as no layer.
SourceItemLookup findLayerSourceItem(PF_Err& err, SuiteHandler& suites, const PF_InData* in_data,
                                     AEGP_ItemH& item)
{
    item = nullptr;
    const AEGP_LayerH layer = effectLayer(err, suites, in_data);
    if (layer == nullptr)
        return SourceItemLookup::NoLayer;
    err = suites.get<AEGP_LayerSuite5>(kAEGPLayerSuite, kAEGPLayerSuiteVersion5)
              .AEGP_GetLayerSourceItem(layer, &item);
    // A null item with no error also counts as NoItem, the same as a failed query.
    return err == PF_Err_NONE && item != nullptr ? SourceItemLookup::Found : SourceItemLookup::NoItem;
}

// The same lookup, failing with the caller's text for the step that found nothing.
ResultStatus layerSourceItem(PF_Err& err, SuiteHandler& suites, const PF_InData* in_data, AEGP_ItemH& item,
                             std::wstring_view noLayer, std::wstring_view noItem)
{
    switch (findLayerSourceItem(err, suites, in_data, item))
    {
    case SourceItemLookup::NoLayer:
        return makeFailure(noLayer);
    case SourceItemLookup::NoItem:
        return makeFailure(noItem);
    case SourceItemLookup::Found:
        break;
    }
    return {};
}

// The source item of the footage layer the effect sits on, as the footage queries word its failures.
ResultStatus footageLayerItem(PF_Err& err, SuiteHandler& suites, const PF_InData* in_data, AEGP_ItemH& item)
{
    return layerSourceItem(err, suites, in_data, item, L"Impossible to get Filepath (layerH null)",
                           L"Corvanta can only be applied on BRAW Footage Layers");
}

// The same item, which must also be footage rather than a composition or a solid.
ResultStatus footageItem(PF_Err& err, SuiteHandler& suites, const PF_InData* in_data, AEGP_ItemH& item)
{
    const ResultStatus status = footageLayerItem(err, suites, in_data, item);
    if (status.failed)
        return status;
    int32_t type = 0;
    err = suites.get<AEGP_ItemSuite3>(kAEGPItemSuite, kAEGPItemSuiteVersion3).AEGP_GetItemType(item, &type);
    // A failed type query gets the same message as a composition or solid, and its code stays in
    // `err`.
    if (err != PF_Err_NONE || type != AEGP_ItemType_FOOTAGE)
        return makeFailure(L"Corvanta can only be applied on BRAW Footages");
    return {};
}
} // namespace

HostApp hostAppOf(const PF_InData* in_data)
{
    // Any other application id, neither of the two tested here, is Unknown.
    if (in_data->appl_id == PF_APPL_ID_PREMIERE)
        return HostApps::PremierePro;
    if (in_data->appl_id == PF_APPL_ID_AFTER_EFFECTS)
        return HostApps::AfterEffects;
    return HostApps::Unknown;
}

// An integer code for the host: Premiere Pro 2, After Effects 1, anything else 0.
int32_t hostKindOf(HostApp host)
{
    if (host == HostApps::PremierePro)
        return 2;
    if (host == HostApps::AfterEffects)
        return 1;
    return 0;
}

void displayMessageToTheUser(PF_Err& err, const PF_InData* in_data, PF_OutData* out_data,
                             uint32_t aegpPluginId, const std::string& message, bool isError)
{
    // An Unknown host gets neither a log line nor a message.
    const HostApp host = hostAppOf(in_data);
    if (host == HostApps::PremierePro)
    {
        // Errors log at Err and warnings at Warn, and the log is written only when that level is
        // enabled.
        const LogLevel level = isError ? LogLevel::Err : LogLevel::Warn;
        if (isLogLevelEnabled(level))
            logMessage(L"Message to the user : " + widen(message), level, kSourceFile,
                       "displayMessageToTheUser");
        // Without out_data (the settings launcher may run without one) the log is all the user gets.
        if (out_data == nullptr)
            return;
        // The prefix counts against the return buffer, so a message near the limit loses its end
        // rather than the prefix.
        const std::string shown = "BRAW - " + message;
        // Leaves room for the terminating zero: the copied length is at most PF_MAX_RETURN_MSG -
        // 1. A longer text is cut at that point, and the zero goes at the cut.
        const size_t length = std::min(shown.size(), PF_MAX_RETURN_MSG - 1);
        std::memcpy(out_data->return_msg, shown.data(), length);
        out_data->return_msg[length] = '\0';
        // A warning still sits in return_msg, but only an error raises the flag that asks the host
        // to show it as an error.
        if (isError)
            out_data->out_flags |= PF_OutFlag_DISPLAY_ERROR_MESSAGE;
    }
    else if (host == HostApps::AfterEffects)
    {
        // On After Effects every message is logged at Warn, whatever `isError` says.
        DN_LOG_FROM(LogLevel::Warn, kSourceFile, "displayMessageToTheUser",
                    L"Message to the user : " + widen(message));
        SuiteHandler suites(in_data->pica_basicP);
        // A pending error skips the report but keeps the log line above; `isError` does not change
        // how the report is made.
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
    // Narrows the text with wstringToString and takes the same path as the narrow overload.
    displayMessageToTheUser(err, in_data, out_data, aegpPluginId, wstringToString(message), isError);
}

void enableOrDisableParam(PF_Err& err, const PF_InData* in_data, PF_ParamDef* params[], int32_t index,
                          bool enable)
{
    // Only After Effects is range-checked, since it indexes `params` directly; on Premiere Pro the
    // index goes to the host's check-out.
    const bool premiere = hostAppOf(in_data) == HostApps::PremierePro;
    if (!premiere && (index < 0 || index >= kParamCount))
        throw std::runtime_error("enableOrDisableParam - wrong paramNumber");
    // Every check-out is checked in, also after a failed update, so the host's count stays balanced.
    std::optional<CheckedOutParam> checkedOut;
    // After Effects works on a copy, so `params` itself keeps its flags and the change reaches the
    // host only through updateParamUI.
    PF_ParamDef local{};
    if (premiere)
        checkedOut.emplace(err, in_data, index);
    else
        local = *params[index];
    PF_ParamDef& copy = premiere ? checkedOut->def() : local;
    const bool disabled = (copy.ui_flags & PF_PUI_DISABLED) != 0;
    // True exactly when the current state differs from the requested one. With enable = true and
    // the flag set, disabled is true and equals enable, so the flag is cleared. When the state
    // already matches, no host call is made.
    if (disabled == enable)
    {
        copy.ui_flags = enable ? (copy.ui_flags & ~PF_PUI_DISABLED) : (copy.ui_flags | PF_PUI_DISABLED);
        updateParamUI(err, in_data, index, copy, "enableOrDisableParam - Param number ",
                      "enableOrDisableParam");
    }
}

void changeSliderValue(PF_Err& err, const PF_InData* in_data, PF_ParamDef* params[], int32_t index,
                       float value)
{
    // Writes into the host's array with no range check, so the index must be valid. The change
    // flag makes the host treat the write as a new value.
    PF_ParamDef& def = *params[index];
    def.u.fs_d.value = double(value);
    def.uu_change_flags = PF_ChangeFlag_CHANGED_VALUE;
    updateParamUI(err, in_data, index, def, "changeSliderValue - Slider number ", "changeSliderValue");
}

void changeSliderDefault(PF_Err& err, const PF_InData* in_data, PF_ParamDef* params[], int32_t index,
                         float value)
{
    PF_ParamDef& def = *params[index];
    // Only the default changes; no change flag is set, so the current value is left as it is.
    def.u.fs_d.dephault = value;
    updateParamUI(err, in_data, index, def, "changePopupDefault - Popup number ", "changeSliderDefault");
}

void changeButtonTitle(PF_Err& err, const PF_InData* in_data, PF_ParamDef* params[], const std::string& title)
{
    // A name holds 31 characters and its zero; a longer title is cut rather than run past it.
    const std::string fitted = title.substr(0, PF_MAX_EFFECT_PARAM_NAME_LEN);
    // Compares with the stored name, over at most the name buffer's size, and skips the host call
    // when the title is already shown. The button is always parameter 1.
    if (std::strncmp(params[1]->name, fitted.c_str(), sizeof(params[1]->name)) == 0)
        return;
    // The new name goes into a copy, so params[1] keeps its old name and the host gets the change
    // only through updateParamUI.
    PF_ParamDef copy = *params[1];
    in_data->utils->string_copy(copy.name, fitted.c_str());
    updateParamUI(err, in_data, 1, copy, "changeButtonName - Button number ", "changeButtonTitle");
}

void changeCheckboxValue(PF_Err& err, const PF_InData* in_data, PF_ParamDef* params[], int32_t index,
                         bool value)
{
    PF_ParamDef& def = *params[index];
    // The checkbox holds 1 or 0 rather than the bool itself.
    def.u.bd.value = value ? 1 : 0;
    def.uu_change_flags = PF_ChangeFlag_CHANGED_VALUE;
    updateParamUI(err, in_data, index, def, "changeCheckboxValue - Checkbox number ", "changeCheckboxValue");
}

void changeCheckboxDefault(PF_Err& err, const PF_InData* in_data, PF_ParamDef* params[], int32_t index,
                           bool value)
{
    PF_ParamDef& def = *params[index];
    def.u.bd.dephault = value ? 1 : 0;
    updateParamUI(err, in_data, index, def, "changePopupDefault - Popup number ", "changeCheckboxDefault");
}

void changePopupDefault(PF_Err& err, const PF_InData* in_data, PF_ParamDef* params[], int32_t index,
                        uint16_t entry)
{
    PF_ParamDef& def = *params[index];
    // Entries are zero-based here and popup values one-based, so entry 2 becomes default 3.
    def.u.pd.dephault = int16_t(entry + 1);
    updateParamUI(err, in_data, index, def, "changePopupDefault - Popup number ", "changePopupDefault");
}

std::string makePopupNames(const std::list<std::wstring>& entries)
{
    std::string names;
    bool first = true;
    // Joins the entries with '|'. An entry that converts to nothing becomes "-", so later entries
    // keep their positions: {"A", "", "B"} gives "A|-|B". An empty list gives "".
    for (const std::wstring& entry : entries)
    {
        std::string narrow = wstringToString(entry);
        if (narrow.empty())
            narrow = "-";
        names += (first ? "" : "|") + narrow;
        first = false;
    }
    return names;
}

std::string makePopupNames(const std::list<std::string>& entries)
{
    std::list<std::wstring> wide;
    for (const std::string& entry : entries)
    {
        std::wstring text;
        for (const char c : entry)
            if (static_cast<signed char>(c) >= 0)
                text.push_back(wchar_t(c));
        wide.push_back(text);
    }
    return makePopupNames(wide);
}

VersionInfo getHostVersionFromApiVersion(const PF_InData* in_data)
{
    const int16_t major = in_data->version_major;
    const int16_t minor = in_data->version_minor;
    const auto newest = hostVersionTable[0].api;
    const auto newestMajor = int16_t(newest >> 16);
    const auto newestMinor = int16_t(newest & 0xFFFF);
    // An API newer than the table's first row gives kUnknownVersionMajor with the API major and
    // minor in the next two fields: API 13.26 gives {kUnknownVersionMajor, 13, 26, 0}.
    if (major > newestMajor || (major == newestMajor && minor > newestMinor))
        return {kUnknownVersionMajor, uint8_t(major), uint8_t(minor), 0};
    // Only an exact major and minor match returns a host version. A gap such as 13.12, or anything
    // older than the last row, falls through to a default VersionInfo.
    for (const VersionRow& row : hostVersionTable)
        if (int16_t(row.api >> 16) == major && int16_t(row.api & 0xFFFF) == minor)
            return row.host;
    return {};
}

ResultStatus getHandlerOfSize(void** out, size_t recordSize, const PF_InData* in_data, PF_Handle* handle,
                              const std::wstring& dataName)
{
    // Fails on a null handle pointer or a null handle, and `out` is left untouched.
    if (handle == nullptr || *handle == nullptr)
        return makeFailure(L"Impossible to get handler from nullptr. Data Name : " + dataName);
    SuiteHandler suites(in_data->pica_basicP);
    const auto& handles = suites.get<PF_HandleSuite2>(kPFHandleSuite, kPFHandleSuiteVersion2);
    const uint64_t size = handles.host_get_handle_size(*handle);
    // The handle must hold at least one whole record. Size 8 against a 16-byte record fails, and a
    // larger handle passes.
    if (size < recordSize)
        return makeFailure(L"Impossible to get Handler - Handler Size (" + std::to_wstring(size) +
                           L") is inferior to the data size (" + std::to_wstring(recordSize) +
                           L") we want to get from it. Data name : " + dataName);
    *out = **handle;
    return {};
}

// Returns true on failure and false on success. On failure the message is shown as an error with
// plugin id 0, and `out` is unchanged.
bool getDataFromHandlerOfSize(PF_Err& err, void** out, size_t recordSize, PF_OutData* out_data,
                              const PF_InData* in_data, PF_Handle* handle, const std::wstring& dataName)
{
    void* data = nullptr;
    const ResultStatus status = getHandlerOfSize(&data, recordSize, in_data, handle, dataName);
    if (status.failed)
    {
        displayMessageToTheUser(err, in_data, out_data, 0, std::wstring(status.message), true);
        return true;
    }
    if (data == nullptr)
    {
        displayMessageToTheUser(
            err, in_data, out_data, 0,
            L"No error raised after getDataFromHandler but out data " + dataName + L" is nullptr", true);
        return true;
    }
    *out = data;
    return false;
}

bool isParamVisible(PF_Err& err, const PF_InData* in_data, uint32_t aegpPluginId, PF_ParamDef* params[],
                    int32_t index)
{
    // A pending error makes the parameter count as visible, after an Err log.
    if (err != PF_Err_NONE)
    {
        DN_LOG_FROM(LogLevel::Err, kSourceFile, "isParamVisible",
                    L"isParamVisible - err is " + std::to_wstring(err));
        return true;
    }
    // Premiere Pro reads the flag from the array the host passed in.
    if (hostAppOf(in_data) == HostApps::PremierePro)
        return (params[index]->ui_flags & PF_PUI_INVISIBLE) == 0;
    SuiteHandler suites(in_data->pica_basicP);
    uint32_t flags = 0;
    {
        // The references live only inside this block, so they are disposed of before the flags are
        // tested. A disposal error can still land in `err`.
        EffectStream stream(err, suites, in_data, aegpPluginId, index, kAEGPStreamSuiteVersion4);
        if (err == PF_Err_NONE)
            err =
                suites.get<AEGP_DynamicStreamSuite2>(kAEGPDynamicStreamSuite, kAEGPDynamicStreamSuiteVersion2)
                    .AEGP_GetDynamicStreamFlags(stream.stream(), &flags);
        // Any error clears the flags, so a failed query also reports the parameter as visible.
        if (err != PF_Err_NONE)
            flags = 0;
    }
    return (flags & AEGP_DynStreamFlag_HIDDEN) == 0;
}

void setVisibleOrInvisibleParam(PF_Err& err, const PF_InData* in_data, uint32_t aegpPluginId,
                                PF_ParamDef* params[], int32_t index, bool visible)
{
    (void)params;
    if (hostAppOf(in_data) == HostApps::PremierePro)
    {
        CheckedOutParam checkedOut(err, in_data, index);
        // A pending or failed check-out changes nothing. The destructor checks in only what was
        // checked out.
        if (!checkedOut.checkedOut())
            return;
        PF_ParamDef& copy = checkedOut.def();
        const bool hidden = (copy.ui_flags & PF_PUI_INVISIBLE) != 0;
        // Same test as enableOrDisableParam: true only when the current state differs, so visible
        // = true with the flag set clears it.
        if (hidden == visible)
        {
            copy.ui_flags =
                visible ? (copy.ui_flags & ~PF_PUI_INVISIBLE) : (copy.ui_flags | PF_PUI_INVISIBLE);
            updateParamUI(err, in_data, index, copy, "enableOrDisableParam - Param number ",
                          "setVisibleOrInvisibleParam");
        }
        return;
    }
    SuiteHandler suites(in_data->pica_basicP);
    EffectStream stream(err, suites, in_data, aegpPluginId, index, kAEGPStreamSuiteVersion4);
    if (err == PF_Err_NONE)
        err = suites.get<AEGP_DynamicStreamSuite2>(kAEGPDynamicStreamSuite, kAEGPDynamicStreamSuiteVersion2)
                  .AEGP_SetDynamicStreamFlag(stream.stream(), AEGP_DynStreamFlag_HIDDEN, false, !visible);
}

void changeDropdownChoice(PF_Err& err, const PF_InData* in_data, PF_ParamDef* params[], uint32_t aegpPluginId,
                          int32_t index, uint16_t entry, bool useStreams)
{
    // Popup values are one-based: entry 0 is value 1.
    const int32_t value = int32_t(entry) + 1;
    const HostApp host = hostAppOf(in_data);
    if (host == HostApps::AfterEffects && useStreams)
    {
        SuiteHandler suites(in_data->pica_basicP);
        {
            // After Effects with streams writes the value through the stream at layer time zero,
            // so it does not depend on the current time.
            EffectStream stream(err, suites, in_data, aegpPluginId, index, kAEGPStreamSuiteVersion8);
            if (stream.effect() == nullptr)
                DN_LOG_FROM(LogLevel::Err, kSourceFile, "changeDropdownChoice",
                            L"Changing Dropdown Choice from UI Selector - effectRef is nullptr");
            else if (stream.stream() == nullptr)
                DN_LOG_FROM(LogLevel::Err, kSourceFile, "changeDropdownChoice",
                            L"Changing Dropdown Choice from UI Selector - streamRef is nullptr");
            if (err == PF_Err_NONE && stream.stream() != nullptr)
            {
                const auto& streams =
                    suites.get<AEGP_StreamSuite>(kAEGPStreamSuite, kAEGPStreamSuiteVersion8);
                AEGP_StreamValue2 streamValue{};
                const A_Time time{0, 1};
                // Reads the current value into a new stream value, changes its one_d field, writes
                // it back, then disposes of the stream value. The disposal error is kept only if
                // the write succeeded.
                err = streams.AEGP_GetNewStreamValue(aegpPluginId, stream.stream(), AEGP_LTimeMode_LayerTime,
                                                     &time, true, &streamValue);
                if (err == PF_Err_NONE)
                {
                    streamValue.val.one_d = double(value);
                    err = streams.AEGP_SetStreamValue(aegpPluginId, stream.stream(), &streamValue);
                    const PF_Err e = streams.AEGP_DisposeStreamValue(&streamValue);
                    if (err == PF_Err_NONE)
                        err = e;
                }
            }
        }
        // Logged once the references are gone, whatever `err` holds; a failure shows in the log
        // line below.
        DN_LOG_FROM(LogLevel::Info, kSourceFile, "changeDropdownChoice",
                    L"Dropdown choice changed with Streams");
    }
    else if (host == HostApps::AfterEffects)
    {
        // After Effects without streams writes into the host's array, and only when the value
        // differs, so an equal value makes no host call.
        if (params[index]->u.pd.value != value)
        {
            params[index]->u.pd.value = value;
            params[index]->uu_change_flags = PF_ChangeFlag_CHANGED_VALUE;
            updateParamUI(err, in_data, index, *params[index], "changeDropdownValue - Dropdown number ",
                          "changeDropdownChoice");
        }
    }
    else if (err == PF_Err_NONE && params[index]->u.pd.value != value)
    {
        CheckedOutParam checkedOut(err, in_data, index);
        if (checkedOut.checkedOut())
        {
            PF_ParamDef& copy = checkedOut.def();
            copy.u.pd.value = value;
            copy.uu_change_flags = PF_ChangeFlag_CHANGED_VALUE;
            updateParamUI(err, in_data, index, copy, "changePopupChoice - Popup number ",
                          "changeDropdownChoice");
        }
    }
    if (err != PF_Err_NONE)
        DN_LOG_FROM(LogLevel::Err, kSourceFile, "changeDropdownChoice",
                    L"changeDropdownChoice - err is not none : " + std::to_wstring(err));
}

std::string fitPopupNames(const std::string& names, size_t capacity)
{
    // A list that fits is returned whole. Otherwise it is cut at the last '|' at or before
    // `capacity`, so no entry is split. "Alpha|Beta|Gamma" with capacity 12 finds '|' at 10 and
    // gives "Alpha|Beta".
    if (names.size() <= capacity)
        return names;
    const size_t cut = names.rfind('|', capacity);
    // No '|' within the capacity gives an empty list.
    return cut == std::string::npos ? std::string() : names.substr(0, cut);
}

void changePopupNames(PF_Err& err, const PF_InData* in_data, PF_ParamDef* params[], uint32_t aegpPluginId,
                      int32_t index, uint16_t count, const std::string& names)
{
    (void)count;
    // The capacity is the length the popup was registered with, looked up per parameter.
    const size_t capacity = registeredPopupNamesLength(index);
    const std::string fitted = fitPopupNames(names, capacity);
    if (fitted.size() != names.size())
        DN_LOG_FROM(LogLevel::Err, kSourceFile, "changePopupNames",
                    L"changePopupNames - entries of param " + std::to_wstring(index) + L" cut from " +
                        std::to_wstring(names.size()) + L" to " + std::to_wstring(fitted.size()) +
                        L" bytes, the length the popup was registered with");
    if (hostAppOf(in_data) == HostApps::PremierePro)
    {
        // Premiere Pro overwrites the names buffer of the array's definition in place, with no
        // AEGP references.
        in_data->utils->string_copy(const_cast<char*>(params[index]->u.pd.u_names), fitted.c_str());
        return;
    }
    SuiteHandler suites(in_data->pica_basicP);
    if (err != PF_Err_NONE)
        return;
    const auto& pfInterface =
        suites.get<AEGP_PFInterfaceSuite1>(kAEGPPFInterfaceSuite, kAEGPPFInterfaceSuiteVersion1);
    // Acquired before the reference exists, so that a refusal leaves nothing to dispose of.
    const auto& effects = suites.get<AEGP_EffectSuite1>(kAEGPEffectSuite, kAEGPEffectSuiteVersion1);
    AEGP_EffectRefH effect = nullptr;
    err = pfInterface.AEGP_GetNewEffectForEffect(aegpPluginId, in_data->effect_ref, &effect);
    if (err != PF_Err_NONE || effect == nullptr)
        return;
    int32_t type = 0;
    PF_ParamDefUnion value{};
    err = effects.AEGP_GetEffectParamUnionByIndex(aegpPluginId, effect, index, &type, &value);
    // Writes only into a popup's existing names buffer, copying the fitted list and its zero. A
    // different parameter type, or a null buffer, leaves the names as they are.
    if (err == PF_Err_NONE && type == AEGP_EffectParamType_POPUP && value.pd.u_names != nullptr)
        std::memcpy(const_cast<char*>(value.pd.u_names), fitted.c_str(), fitted.size() + 1);
    const PF_Err e = effects.AEGP_DisposeEffect(effect);
    if (err == PF_Err_NONE)
        err = e;
}

void changePopupNames(PF_Err& err, const PF_InData* in_data, PF_ParamDef* params[], uint32_t aegpPluginId,
                      int32_t index, const std::list<std::wstring>& entries)
{
    // The entry count is narrowed to 16 bits, but the callee ignores it.
    changePopupNames(err, in_data, params, aegpPluginId, index, uint16_t(entries.size()),
                     makePopupNames(entries));
}

// Reads the parameter's value at layer time zero through its stream, and turns any error into an
// exception after the references are disposed of.
double AE_getParamValueWithSuites(PF_Err& err, const PF_InData* in_data, uint32_t aegpPluginId, int32_t index)
{
    double value = 0.0;
    {
        SuiteHandler suites(in_data->pica_basicP);
        EffectStream stream(err, suites, in_data, aegpPluginId, index, kAEGPStreamSuiteVersion8);
        if (stream.effect() == nullptr)
            DN_LOG_FROM(LogLevel::Err, kSourceFile, "AE_getParamValueWithSuites",
                        L"AE_getParamValueWithSuites - effectRef is nullptr");
        else if (stream.stream() == nullptr)
            DN_LOG_FROM(LogLevel::Err, kSourceFile, "AE_getParamValueWithSuites",
                        L"AE_getParamValueWithSuites - streamRef is nullptr");
        // A null effect or stream with no error skips the read, and the function returns 0.0.
        if (err == PF_Err_NONE && stream.stream() != nullptr)
        {
            const auto& streams = suites.get<AEGP_StreamSuite>(kAEGPStreamSuite, kAEGPStreamSuiteVersion8);
            AEGP_StreamValue2 streamValue{};
            const A_Time time{0, 1};
            err = streams.AEGP_GetNewStreamValue(aegpPluginId, stream.stream(), AEGP_LTimeMode_LayerTime,
                                                 &time, true, &streamValue);
            // Read before the error check; a failed read is thrown below in any case.
            value = streamValue.val.one_d;
            const PF_Err e = streams.AEGP_DisposeStreamValue(&streamValue);
            if (err == PF_Err_NONE)
                err = e;
        }
    }
    if (err != PF_Err_NONE)
        throw std::runtime_error("AE_getParamValueWithSuites - Error is : " + std::to_string(err));
    return value;
}

uint16_t getPopupValue(PF_Err& err, const PF_InData* in_data, uint32_t aegpPluginId, int32_t index)
{
    if (hostAppOf(in_data) == HostApps::PremierePro)
    {
        // 65535 marks failure on Premiere Pro.
        if (err != PF_Err_NONE)
            return 65535;
        PF_ParamDef copy{};
        err = checkout(in_data, index, copy);
        if (err != PF_Err_NONE)
            return 65535;
        // Converts the one-based popup value to a zero-based entry; a value of 0 wraps to 65535.
        const auto entry = uint16_t(uint16_t(copy.u.pd.value) - 1);
        // The check-in's result replaces `err`, and the entry is returned either way.
        err = in_data->inter.checkin_param(in_data->effect_ref, &copy);
        return entry;
    }
    double value = 0.0;
    try
    {
        value = AE_getParamValueWithSuites(err, in_data, aegpPluginId, index);
    }
    catch (const std::runtime_error&)
    {
        // The error code in the caught message is replaced by a fixed text.
        throw std::runtime_error("AE_getParamValueWithSuites Error");
    }
    // Same conversion as on Premiere Pro: 3.0 gives entry 2, and 0.0, left by missing references,
    // gives 65535.
    return uint16_t(int32_t(value) - 1);
}

int32_t PPro_Get_Timecode_Frames(PF_Err& err, const PF_InData* in_data, PF_OutData* out_data)
{
    try
    {
        // The utility suite is held for this scope only. A refusal throws and ends in the catch
        // below.
        ScopedSuite utility(in_data, out_data, kPFUtilitySuite, kPFUtilitySuiteVersion8);
        int32_t frames = -1;
        int32_t format = kPFTimecodeFormatFrames;
        err = utility.get<PF_UtilitySuite8>().GetClipTimecode(in_data->effect_ref, &frames, &format);
        // -1 stands for failure, both here and in the catch.
        return err == PF_Err_NONE ? frames : -1;
    }
    catch (...)
    {
        DN_LOG_FROM(LogLevel::Err, kSourceFile, "PPro_Get_Timecode_Frames",
                    L"Error raised when asking timecode from Premiere Pro");
        return -1;
    }
}

ResultStatus AE_getSourceFilePath(PF_Err& err, std::wstring& path, const PF_InData* in_data)
{
    SuiteHandler suites(in_data->pica_basicP);
    AEGP_ItemH item = nullptr;
    const ResultStatus status = footageLayerItem(err, suites, in_data, item);
    if (status.failed)
        return status;
    // Unlike the footage queries, the path does not need the item's type: a failure to read it only logs.
    try
    {
        int32_t type = 0;
        err =
            suites.get<AEGP_ItemSuite3>(kAEGPItemSuite, kAEGPItemSuiteVersion3).AEGP_GetItemType(item, &type);
        // Only a confirmed non-footage type fails here. A query that returns an error leaves `err`
        // set, so the footage step below is skipped and the function fails with the footage
        // message instead. The catch covers only a refused suite.
        if (err == PF_Err_NONE && type != AEGP_ItemType_FOOTAGE)
            return makeFailure(L"Corvanta can only be applied on BRAW Footages");
    }
    catch (...)
    {
        DN_LOG_FROM(LogLevel::Err, kSourceFile, "AE_getSourceFilePath",
                    L"Impossible to get Item Type, but not necessary to get Source Filepath");
    }
    const auto& footages = suites.get<AEGP_FootageSuite11>(kAEGPFootageSuite, kAEGPFootageSuiteVersion11);
    AEGP_FootageH footage = nullptr;
    if (err == PF_Err_NONE)
        err = footages.AEGP_GetMainFootageFromItem(item, &footage);
    if (err != PF_Err_NONE || footage == nullptr)
        return makeFailure(L"Impossible to get Filepath (footageH null)");
    // The handle is freed through the Memory Suite: acquired first, a refusal leaves no handle behind.
    suites.get<AEGP_MemorySuite1>(kAEGPMemorySuite, kAEGPMemorySuiteVersion1);
    AEGP_MemHandle pathHandle = nullptr;
    // Both zeros are passed to the host as given.
    err = footages.AEGP_GetFootagePath(footage, 0, 0, &pathHandle);
    if (err != PF_Err_NONE || pathHandle == nullptr)
        return makeFailure(L"Impossible to get Filepath (Path Handler Null)");
    bool locked = false;
    const std::u16string text = lockedText(suites, err, pathHandle, locked);
    // Released whether or not the lock worked, so the handle is always freed; `locked` then
    // decides success.
    releaseMemHandle(suites, err, pathHandle, locked);
    if (!locked)
        return makeFailure(L"Impossible to get Filepath (Path Null)");
    path = fromUtf16(text);
    return {};
}

bool AE_isSourceMissing(PF_Err& err, const PF_InData* in_data)
{
    // A pending error counts as missing.
    if (err != PF_Err_NONE)
        return true;
    SuiteHandler suites(in_data->pica_basicP);
    AEGP_ItemH item = nullptr;
    if (findLayerSourceItem(err, suites, in_data, item) != SourceItemLookup::Found)
        return true;
    // Starts as missing, so a failed query also reports the source as missing; only bit 0 of the
    // answer is tested.
    uint8_t missing = 1;
    err = suites.get<AEGP_ItemSuite3>(kAEGPItemSuite, kAEGPItemSuiteVersion3)
              .AEGP_IsItemMissing(item, &missing);
    return err != PF_Err_NONE || (missing & 1) != 0;
}

ResultStatus AE_getSourceComment(PF_Err& err, std::u16string& comment, const PF_InData* in_data)
{
    constexpr const char* function = "AE_getSourceComment";
    try
    {
        SuiteHandler suites(in_data->pica_basicP);
        AEGP_ItemH item = nullptr;
        const SourceItemLookup lookup = findLayerSourceItem(err, suites, in_data, item);
        if (lookup == SourceItemLookup::NoLayer)
        {
            DN_LOG_FROM(LogLevel::Err, kSourceFile, function, L"Impossible to get EffectLayer");
            return makeFailure(L"Error happened when getting comment : error when getting EffectLayer");
        }
        if (lookup == SourceItemLookup::NoItem)
        {
            DN_LOG_FROM(LogLevel::Err, kSourceFile, function, L"Impossible to get LayerSourceItem");
            return makeFailure(L"Error happened when getting comment : error when getting layerSourceItem");
        }
        const auto& items = suites.get<AEGP_ItemSuite14>(kAEGPItemSuite, kAEGPItemSuiteVersion14);
        // The handle is freed through the Memory Suite: acquired first, a refusal leaves no handle behind.
        suites.get<AEGP_MemorySuite1>(kAEGPMemorySuite, kAEGPMemorySuiteVersion1);
        AEGP_MemHandle handle = nullptr;
        err = items.AEGP_GetItemComment(item, &handle);
        if (err != PF_Err_NONE || handle == nullptr)
        {
            DN_LOG_FROM(LogLevel::Err, kSourceFile, function,
                        L"Impossible to get Comment (Comment Handler Null)");
            return makeFailure(L"Error happened when getting comment : error when getting Item comment");
        }
        bool locked = false;
        // Assigned even when the lock fails, so on that failure `comment` becomes empty.
        comment = lockedText(suites, err, handle, locked);
        releaseMemHandle(suites, err, handle, locked);
        if (!locked)
        {
            DN_LOG_FROM(LogLevel::Err, kSourceFile, function, L"Impossible to get Comment (Comment Null)");
            return makeFailure(L"Error happened when getting comment : error when locking string");
        }
        return {};
    }
    catch (...)
    {
        return makeFailure(L"Error happened when getting SourceComment");
    }
}

ResultStatus AE_setSourceComment(PF_Err& err, const std::u16string& comment, const PF_InData* in_data)
{
    constexpr const char* function = "AE_setSourceComment";
    try
    {
        SuiteHandler suites(in_data->pica_basicP);
        AEGP_ItemH item = nullptr;
        const ResultStatus status =
            layerSourceItem(err, suites, in_data, item, L"Impossible to get EffectLayer",
                            L"Impossible to get LayerSourceItem");
        if (status.failed)
            return status;
        // Keeps at most the first 255 UTF-16 code units, so a 300-unit comment loses its last 45.
        const std::u16string text = comment.substr(0, 255);
        err = suites.get<AEGP_ItemSuite14>(kAEGPItemSuite, kAEGPItemSuiteVersion14)
                  .AEGP_SetItemComment(item, text.c_str());
        if (err != PF_Err_NONE)
            return makeFailure(L"Impossible to set Comment");
        return {};
    }
    catch (...)
    {
        DN_LOG_FROM(LogLevel::Err, kSourceFile, function, L"Error happened when getting SourceComment");
        return makeFailure(L"Error happened when getting SourceComment");
    }
}

ResultStatus AE_getFootageInterpretation(PF_Err& err, bool& interpreted, double& rate,
                                         const PF_InData* in_data)
{
    SuiteHandler suites(in_data->pica_basicP);
    AEGP_ItemH item = nullptr;
    const ResultStatus status = footageItem(err, suites, in_data, item);
    if (status.failed)
        return status;
    AEGP_FootageInterp interp{};
    err = suites.get<AEGP_FootageSuite11>(kAEGPFootageSuite, kAEGPFootageSuiteVersion11)
              .AEGP_GetFootageInterpretation(item, false, &interp);
    if (err != PF_Err_NONE)
        return makeFailure(L"Impossible to get Footage Interpretation");
    // Interpreted only when a nonzero conform rate differs from the native rate. Native 23.976
    // with conform 25 gives true and rate 25. A conform rate of 0, or one equal to the native
    // rate, gives false and the native rate.
    interpreted = interp.conform_fpsF != 0.0 && interp.conform_fpsF != interp.native_fpsF;
    rate = interpreted ? interp.conform_fpsF : interp.native_fpsF;
    return {};
}

ResultStatus AE_getTimeRemapping(PF_Err& err, bool& remapped, double& value, const PF_InData* in_data)
{
    // Cleared first, so every failure, and a layer without remapping, reports no remapping.
    remapped = false;
    SuiteHandler suites(in_data->pica_basicP);
    AEGP_LayerH layer = effectLayer(err, suites, in_data);
    if (layer == nullptr)
        return makeFailure(L"Impossible to get Effect Layer");
    uint32_t flags = 0;
    err = suites.get<AEGP_LayerSuite5>(kAEGPLayerSuite, kAEGPLayerSuiteVersion5)
              .AEGP_GetLayerFlags(layer, &flags);
    if (err != PF_Err_NONE)
        return makeFailure(L"Impossible to get Layer Flags");
    // Without time remapping the call succeeds and leaves `value` untouched.
    if ((flags & AEGP_LayerFlag_TIME_REMAPPING) == 0)
        return {};
    AEGP_StreamVal2 streamValue{};
    // Reads the remapped value at the current time, not at time zero.
    const A_Time time{in_data->current_time, in_data->time_scale};
    err = suites.get<AEGP_StreamSuite>(kAEGPStreamSuite, kAEGPStreamSuiteVersion8)
              .AEGP_GetLayerStreamValue(layer, AEGP_LayerStream_TIME_REMAP, AEGP_LTimeMode_LayerTime, &time,
                                        false, &streamValue, nullptr);
    if (err != PF_Err_NONE)
        return makeFailure(L"Error while getting Time Remapping Value");
    remapped = true;
    value = streamValue.one_d;
    return {};
}

ResultStatus AE_getLayerStretchAndCompFramerate(PF_Err& err, int32_t& stretchNum, uint32_t& stretchDen,
                                                double& compRate, const PF_InData* in_data)
{
    SuiteHandler suites(in_data->pica_basicP);
    AEGP_LayerH layer = effectLayer(err, suites, in_data);
    if (layer == nullptr)
        return makeFailure(L"Impossible to get Effect Layer");
    const auto& layers = suites.get<AEGP_LayerSuite5>(kAEGPLayerSuite, kAEGPLayerSuiteVersion5);
    AEGP_CompH comp = nullptr;
    err = layers.AEGP_GetLayerParentComp(layer, &comp);
    if (err != PF_Err_NONE || comp == nullptr)
        return makeFailure(L"Impossible to get Layer Parent Comp");
    A_Ratio stretch{};
    err = layers.AEGP_GetLayerStretch(layer, &stretch);
    if (err != PF_Err_NONE)
        return makeFailure(L"Impossible to get Layer Stretch Ratio");
    // Written before the frame rate is asked for, so a later failure still leaves the stretch
    // filled in.
    stretchNum = stretch.num;
    stretchDen = stretch.den;
    err = suites.get<AEGP_CompSuite4>(kAEGPCompSuite, kAEGPCompSuiteVersion4)
              .AEGP_GetCompFramerate(comp, &compRate);
    // A zero rate counts as failure, so a success always carries a nonzero rate.
    if (err != PF_Err_NONE || compRate == 0.0)
        return makeFailure(L"Impossible to get Comp Framerate");
    return {};
}

void fillOutputWithErrorColor(const PF_InData* in_data, PF_EffectWorld* world)
{
    // PF_Pixel8 stores alpha, red, green and blue in that order: opaque, red 127, green 0, blue
    // 127.
    const PF_Pixel8 purple{255, 127, 0, 127};
    in_data->utils->fill(in_data->effect_ref, &purple, nullptr, world);
}
