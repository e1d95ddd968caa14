/*
 * Queries the host's AEGP suites about the layer the effect sits on and that layer's source item:
 * the footage file path, whether the source is missing, the footage's frame-rate interpretation,
 * and reading or writing the item's comment. Each query builds a SuiteHandler from in_data and
 * walks from the effect to its layer to the source item through one shared lookup. Failures come
 * back as a ResultStatus worded by each caller, while err holds the latest host error code. Text
 * the host returns in a memory handle is locked, copied into a u16string, then unlocked and freed
 * before it is used.
 */
#include "LayerSource.h"

#include "EffectUtilsLog.h"
#include "dnLogging.h"

#include <cstdint>

namespace
{
// The log lines of these queries carry the same source name as the other host helpers.
constexpr const char* kSourceFile = kEffectUtilsSourceFile;

// The NUL-terminated UTF-16 text is copied while the handle is still locked; locked is true only
// when the lock succeeded and gave a non-null pointer, and the caller must pass it on to
// releaseMemHandle.
std::u16string lockedText(SuiteHandler& suites, PF_Err& err, AEGP_MemHandle handle, bool& locked)
{
    const auto& memory = suites.get<AEGP_MemorySuite1>(kAEGPMemorySuite, kAEGPMemorySuiteVersion1);
    void* data = nullptr;
    err = memory.AEGP_LockMemHandle(handle, &data);
    locked = err == PF_Err_NONE && data != nullptr;
    return locked ? std::u16string(static_cast<const char16_t*>(data)) : std::u16string();
}

// The handle is unlocked only when it was locked, but it is freed in every case; err keeps the
// first error, so a later success never hides an earlier failure, and a failed unlock does not
// stop the free.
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
    // Each UTF-16 code unit is copied into one wchar_t, unit for unit.
    return std::wstring(text.begin(), text.end());
}

// How far the lookup of the effect layer's source item got, so that each caller words its own failures.
enum class SourceItemLookup
{
    // The effect layer could not be had, including when err already held an error.
    NoLayer,
    // A layer was found, but the call failed or gave no source item.
    NoItem,
    Found
};

// An error already in `err` counts as no layer.
SourceItemLookup findLayerSourceItem(PF_Err& err, SuiteHandler& suites, const PF_InData* in_data,
                                     AEGP_ItemH& item)
{
    // The item is reset first, so a caller never sees a stale handle after a failure.
    item = nullptr;
    const AEGP_LayerH layer = effectLayer(err, suites, in_data);
    if (layer == nullptr)
        return SourceItemLookup::NoLayer;
    err = suites.get<AEGP_LayerSuite5>(kAEGPLayerSuite, kAEGPLayerSuiteVersion5)
              .AEGP_GetLayerSourceItem(layer, &item);
    // A null item with no error code also counts as NoItem.
    return err == PF_Err_NONE && item != nullptr ? SourceItemLookup::Found : SourceItemLookup::NoItem;
}

// The same lookup, failing with the caller's text for the step that found nothing.
ResultStatus layerSourceItem(PF_Err& err, SuiteHandler& suites, const PF_InData* in_data, AEGP_ItemH& item,
                             std::wstring_view noLayer, std::wstring_view noItem)
{
    // Every enumerator is handled, so only Found falls through to the empty, successful status.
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
    // The item's type is not checked here; footageItem adds that check.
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
    // A failed type query and a non-footage item give the same failure.
    err = suites.get<AEGP_ItemSuite3>(kAEGPItemSuite, kAEGPItemSuiteVersion3).AEGP_GetItemType(item, &type);
    if (err != PF_Err_NONE || type != AEGP_ItemType_FOOTAGE)
        return makeFailure(L"Corvanta can only be applied on BRAW Footages");
    return {};
}
} // namespace

