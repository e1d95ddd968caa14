/*
 * Keeps the per-file record in a host memory handle: creates it zeroed, locks it after a size
 * check and unlocks it, and acquires and releases the eight host suites it carries. Each suite is
 * described by a SuiteSlot, which pairs the host's suite name and version with a setter and a
 * held-test bound to one record member, so acquisition and release walk tables rather than naming
 * members. Release depends on acquisition having set basicSuite and left each suite member either
 * null or acquired. getHostKind turns the host's four-character code into the importer's host
 * kinds.
 */
#include "PrivateData.h"

#include "Utils.h"

#include <cstring>
#include <stdexcept>
#include <type_traits>

namespace
{
// Null when stdParms or its suite table is missing; every caller treats null as having no memory
// functions.
PrMemoryFuncs* memoryFuncsOf(stdParms* stdParms)
{
    return stdParms && stdParms->piSuites ? stdParms->piSuites->memFuncs : nullptr;
}

// set writes a suite pointer into one record member, and held tells whether that member is
// non-null.
struct SuiteSlot
{
    const char* name;
    int32_t version;
    void (*set)(BRAWI_PrivateData&, const void*);
    bool (*held)(const BRAWI_PrivateData&);
};

// Member is a pointer to a record member; the cast gives the untyped suite pointer the member's
// own suite type.
template <auto Member> constexpr SuiteSlot suiteSlot(const char* name, int32_t version)
{
    return {name, version,
            [](BRAWI_PrivateData& d, const void* suite)
            { d.*Member = static_cast<std::remove_reference_t<decltype(d.*Member)>>(suite); },
            [](const BRAWI_PrivateData& d) { return d.*Member != nullptr; }};
}

const SuiteSlot kStringSlot =
    suiteSlot<&BRAWI_PrivateData::stringSuite>(host::kStringSuite, host::kStringSuiteVersion);
const SuiteSlot kCreatorSlot =
    suiteSlot<&BRAWI_PrivateData::ppixCreatorSuite>(host::kPPixCreatorSuite, host::kPPixCreatorSuiteVersion);
const SuiteSlot kCacheSlot =
    suiteSlot<&BRAWI_PrivateData::ppixCacheSuite>(host::kPPixCacheSuite, host::kPPixCacheSuiteVersion);
const SuiteSlot kPPixSlot =
    suiteSlot<&BRAWI_PrivateData::ppixSuite>(host::kPPixSuite, host::kPPixSuiteVersion);
const SuiteSlot kAppInfoSlot =
    suiteSlot<&BRAWI_PrivateData::appInfoSuite>(host::kAppInfoSuite, host::kAppInfoSuiteVersion);
const SuiteSlot kSettingsSlot =
    suiteSlot<&BRAWI_PrivateData::appSettingsSuite>(host::kAppSettingsSuite, host::kAppSettingsSuiteVersion);
const SuiteSlot kTimeSlot =
    suiteSlot<&BRAWI_PrivateData::timeSuite>(host::kTimeSuite, host::kTimeSuiteVersion);
const SuiteSlot kErrorSlot =
    suiteSlot<&BRAWI_PrivateData::errorSuite>(host::kErrorSuite, host::kErrorSuiteVersion);

const SuiteSlot* const kAcquireOrder[] = {&kStringSlot,  &kCreatorSlot,  &kCacheSlot, &kPPixSlot,
                                          &kAppInfoSlot, &kSettingsSlot, &kTimeSlot,  &kErrorSlot};
// Holds the same eight slots as the acquire order, with the time suite moved ahead of the app-info
// and settings suites.
const SuiteSlot* const kReleaseOrder[] = {&kStringSlot, &kCreatorSlot, &kCacheSlot,    &kPPixSlot,
                                          &kTimeSlot,   &kAppInfoSlot, &kSettingsSlot, &kErrorSlot};

const std::wstring kGetInfosError = L"Importer GetInfos Error";
} // namespace

// *out points into the locked handle and stays valid until unlockPrivateData.
int32_t lockPrivateData(stdParms* stdParms, char** handle, BRAWI_PrivateData** out)
{
    PrMemoryFuncs* memory = memoryFuncsOf(stdParms);
    if (!memory)
        return imOtherErr;
    // The size is checked before locking, so a null or wrongly sized handle throws and leaves
    // nothing locked.
    if (!handle || memory->getHandleSize(handle) != int32_t(sizeof(BRAWI_PrivateData)))
        throw std::runtime_error("Wrong PrivateData Size !");
    memory->lockHandle(handle);
    *out = reinterpret_cast<BRAWI_PrivateData*>(*handle);
    return imNoErr;
}

int32_t unlockPrivateData(stdParms* stdParms, char** handle)
{
    if (PrMemoryFuncs* memory = memoryFuncsOf(stdParms); memory && handle)
        memory->unlockHandle(handle);
    return imNoErr;
}

