/*
 * Implements VARIANT and the one-dimensional SAFEARRAY calls. A safe array is one calloc block,
 * with pvData pointing just past the header, so a single free releases both after SafeArrayDestroy
 * has freed any owned BSTR or VARIANT elements. VariantClear frees a BSTR or destroys a safe array
 * and then resets the variant to VT_EMPTY. Because SafeArrayDestroy clears each VARIANT element,
 * arrays nested in variants are freed recursively. SafeArrayAccessData and SafeArrayUnaccessData
 * count locks, and a locked array refuses destruction.
 */
#pragma once
// VARIANT and one-dimensional SAFEARRAY with the Windows type numbers. A safe array is one malloc'd
// block and owns its BSTR and VARIANT elements, so VariantClear in any module frees what another made.
#include "com/Bstr.h"
#include "com/hresult.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

using VARTYPE = uint16_t;
using LONG = int32_t;

enum : VARTYPE
{
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_BSTR = 8,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_I1 = 16,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_I8 = 20,
    VT_UI8 = 21,
    VT_INT = 22,
    VT_UINT = 23,
    VT_SAFEARRAY = 27,
};

constexpr HRESULT DISP_E_BADVARTYPE = static_cast<HRESULT>(0x80020008u);
constexpr HRESULT DISP_E_ARRAYISLOCKED = static_cast<HRESULT>(0x8002000Du);
constexpr HRESULT DISP_E_BADINDEX = static_cast<HRESULT>(0x8002000Bu);

struct SAFEARRAYBOUND
{
    uint32_t cElements;
    LONG lLbound;
};

struct SAFEARRAY
{
    uint16_t cDims;
    uint16_t fFeatures;
    uint32_t cbElements;
    uint32_t cLocks;
    void* pvData;
    SAFEARRAYBOUND rgsabound[1];
    // Element type kept in the header, read by SafeArrayDestroy to decide what to free and
    // returned by SafeArrayGetVartype.
    VARTYPE vt;
};

struct VARIANT
{
    VARTYPE vt;
    uint16_t wReserved1;
    uint16_t wReserved2;
    uint16_t wReserved3;
    union
    {
        int8_t cVal;
        uint8_t bVal;
        int16_t iVal;
        uint16_t uiVal;
        int32_t intVal;
        int32_t lVal;
        uint32_t uintVal;
        uint32_t ulVal;
        int64_t llVal;
        uint64_t ullVal;
        float fltVal;
        double dblVal;
        int16_t boolVal;
        BSTR bstrVal;
        SAFEARRAY* parray;
        void* byref;
    };
};

namespace corvanta::com::detail
{
// Byte size of one element; 0 marks types a safe array here cannot hold, such as VT_EMPTY or
// VT_SAFEARRAY.
inline uint32_t elementSize(VARTYPE vt)
{
    switch (vt)
    {
    case VT_I1:
    case VT_UI1:
        return 1;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
        return 2;
    case VT_I4:
    case VT_UI4:
    case VT_R4:
    case VT_INT:
    case VT_UINT:
        return 4;
    case VT_I8:
    case VT_UI8:
    case VT_R8:
        return 8;
    case VT_BSTR:
        return sizeof(BSTR);
    case VT_VARIANT:
        return sizeof(VARIANT);
    default:
        return 0;
    }
}
} // namespace corvanta::com::detail

inline void VariantInit(VARIANT* value)
{
    std::memset(value, 0, sizeof(VARIANT));
    value->vt = VT_EMPTY;
}

// Declared ahead because SafeArrayDestroy and VariantClear call each other.
inline HRESULT VariantClear(VARIANT* value);