AEGP_LayerH effectLayer(PF_Err& err, SuiteHandler& suites, const PF_InData* in_data)
{
    AEGP_LayerH layer = nullptr;
    // When err already holds an error the host is not asked, and null is returned.
    if (err == PF_Err_NONE)
        err = suites.get<AEGP_PFInterfaceSuite1>(kAEGPPFInterfaceSuite, kAEGPPFInterfaceSuiteVersion1)
                  .AEGP_GetEffectLayer(in_data->effect_ref, &layer);
    return err == PF_Err_NONE ? layer : nullptr;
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
        // Only an exception in this step is logged and passed over. An error code from
        // AEGP_GetItemType stays in err, so the footage lookup below is skipped and the call fails
        // with the footageH message.
        int32_t type = 0;
        err =
            suites.get<AEGP_ItemSuite3>(kAEGPItemSuite, kAEGPItemSuiteVersion3).AEGP_GetItemType(item, &type);
        // The type is judged only when the query succeeded.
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
    err = footages.AEGP_GetFootagePath(footage, 0, 0, &pathHandle);
    if (err != PF_Err_NONE || pathHandle == nullptr)
        return makeFailure(L"Impossible to get Filepath (Path Handler Null)");
    bool locked = false;
    const std::u16string text = lockedText(suites, err, pathHandle, locked);
    // The handle is released before the lock result is checked, so it is freed on every path once
    // the host has handed it over.
    releaseMemHandle(suites, err, pathHandle, locked);
    if (!locked)
        return makeFailure(L"Impossible to get Filepath (Path Null)");
    path = fromUtf16(text);
    return {};
}

bool AE_isSourceMissing(PF_Err& err, const PF_InData* in_data)
{
    // An error already present counts as a missing source, without any host call.
    if (err != PF_Err_NONE)
        return true;
    SuiteHandler suites(in_data->pica_basicP);
    AEGP_ItemH item = nullptr;
    if (findLayerSourceItem(err, suites, in_data, item) != SourceItemLookup::Found)
        return true;
    // Starts at 1 so that a value the host leaves unset reads as missing; only the lowest bit is
    // tested.
    uint8_t missing = 1;
    err = suites.get<AEGP_ItemSuite3>(kAEGPItemSuite, kAEGPItemSuiteVersion3)
              .AEGP_IsItemMissing(item, &missing);
    // Any host error also reports the source as missing.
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
        // Each step is checked by hand rather than through layerSourceItem, so that it can log its
        // own line before failing.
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
        // The comment calls use version 14 of the Item Suite, while the type and missing queries
        // use version 3.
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
        comment = lockedText(suites, err, handle, locked);
        releaseMemHandle(suites, err, handle, locked);
        // The handle has already been freed here, so a failure to lock leaks nothing.
        if (!locked)
        {
            DN_LOG_FROM(LogLevel::Err, kSourceFile, function, L"Impossible to get Comment (Comment Null)");
            return makeFailure(L"Error happened when getting comment : error when locking string");
        }
        return {};
    }
    catch (...)
    {
        // An exception becomes a failure without a log line.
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
        // Only the first 255 UTF-16 units are written: a 300-unit comment keeps units 0 to 254.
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
    // footageItem also requires the item to be footage, not a composition or solid.
    const ResultStatus status = footageItem(err, suites, in_data, item);
    if (status.failed)
        return status;
    // Zero-initialised, so a field the host leaves unset reads as 0.
    AEGP_FootageInterp interp{};
    err = suites.get<AEGP_FootageSuite11>(kAEGPFootageSuite, kAEGPFootageSuiteVersion11)
              .AEGP_GetFootageInterpretation(item, false, &interp);
    if (err != PF_Err_NONE)
        return makeFailure(L"Impossible to get Footage Interpretation");
    // With native 23.976 and conform 0, the footage is not interpreted and rate is 23.976. A
    // conform of 25 gives interpreted and rate 25. A conform equal to the native rate counts as
    // not interpreted.
    interpreted = interp.conform_fpsF != 0.0 && interp.conform_fpsF != interp.native_fpsF;
    rate = interpreted ? interp.conform_fpsF : interp.native_fpsF;
    return {};
}