int32_t withPrivateData(stdParms* stdParms, char** handle,
                        const std::function<int32_t(BRAWI_PrivateData*)>& body)
{
    BRAWI_PrivateData* data = nullptr;
    if (lockPrivateData(stdParms, handle, &data) != imNoErr)
        return imOtherErr;
    // Unlocks on every way out of body, a throw included.
    const PrivateDataUnlock unlock(stdParms, handle);
    return body(data);
}

char** newPrivateData(stdParms* stdParms)
{
    PrMemoryFuncs* memory = memoryFuncsOf(stdParms);
    if (!memory)
        return nullptr;
    char** handle = memory->newHandle(int32_t(sizeof(BRAWI_PrivateData)));
    if (!handle || !*handle)
        return nullptr;
    // Zeroing leaves basicSuite and every suite pointer null, which ReleaseSuites reads as nothing
    // held.
    std::memset(*handle, 0, sizeof(BRAWI_PrivateData));
    reinterpret_cast<BRAWI_PrivateData*>(*handle)->queueID = kFileQueueID;
    return handle;
}

int32_t getHostKind(const PrSDKAppInfoSuite* appInfoSuite)
{
    // A null suite or a failed query both give kHostKindNone, as does any code not listed; PrEl
    // counts as Premiere Pro.
    int32_t code = -1;
    if (!appInfoSuite || appInfoSuite->GetAppInfo(host::kAppInfoFourCC, &code) != 0)
        return kHostKindNone;
    switch (uint32_t(code))
    {
    case host::fourCC("AME "):
        return kHostKindMediaEncoder;
    case host::fourCC("PPro"):
    case host::fourCC("PrEl"):
        return kHostKindPremierePro;
    case host::fourCC("FXTC"):
        return kHostKindAfterEffects;
    default:
        return kHostKindNone;
    }
}

int32_t BRAWI_PrivateData_AcquireSuites(stdParms* stdParms, BRAWI_PrivateData* data)
{
    const char* function = "BRAWI_PrivateData_AcquireSuites";
    data->memoryFuncs = memoryFuncsOf(stdParms);
    data->basicSuite = basicSuiteOf(stdParms);
    if (!data->basicSuite)
    {
        const std::wstring text = L"getSPBasicSuite returned nullptr : weird !";
        DN_LOG(LogLevel::Err, function, text);
        displayImporterMessage(stdParms, kGetInfosError, text, host::kEventError, true);
        return imExceptionCaught;
    }
    DN_LOG(LogLevel::Info, function, L"Acquiring PPro Suites");
    for (const SuiteSlot* s : kAcquireOrder)
    {
        // Cleared before each attempt so that a refused suite reads as not held; slots acquired
        // before a failure stay held for ReleaseSuites to return.
        s->set(*data, nullptr);
        const void* suite = nullptr;
        // A success code that comes with a null suite also counts as a refusal.
        if (data->basicSuite->AcquireSuite(s->name, s->version, &suite) != 0 || !suite)
        {
            const std::wstring text =
                L"Impossible to get \"" + std::wstring(s->name, s->name + std::strlen(s->name)) + L"\"";
            DN_LOG(LogLevel::Err, function, text);
            displayImporterMessage(stdParms, kGetInfosError, text, host::kEventError, true);
            return imSuiteUnavailable;
        }
        s->set(*data, suite);
    }
    // Cleared first so that a failing call cannot leave an older rate for the check below to pass.
    data->ticksPerSecond = 0;
    const int32_t result = data->timeSuite->GetTicksPerSecond(&data->ticksPerSecond);
    if (result != 0 || data->ticksPerSecond == 0)
    {
        DN_LOG(LogLevel::Err, function,
               L"Impossible to get TicksPerSeconds from TimeSuite or 0. Code : " + std::to_wstring(result));
        displayImporterMessage(stdParms, kGetInfosError, L"Impossible to get TicksPerSeconds from TimeSuite",
                               host::kEventError, true);
        return result;
    }
    DN_LOG(LogLevel::Info, function, L"Ticks Per seconds : " + std::to_wstring(data->ticksPerSecond));
    return imNoErr;
}

void BRAWI_PrivateData_ReleaseSuites(BRAWI_PrivateData* data)
{
    // A record that never got its basic suite releases nothing, and its members are left as they
    // are.
    if (!data->basicSuite)
        return;
    // Only what was acquired is released, so a refused suite never unbalances the host's count.
    for (const SuiteSlot* s : kReleaseOrder)
    {
        if (s->held(*data))
            data->basicSuite->ReleaseSuite(s->name, s->version);
        // Cleared whether or not it was held, so a second call releases nothing.
        s->set(*data, nullptr);
    }
}