inline SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lowerBound, uint32_t count)
{
    const uint32_t size = corvanta::com::detail::elementSize(vt);
    // Rejects unsupported types and any count whose data plus header would pass UINT32_MAX; with
    // 8-byte elements, count may be at most (UINT32_MAX - sizeof(SAFEARRAY)) / 8.
    if (size == 0 || count > (UINT32_MAX - sizeof(SAFEARRAY)) / size)
    {
        return nullptr;
    }
    const size_t dataBytes = static_cast<size_t>(size) * count;
    // calloc zeroes the data, so BSTR elements start null and VARIANT elements start as VT_EMPTY;
    // destroying an unfilled array frees only the block.
    auto* array = static_cast<SAFEARRAY*>(std::calloc(1, sizeof(SAFEARRAY) + dataBytes));
    if (array == nullptr)
    {
        return nullptr;
    }
    array->cDims = 1;
    array->cbElements = size;
    array->pvData = reinterpret_cast<unsigned char*>(array) + sizeof(SAFEARRAY);
    array->rgsabound[0].cElements = count;
    array->rgsabound[0].lLbound = lowerBound;
    array->vt = vt;
    return array;
}

inline HRESULT SafeArrayDestroy(SAFEARRAY* array)
{
    if (array == nullptr)
    {
        return S_OK;
    }
    if (array->cLocks != 0)
    {
        return DISP_E_ARRAYISLOCKED;
    }
    const uint32_t count = array->rgsabound[0].cElements;
    if (array->vt == VT_BSTR)
    {
        auto* items = static_cast<BSTR*>(array->pvData);
        for (uint32_t i = 0; i < count; ++i)
        {
            SysFreeString(items[i]);
        }
    }
    else if (array->vt == VT_VARIANT)
    {
        auto* items = static_cast<VARIANT*>(array->pvData);
        for (uint32_t i = 0; i < count; ++i)
        {
            VariantClear(&items[i]);
        }
    }
    std::free(array);
    return S_OK;
}

inline HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data)
{
    if (array == nullptr || data == nullptr)
    {
        return E_INVALIDARG;
    }
    ++array->cLocks;
    *data = array->pvData;
    return S_OK;
}

inline HRESULT SafeArrayUnaccessData(SAFEARRAY* array)
{
    if (array == nullptr)
    {
        return E_INVALIDARG;
    }
    if (array->cLocks == 0)
    {
        // An unbalanced unaccess returns E_UNEXPECTED and leaves the count at zero.
        return E_UNEXPECTED;
    }
    --array->cLocks;
    return S_OK;
}

inline HRESULT SafeArrayGetVartype(SAFEARRAY* array, VARTYPE* vt)
{
    if (array == nullptr || vt == nullptr)
    {
        return E_INVALIDARG;
    }
    *vt = array->vt;
    return S_OK;
}

inline HRESULT SafeArrayGetLBound(SAFEARRAY* array, uint32_t dimension, LONG* bound)
{
    if (array == nullptr || bound == nullptr)
    {
        return E_INVALIDARG;
    }
    if (dimension != 1)
    {
        return DISP_E_BADINDEX;
    }
    *bound = array->rgsabound[0].lLbound;
    return S_OK;
}

inline HRESULT SafeArrayGetUBound(SAFEARRAY* array, uint32_t dimension, LONG* bound)
{
    if (array == nullptr || bound == nullptr)
    {
        return E_INVALIDARG;
    }
    if (dimension != 1)
    {
        return DISP_E_BADINDEX;
    }
    *bound = array->rgsabound[0].lLbound + static_cast<LONG>(array->rgsabound[0].cElements) - 1;
    return S_OK;
}

inline HRESULT VariantClear(VARIANT* value)
{
    if (value == nullptr)
    {
        return E_INVALIDARG;
    }
    HRESULT result = S_OK;
    // Other types own nothing, so only BSTR and safe array values need freeing.
    if (value->vt == VT_BSTR)
    {
        SysFreeString(value->bstrVal);
    }
    else if (value->vt == VT_SAFEARRAY)
    {
        result = SafeArrayDestroy(value->parray);
    }
    // The variant is reset even when SafeArrayDestroy refuses a locked array; that error is still
    // returned.
    VariantInit(value);
    return result;
}
