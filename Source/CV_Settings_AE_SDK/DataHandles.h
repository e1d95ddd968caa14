#pragma once
// Sequence and global data handles. `getHandler` fails (status) on a null handle or one smaller than the
// record; `getDataFromHandler` also shows the failure and returns true when it failed.
#include "ResultStatus.h"
#include "host/effect/effect_params.h"

#include <cstddef>
#include <string>

ResultStatus getHandlerOfSize(void** out, size_t recordSize, const PF_InData* in_data, PF_Handle* handle,
                              const std::wstring& dataName);
template <typename T>
ResultStatus getHandler(T** out, const PF_InData* in_data, PF_Handle* handle, const std::wstring& dataName)
{
    void* raw = nullptr;
    ResultStatus status = getHandlerOfSize(&raw, sizeof(T), in_data, handle, dataName);
    if (!status.failed)
        *out = static_cast<T*>(raw);
    return status;
}
bool getDataFromHandlerOfSize(PF_Err& err, void** out, size_t recordSize, PF_OutData* out_data,
                              const PF_InData* in_data, PF_Handle* handle, const std::wstring& dataName);
template <typename T>
bool getDataFromHandler(PF_Err& err, T** out, PF_OutData* out_data, const PF_InData* in_data,
                        PF_Handle* handle, const std::wstring& dataName)
{
    void* raw = nullptr;
    const bool failed = getDataFromHandlerOfSize(err, &raw, sizeof(T), out_data, in_data, handle, dataName);
    if (!failed)
        *out = static_cast<T*>(raw);
    return failed;
}
