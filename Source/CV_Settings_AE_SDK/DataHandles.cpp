/*
 * Reads a record straight out of a host memory handle after checking that the handle exists and
 * holds at least the record's size; nothing is copied, and the result points at the handle's own
 * memory. getDataFromHandlerOfSize wraps that check, shows any failure to the user and reports it
 * as true, so callers can simply return err.
 */
#include "DataHandles.h"

#include "SuiteHandler.h"
#include "UserMessages.h"
#include "host/effect/pf_suites.h"

#include <cstdint>

ResultStatus getHandlerOfSize(void** out, size_t recordSize, const PF_InData* in_data, PF_Handle* handle,
                              const std::wstring& dataName)
{
    if (handle == nullptr || *handle == nullptr)
        return makeFailure(L"Impossible to get handler from nullptr. Data Name : " + dataName);
    SuiteHandler suites(in_data->pica_basicP);
    const auto& handles = suites.get<PF_HandleSuite2>(kPFHandleSuite, kPFHandleSuiteVersion2);
    // Only a handle smaller than the record fails; a larger one is accepted and its first
    // recordSize bytes are read as the record.
    const uint64_t size = handles.host_get_handle_size(*handle);
    if (size < recordSize)
        return makeFailure(L"Impossible to get Handler - Handler Size (" + std::to_wstring(size) +
                           L") is inferior to the data size (" + std::to_wstring(recordSize) +
                           L") we want to get from it. Data name : " + dataName);
    *out = **handle;
    return {};
}

bool getDataFromHandlerOfSize(PF_Err& err, void** out, size_t recordSize, PF_OutData* out_data,
                              const PF_InData* in_data, PF_Handle* handle, const std::wstring& dataName)
{
    void* data = nullptr;
    const ResultStatus status = getHandlerOfSize(&data, recordSize, in_data, handle, dataName);
    if (status.failed)
    {
        // The message is shown here before returning, so the caller only has to pass err back to
        // the host.
        displayMessageToTheUser(err, in_data, out_data, 0, std::wstring(status.message), true);
        return true;
    }
    // A successful check can still leave a null pointer when the handle's memory itself is null,
    // and this is reported as a separate failure.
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
